/*
 * Splits a pairing link into host, pairing id and server key, and decides which hosts are
 * acceptable. parse_pairing_uri trims the text, matches the scheme, cuts at the first two slashes
 * and hands the host to is_valid_pairing_host, which treats it as bracketed IPv6 or as a name,
 * each with an optional port. The checks only accept or refuse: the parts are returned as they
 * were written.
 */
#include "pairing/pairing_uri.h"

#include <idn2.h>

#include <algorithm>
#include <boost/url/ipv6_address.hpp>
#include <memory>

#include "accounts/unicode_text.h"

namespace varnel::pairing {
namespace {

constexpr std::string_view kScheme = "vrnpair-support://";
constexpr std::size_t kPairingIdLength = 64;
constexpr std::size_t kMaxNameLength = 253;
constexpr std::size_t kMaxLabelLength = 63;

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// Dot-separated labels of letters, digits, "-" and "_" (also covers dotted IPv4 addresses).
bool is_ascii_host_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  while (true) {
    const auto dot = name.find('.');
    const std::string_view label = name.substr(0, dot);
    // Refuses "a..b" and also a trailing dot, as in "example.com.", which leaves an empty last
    // label.
    if (label.empty() || label.size() > kMaxLabelLength) return false;
    if (!std::all_of(label.begin(), label.end(), is_name_char)) return false;
    if (dot == std::string_view::npos) return true;
    name.remove_prefix(dot + 1);
  }
}

struct Idn2Free {
  void operator()(char* text) const { idn2_free(text); }
};

bool is_host_name(std::string_view name) {
  const bool ascii = std::all_of(name.begin(), name.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return is_ascii_host_name(name);
  // An international name must convert to an ASCII name. ASCII bytes in it are held to the same
  // characters as an ASCII name, so the conversion cannot introduce anything the check refused.
  const bool ascii_parts_ok = std::all_of(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x80 || c == '.' || is_name_char(c);
  });
  // The conversion reads a C string, so a NUL inside would end the name early and leave the rest
  // unchecked.
  if (!ascii_parts_ok || name.find('\0') != std::string_view::npos) return false;
  char* converted = nullptr;
  const std::string input(name);
  // Nontransitional processing keeps a letter such as "ß" instead of mapping it to "ss".
  const int rc = idn2_to_ascii_8z(
      input.c_str(), &converted, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT | IDN2_USE_STD3_ASCII_RULES);
  const std::unique_ptr<char, Idn2Free> owned(converted);
  // The length limits apply to the converted name, since the ASCII form of a label can be longer
  // than the label as typed.
  return rc == IDN2_OK && converted != nullptr && is_ascii_host_name(converted);
}

bool is_port(std::string_view port) {
  // Five digits at most keep the value at 99999 or less, so it cannot overflow. Leading zeros
  // pass; "0" and "65536" fail the range check.
  if (port.empty() || port.size() > 5) return false;
  unsigned value = 0;
  for (const char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value >= 1 && value <= 65535;
}

}  // namespace

bool is_valid_pairing_host(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    const auto close = host.find(']');
    if (close == std::string_view::npos) return false;
    // For "[::1]:8443" close is 4, so "::1" is parsed and ":8443" remains as the port part.
    if (!boost::urls::parse_ipv6_address(host.substr(1, close - 1))) return false;
    const std::string_view after = host.substr(close + 1);
    return after.empty() || (after.front() == ':' && is_port(after.substr(1)));
  }
  const auto colon = host.find(':');
  if (colon != std::string_view::npos) {
    // Without brackets a second colon is refused, so an IPv6 address has to be written inside
    // them.
    if (host.find(':', colon + 1) != std::string_view::npos) return false;
    if (!is_port(host.substr(colon + 1))) return false;
  }
  // With no colon, npos makes substr take the whole host; ":80" leaves an empty name, which is
  // refused.
  return is_host_name(host.substr(0, colon));
}

namespace crypto {

std::optional<PairingUri> parse_pairing_uri(std::string_view text) {
  text = accounts::trim_unicode_space(text);
  if (text.size() < kScheme.size()) return std::nullopt;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    char c = text[i];
    // Only the input is lower-cased, so kScheme itself must stay in lower case.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kScheme[i]) return std::nullopt;
  }
  const std::string_view rest = text.substr(kScheme.size());

  const auto first = rest.find('/');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = rest.find('/', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::string_view host = rest.substr(0, first);
  // With a one-letter host, first is 1 and second is 66, so the id is the 64 characters starting
  // at index 2.
  const std::string_view id = rest.substr(first + 1, second - first - 1);
  // Further slashes stay in the key and are not refused here; peer_key_from_text rejects them
  // later as outside the URL-safe alphabet.
  const std::string_view key = rest.substr(second + 1);

  if (host.empty() || key.empty()) return std::nullopt;
  if (id.size() != kPairingIdLength || !std::all_of(id.begin(), id.end(), is_hex)) {
    return std::nullopt;
  }
  // The host becomes the address of the pairing request and the account's label.
  if (!is_valid_pairing_host(host)) return std::nullopt;
  return PairingUri{std::string(host), std::string(id), std::string(key)};
}

}  // namespace crypto
}  // namespace varnel::pairing
