// Login attempt identifiers that tie a password sign-in to a phone approval.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace varnel::login {

// 16 to 128 bytes, each an ASCII letter, digit, "-" or "_".
class AttemptId {
 public:
  // A fresh identifier: 16 random bytes as 32 lower-case hex digits. Throws std::runtime_error
  // ("Zufallsquelle des Systems ...") when the random source fails.
  static AttemptId generate();
  // The text unchanged when it is a valid identifier, else none.
  static std::optional<AttemptId> from_string(std::string_view text);

  const std::string& text() const { return text_; }

  friend bool operator==(const AttemptId&, const AttemptId&) = default;
  friend std::ostream& operator<<(std::ostream& out, const AttemptId& id) {
    return out << id.text_;
  }

 private:
  explicit AttemptId(std::string text) : text_(std::move(text)) {}

  std::string text_;
};

}  // namespace varnel::login
