// Fuzzes how server replies are read: body text, envelope, status mapping and Retry-After.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/reply_reading.h"
#include "net/text_codec.h"

namespace {

// True when text is well-formed UTF-8.
bool valid_utf8(std::string_view text) {
  // The lossy conversion leaves well-formed text as it is, so any difference means a sequence had
  // to be replaced.
  return varnel::net::utf8_lossy(text) == text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varnel::net;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  HttpResponse response;
  response.status = 200;
  response.body.assign(bytes);
  // The header reuses the start of the body; a shorter input is taken whole.
  response.headers.emplace_back("Retry-After", std::string(bytes.substr(0, 32)));
  auto text = body_string(response);
  // Whatever the bytes, a 200 reply must yield text, and that text must be well-formed.
  if (!text || !valid_utf8(*text)) std::abort();

  (void)retry_after(response);
  (void)parse_envelope(*text);
  for (const std::uint16_t status : {401, 403, 429, 500}) {
    const ApiError error = status_error("auth_login", status, *text, 5);
    (void)error.display();
    // Only 429 has a required kind; the other statuses just have to map and display without
    // crashing.
    if (status == 429 && error.kind() != ApiError::Kind::RateLimited) std::abort();
  }
  return 0;
}
