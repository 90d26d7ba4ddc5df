// The phone-approval sign-in texts in German, English, Polish and Turkish.
#pragma once

#include <string_view>

namespace varnel::login::texte {

// The 20 texts, in the order the interface record carries them.
struct LoginTexts {
  std::string_view title;
  std::string_view number_hint;
  std::string_view waiting;
  std::string_view approved;
  std::string_view other_ways;
  std::string_view qr_hint;
  std::string_view renew;
  std::string_view use_code;
  std::string_view use_phone;
  std::string_view code_field;
  std::string_view code_hint;
  std::string_view cancel;
  std::string_view code_required;
  std::string_view code_invalid;
  std::string_view setup_incomplete;
  std::string_view denied;
  std::string_view expired;
  std::string_view setup_required;
  std::string_view totp_not_allowed;
  std::string_view throttled;
};

// The table for a language tag: "de", "pl" and "tr" (alone or followed by "-" or "_" and a
// region, any ASCII case, blanks around ignored) choose their table; everything else English.
const LoginTexts& texts(std::string_view language);

}  // namespace varnel::login::texte
