// The JSON text reader: nlohmann's event parser feeding a DOM builder with a nesting limit,
// and the mapping of its errors to this system's fault texts.
#include <algorithm>
#include <string>
#include <vector>

#include "json/value.h"

namespace varnel::json {
namespace {

// Turns JSON text into a Value, or into a fault with its line and column. parse hands the text to
// nlohmann's sax_parse, which calls DomBuilder for each event, and the builder grows the tree
// under root_ while stack_ tracks the open containers. A syntax error arrives in parse_error,
// where classify rewords the library's message; excess nesting is caught earlier, in open. Either
// way the handler returns false, parsing stops, and parse joins the stored SyntaxFault with
// position_text.
struct SyntaxFault {
  std::string message;
  std::size_t offset = 0;  // bytes consumed when the reader stopped
};

// The stack and member_ point into root_, so a builder must not be copied or moved during a parse.
// Growing an array moves its elements, yet no stacked pointer dangles: only the innermost
// container receives values, and its own child containers have been popped by then.
class DomBuilder {
 public:
  using number_integer_t = Value::number_integer_t;
  using number_unsigned_t = Value::number_unsigned_t;
  using number_float_t = Value::number_float_t;
  using string_t = Value::string_t;
  using binary_t = Value::binary_t;

  explicit DomBuilder(std::string_view text) : text_(text) {}

  bool null() { return put(Value(nullptr)); }
  bool boolean(bool v) { return put(Value(v)); }
  // The lexer yields signed integers only for literals with a minus sign: 0 here is "-0".
  bool number_integer(number_integer_t v) { return v == 0 ? put(Value(-0.0)) : put(Value(v)); }
  bool number_unsigned(number_unsigned_t v) { return put(Value(v)); }
  bool number_float(number_float_t v, const string_t&) { return put(Value(v)); }
  bool string(string_t& v) { return put(Value(v)); }
  bool binary(binary_t&) { return false; }  // never produced by the text reader

