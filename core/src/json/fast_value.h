// Reading JSON text straight into records, without a tree: simdjson's On-Demand parser, each
// value met once in text order.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::json {

// The kinds of the value model; a non-negative integer is Unsigned, a negative one Signed.
enum class Kind { Null, Boolean, Unsigned, Signed, Float, String, Array, Object };

class FastDocument;

// An object member's key as it stands in the text, between its quotes.
class FastKey {
 public:
  // Whether the key is `name`, which holds no quote and no backslash.
  bool is(std::string_view name) const {
    std::size_t i = 0;
    // Eight bytes at a time while the name lasts: the text goes on for at least that long
    // after a key (its colon, a value, a closing bracket, then the padding after the text).
    for (std::uint64_t a = 0, b = 0; i + sizeof a <= name.size(); i += sizeof a) {
      std::memcpy(&a, raw_ + i, sizeof a);
      std::memcpy(&b, name.data() + i, sizeof b);
      if (a != b) return false;
    }
    for (; i < name.size(); ++i) {
      if (raw_[i] != name[i]) return false;
    }
    return raw_[name.size()] == '"';
  }
  // The key's text when it holds no escape (then it is what a reader unescaping it gives);
  // false for a key with a backslash.
  bool plain(std::string_view& text) const;

 private:
  friend struct FastAccess;
  const char* raw_ = "\"";
  const char* end_ = nullptr;
};

// One value of a FastDocument, met in text order: a scalar is read as it is met; an array or
// object is read by one Cursor, or, when the reader leaves it alone, checked in full as the
// reader moves on. Valid while the document lives and until its Cursor moves past it.
//
// Anything the text holds that the reference reader might read otherwise (malformed text
// anywhere, nesting beyond kMaxDepth, numbers beyond the integer forms, escaped keys, a field
// given twice) marks the document failed; FastDocument::complete() then says false, and the
// caller reads the text with the reference reader.
class FastValue {
 public:
  FastValue() = default;
  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::Null; }
  bool is_string() const { return kind_ == Kind::String; }
  bool is_array() const { return kind_ == Kind::Array; }
  bool is_object() const { return kind_ == Kind::Object; }
  // An integer literal 0, which may have been written "-0" (a float in the value model).
  bool is_integer_zero() const { return integer_zero_; }

  bool boolean() const { return bits_ != 0; }
  std::uint64_t unsigned_number() const { return bits_; }
  std::int64_t signed_number() const { return static_cast<std::int64_t>(bits_); }
  double float_number() const { return std::bit_cast<double>(bits_); }
  std::string_view text() const { return text_; }  // unescaped, UTF-8

  // For an array about to be read: how many elements of `element_size` bytes are worth making
  // room for at once (0 when not worth it). Counts the elements in a pass of its own.
  std::size_t reserve_hint(std::size_t element_size) const;

  class Cursor;

 private:
  friend class FastDocument;
  friend struct FastAccess;
  static constexpr std::size_t kHandleSize = 24;

  Kind kind_ = Kind::Null;
  bool integer_zero_ = false;
  bool root_ = false;
  std::uint32_t depth_ = 0;  // containers: 1 for the root, one more per level
  std::uint64_t bits_ = 0;   // boolean, integer or float
  std::string_view text_;
  FastDocument* doc_ = nullptr;
  alignas(8) unsigned char handle_[kHandleSize] = {};  // a container's place in the text
};

// Walks an array's elements or an object's members once. next() is false at the end, and
// also once the document failed.
class FastValue::Cursor {
 public:
  explicit Cursor(const FastValue& container) : container_(container) {}
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;
  bool next(FastValue& element);
  bool next(FastKey& key, FastValue& member);

 private:
  friend struct FastAccess;
  static constexpr std::size_t kIteratorSize = 24;
  bool failed_before() const;
  bool start();
  bool settle();
  bool stop(bool failed);

  const FastValue& container_;
  FastValue last_;  // the last container handed out, checked in full if the reader left it
  bool has_last_ = false;
  bool started_ = false;
  bool done_ = false;
  alignas(8) unsigned char iterator_[kIteratorSize] = {};
};

// One JSON text being read. Holds a parser from a small shared set, so a series of small
// replies reuses its memory and a large one gives its memory back when done.
class FastDocument {
 public:
  FastDocument();
  ~FastDocument();
  FastDocument(const FastDocument&) = delete;
  FastDocument& operator=(const FastDocument&) = delete;

  // True when the text can be read this way; `padded` says that kFastReadPadding readable
  // bytes follow the text (else it is copied). The text must outlive the document.
  bool parse(std::string_view text, bool padded = false);
  // The root value; read it once.
  FastValue root();
  // After the read: true when the document was read in full and nothing failed.
  bool complete();

 private:
  friend struct FastAccess;
  struct State;
  std::unique_ptr<State> state_;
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
