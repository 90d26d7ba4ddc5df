// Fetching a resource of the open web as an interface function, and its entry.
#include <string>
#include <utility>
#include <variant>

#include "ffi/call.h"
#include "ffi/functions.h"
#include "ffi/writer.h"
#include "net/web_fetch.h"
#include "varnel/core.h"

namespace varnel::ffi {

// The string alternative holds the body and the other the declared error; the entry below picks
// its path by asking which one is present.
std::variant<std::string, FfiApiError> fetch_web_resource(std::string_view url,
                                                          std::uint64_t max_bytes) {
  auto result = net::fetch_web_resource(net::shared_web_agent(), url, max_bytes);
  if (!result) return FfiApiError::from(std::move(result).error());
  return std::move(result).value();
}

}  // namespace varnel::ffi

using namespace varnel::ffi;

VARNEL_EXPORT ByteBuffer VARNEL_SYM_FUNCTION(fetch_web_resource)(ByteBuffer url, uint64_t max_bytes,
                                                                 CallStatus* call_status) {
  ArgBuffer url_arg(url);
  // The lambda returns declared errors as values of the variant, which keeps them apart from
  // faults, such as a url that fails to lift, which are thrown.
  return call_declared<ByteBuffer, FfiApiError>(
      "fetch_web_resource", call_status, [&]() -> std::variant<ByteBuffer, FfiApiError> {
        auto outcome = fetch_web_resource(lift_string(url_arg, "url"), max_bytes);
        if (auto* error = std::get_if<FfiApiError>(&outcome)) return std::move(*error);
        const std::string& body = std::get<std::string>(outcome);
        Writer writer;
        // A body can hold any bytes, so it goes out as a byte run and not as a string, which
        // Reader::read_string would reject if it were not UTF-8.
        writer.write_bytes(body.data(), body.size());
        return writer.release();
      });
}
