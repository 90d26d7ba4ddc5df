// Server address normalisation and the display label of a server address.
#pragma once

#include <string>
#include <string_view>

namespace varnel::accounts {

// Trims Unicode white space, puts "https://" in front unless the text starts with "http://" or
// "https://" (any case), removes trailing "/" and lower-cases scheme and authority (full Unicode
// lower-casing); the path keeps its case. The empty text gives "https:".
std::string normalize_base_url(std::string_view text);

// The host (with port) of an address: leading "https://" and "http://" removed, up to the first
// "/".
std::string host_label(std::string_view text);

}  // namespace varnel::accounts
