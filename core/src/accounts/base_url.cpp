/*
 * Brings server addresses into one comparable form and cuts the display label out of them.
 */
#include "accounts/base_url.h"

#include "accounts/unicode_text.h"

namespace varnel::accounts {

std::string normalize_base_url(std::string_view text) {
  const std::string_view trimmed = trim_unicode_space(text);
  // Used only to recognise the scheme in any case; the address is built from the unlowered text.
  const std::string lowered = to_lower_unicode(trimmed);
  std::string url;
  if (lowered.starts_with("http://") || lowered.starts_with("https://")) {
    url = trimmed;
  } else {
    url = "https://";
    url += trimmed;
  }
  while (!url.empty() && url.back() == '/') url.pop_back();

  const auto scheme_end = url.find("://");
  if (scheme_end == std::string::npos) return url;
  const auto authority_end = url.find('/', scheme_end + 3);
  const auto split = authority_end == std::string::npos ? url.size() : authority_end;
  return to_lower_unicode(std::string_view(url).substr(0, split)) + url.substr(split);
}

std::string host_label(std::string_view text) {
  while (text.starts_with("https://")) text.remove_prefix(8);
  while (text.starts_with("http://")) text.remove_prefix(7);
  return std::string(text.substr(0, text.find('/')));
}

}  // namespace varnel::accounts
