// A JSON value read in place from simdjson's parsed form, for reading records without a tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::json {

// The kinds of the value model; a non-negative integer is Unsigned, a negative one Signed.
enum class Kind { Null, Boolean, Unsigned, Signed, Float, String, Array, Object };

// A handle to one value of a FastDocument; valid while the document lives. Cheap to copy.
class FastValue {
 public:
  FastValue() = default;
  Kind kind() const;
  bool is_null() const { return kind() == Kind::Null; }
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }
  // An integer literal 0, which may have been written "-0" (a float in the value model).
  bool is_integer_zero() const;

  bool boolean() const;
  std::uint64_t unsigned_number() const;
  std::int64_t signed_number() const;
  double float_number() const;
  std::string_view text() const;  // unescaped, UTF-8

  // Elements of an array, or members of an object in text order (repeated keys included).
  std::size_t size_hint() const;

  class Cursor {
   public:
    explicit Cursor(const FastValue& container);
    bool next(FastValue& element);
    bool next(std::string_view& key, FastValue& member);

   private:
    const void* doc_;
    std::size_t index_;
    std::size_t end_;
  };

 private:
  friend class FastDocument;
  FastValue(const void* doc, std::size_t index) : doc_(doc), index_(index) {}
  const void* doc_ = nullptr;  // the simdjson document
  std::size_t index_ = 0;      // position in its tape
};

// One parsed JSON text. Refuses whatever the reference reader might read differently:
// malformed text, nesting deeper than kMaxDepth, numbers beyond the integer forms.
class FastDocument {
 public:
  FastDocument();
  ~FastDocument();
  FastDocument(const FastDocument&) = delete;
  FastDocument& operator=(const FastDocument&) = delete;

  // True when the text was read; `padded` says that 64 readable bytes follow the text.
  bool parse(std::string_view text, bool padded = false);
  FastValue root() const;

 private:
  struct Parser;
  std::unique_ptr<Parser> parser_;
};

// The bytes after a text that let it be read without a copy.
inline constexpr std::size_t kFastReadPadding = 64;

std::optional<std::int64_t> flex_i64(const FastValue& value);
std::optional<bool> flex_bool(const FastValue& value);
std::int64_t de_flexible_i64(const FastValue& value);
std::optional<std::int64_t> de_flexible_i64_opt(const FastValue& value);
bool de_flexible_bool(const FastValue& value);
std::optional<bool> de_flexible_bool_opt(const FastValue& value);
// Callers check is_integer_zero first: its sign is not known here.
std::optional<double> de_flexible_f64_opt(const FastValue& value);
std::vector<std::string> de_flexible_string_vec(const FastValue& value);

}  // namespace varnel::json