  bool start_object(std::size_t) { return open(Value::value_t::object); }
  bool start_array(std::size_t) { return open(Value::value_t::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  // operator[] finds or creates the member, so a repeated key reuses its slot and the last value
  // wins: {"a":1,"a":2} leaves a as 2.
  bool key(string_t& k) {
    member_ = &stack_.back()->get_ref<Value::object_t&>()[k];
    return true;
  }

  bool parse_error(std::size_t position, const std::string& last_token,
                   const nlohmann::detail::exception& ex) {
    // At the end of input the lexer counts one character more than the text holds. The offset is
    // clamped for later indexing, and that extra count is what tells classify the text ran out.
    // The offset must be stored first, since classify's helpers read it.
    fault_.offset = std::min(position, text_.size());
    fault_.message = classify(ex, last_token, position > text_.size());
    return false;
  }

  Value& root() { return root_; }
  const SyntaxFault& fault() const { return fault_; }

 private:
  bool put(Value&& v) {
    place(std::move(v));
    return true;
  }

  // Stores the value as the root, the next array element or the member named by the last key, and
  // returns its final address, which open pushes on the stack.
  Value* place(Value&& v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Value* parent = stack_.back();
    if (parent->is_array()) {
      auto& array = parent->get_ref<Value::array_t&>();
      array.push_back(std::move(v));
      return &array.back();
    }
    *member_ = std::move(v);
    return member_;
  }

  bool open(Value::value_t kind) {
    // Tested before the push, so exactly kMaxDepth containers may be open at once. Returning false
    // here raises no parse_error event, so the fault has to be filled in on the spot.
    if (stack_.size() >= kMaxDepth) {
      fault_.message = "recursion limit exceeded";
      fault_.offset = offset_of_excess_depth();
      return false;
    }
    stack_.push_back(place(Value(kind)));
    return true;
  }

  bool close() {
    stack_.pop_back();
    return true;
  }

  // The offset just past the opening bracket that first goes beyond the nesting limit.
  std::size_t offset_of_excess_depth() const {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text_.size(); ++i) {
      char c = text_[i];
      if (in_string) {
        if (c == '\\') {
          // Skips the escaped character, so that \" does not end the string and expose brackets
          // inside it to the count.
          ++i;
        } else if (c == '"') {
          in_string = false;
        }
      } else if (c == '"') {
        in_string = true;
      } else if (c == '[' || c == '{') {
        if (++depth > kMaxDepth) return i + 1;
      } else if (c == ']' || c == '}') {
        if (depth > 0) --depth;
      }
    }
    return text_.size();
  }

  // The last character before `end` that is not JSON white space, or 0.
  char previous_significant(std::size_t end) const {
    while (end > 0) {
      char c = text_[--end];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return c;
    }
    return 0;
  }

  // Tells what was still due when the text ended: "[1," and {"a": lack a value, "[1" lacks the
  // rest of a list, and {"a":1, lacks the rest of an object.
  std::string end_of_input() const {
    char before = previous_significant(text_.size());
    if (stack_.empty()) return "EOF while parsing a value";
    if (stack_.back()->is_array()) {
      return before == ',' ? "EOF while parsing a value" : "EOF while parsing a list";
    }
    return before == ':' ? "EOF while parsing a value" : "EOF while parsing an object";
  }

  // Whether the letters up to the character the lexer stopped at begin like true, false or null.
  bool starts_literal() const {
    if (fault_.offset == 0) return false;
    // The offset counts the offending character too, so its index is one less. For "nulx" the
    // offset is 4, the walk goes back from index 3 to the "n", and the result is true.
    std::size_t failed = fault_.offset - 1;
    std::size_t start = failed;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    while (start > 0 && letter(text_[start - 1])) --start;
    char first = text_[start];
    return first == 't' || first == 'f' || first == 'n';
  }

  // A leading zero followed by more digits: the lexer ends the number after the zero.
  bool after_leading_zero(const std::string& last_token) const {
    if (last_token.empty() || last_token.size() > fault_.offset) return false;
    // The token ends at the offset, so this is where it starts. In "[-01]" the token "1" ends at
    // offset 4 and starts at 3, right after the zero; the "-" before that zero shows that it leads
    // the number.
    std::size_t start = fault_.offset - last_token.size();
    if (start == 0 || text_[start - 1] != '0') return false;
    if (last_token[0] < '0' || last_token[0] > '9') return false;
    if (start == 1) return true;
    char before = text_[start - 2];
    return !(before >= '0' && before <= '9') && before != '.' && before != 'e' && before != 'E' &&
           before != '+';
  }

  // at_end: the reader ran out of text while reading the offending token.
  std::string classify(const nlohmann::detail::exception& ex, const std::string& last_token,
                       bool at_end) const {
    // Overflow, as in 1e999, is no syntax error and its message has none of the parts searched for
    // below.
    if (ex.id == 406) return "number out of range";
    const std::string_view what = ex.what();

    std::string_view context;
    if (auto at = what.find("while parsing "); at != std::string_view::npos) {
      auto rest = what.substr(at + 14);
      context = rest.substr(0, rest.find(" - "));
    }
    // Stays empty unless the lexer itself refused the token; a well-formed token in the wrong
    // place has no "last read" part and is handled in the second half.
    std::string_view lexer;
    if (auto dash = what.find(" - "), last = what.find("; last read: '");
        dash != std::string_view::npos && last != std::string_view::npos && last > dash) {
      lexer = what.substr(dash + 3, last - dash - 3);
    }
    const bool expects_end = what.find("; expected end of input") != std::string_view::npos;

    if (!lexer.empty()) {
      if (lexer.starts_with("invalid string:")) {
        if (lexer.find("missing closing quote") != std::string_view::npos) {
          return "EOF while parsing a string";
        }
        if (lexer.find("control character") != std::string_view::npos) {
          return "control character (\\u0000-\\u001F) found while parsing a string";
        }
        if (lexer.find("ill-formed UTF-8") != std::string_view::npos) {
          return "invalid unicode code point";
        }
        if (lexer.find("must follow") != std::string_view::npos) {
          return "lone leading surrogate in hex escape";
        }
        if (lexer.find("must be followed by U+DC00") != std::string_view::npos) {
          // A complete second escape that is no trailing surrogate, or no second escape at all.
          auto tail = std::string_view(last_token);
          if (tail.size() >= 12 && tail.substr(tail.size() - 6, 2) == "\\u") {
            return "lone leading surrogate in hex escape";
          }
          return at_end ? "EOF while parsing a string" : "unexpected end of hex escape";
        }
        return at_end ? "EOF while parsing a string" : "invalid escape";
      }
      if (lexer.starts_with("invalid number")) {
        return at_end ? "EOF while parsing a value" : "invalid number";
      }
      // An invalid literal or any other character that starts no token.
      if (at_end && context == "value") return "EOF while parsing a value";
      if (context == "object key") return "key must be a string";
      if (context == "object separator") return "expected `:`";
      if (context == "array") return "expected `,` or `]`";
      if (context == "object") return "expected `,` or `}`";
      if (expects_end) return "trailing characters";
      return starts_literal() ? "expected ident" : "expected value";
    }

    if (what.find("unexpected end of input") != std::string_view::npos) return end_of_input();
    // Must come before the context checks, or "[01]" would be reported as a missing comma and "01"
    // as trailing characters.
    if (what.find("unexpected number literal") != std::string_view::npos &&
        after_leading_zero(last_token)) {
      return "invalid number";
    }

    const bool closes = what.find("unexpected ']'") != std::string_view::npos ||
                        what.find("unexpected '}'") != std::string_view::npos;
    // The offset lies just past the closing bracket, so the search starts before it: in "[1,]" the
    // offset is 4 and the character found is the comma at index 2.
    const bool after_comma =
        closes && fault_.offset > 0 && previous_significant(fault_.offset - 1) == ',';
    if (context == "value") {
      if (expects_end) return "trailing characters";
      return after_comma ? "trailing comma" : "expected value";
    }
    if (context == "object key") return after_comma ? "trailing comma" : "key must be a string";
    if (context == "object separator") return "expected `:`";
    if (context == "array") return "expected `,` or `]`";
    if (context == "object") return "expected `,` or `}`";
    return "expected value";
  }

  std::string_view text_;
  Value root_;
  std::vector<Value*> stack_;
  Value* member_ = nullptr;
  SyntaxFault fault_;
};

std::string position_text(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(offset - line_start);
}

}  // namespace

Result<Value> parse(std::string_view text) {
  DomBuilder builder(text);
  // An empty view may carry a null data pointer, so the parser is given a valid one.
  const char* first = text.empty() ? "" : text.data();
  if (Value::sax_parse(first, first + text.size(), &builder)) {
    return std::move(builder.root());
  }
  const SyntaxFault& fault = builder.fault();
  return fail(fault.message + position_text(text, fault.offset));
}

}  // namespace varnel::json
