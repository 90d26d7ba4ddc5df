// FastValue and FastDocument on simdjson's On-Demand parser, and the tolerant decoders over them.
//
// On-Demand passes over whatever the reader does not look at without checking it, so nothing
// is left unlooked at here: every scalar is read as it is met (which checks its form), and an
// array or object the reader leaves alone is walked in full by the cursor before it moves on.
// What simdjson's first pass checks for the whole text (UTF-8, unescaped control characters,
// closed strings) needs no second look: a string without a backslash is taken as it stands.
#include "json/fast_value.h"

#include <simdjson.h>

#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>

#include "json/decoders.h"
#include "json/value.h"

namespace varnel::json {

namespace od = simdjson::ondemand;

namespace {

constexpr std::uint64_t kMaxSigned = static_cast<std::uint64_t>(INT64_MAX);

// Parsers kept for the next document: a few small ones, so that a run of ordinary replies
// allocates nothing new while what stays allocated between calls is bounded. A parser holds
// about 5.7 bytes per byte of its capacity (structural indexes and string buffer): one that
// grew for a larger text (a conversation, a list) is dropped after it, which gives its memory
// back (four kept at a megabyte each could hold over 20 MB between calls).
constexpr std::size_t kKeptParsers = 4;
constexpr std::size_t kKeptCapacity = std::size_t{64} << 10;

class ParserPool {
 public:
  std::unique_ptr<od::parser> take() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        auto parser = std::move(idle_.back());
        idle_.pop_back();
        return parser;
      }
    }
    return std::make_unique<od::parser>();
  }

  void give_back(std::unique_ptr<od::parser> parser) {
    if (!parser || parser->capacity() > kKeptCapacity) return;
    std::lock_guard lock(mutex_);
    if (idle_.size() < kKeptParsers) idle_.push_back(std::move(parser));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<od::parser>> idle_;
};

ParserPool& parser_pool() {
  // Never destroyed: a document may still be read on another thread while the process ends.
  static auto* pool = new ParserPool;
  return *pool;
}

bool is_json_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

struct FastDocument::State {
  std::unique_ptr<od::parser> parser;
  simdjson::padded_string copy;  // the text, when it came without room after it
  od::document doc;
  const char* end = nullptr;  // end of the text read
  std::size_t size = 0;
  bool parsed = false;
  bool failed = false;
};

// The simdjson objects behind the opaque bytes of FastValue and Cursor.
struct FastAccess {
  static_assert(std::is_trivially_copyable_v<od::value> &&
                sizeof(od::value) <= FastValue::kHandleSize &&
                alignof(od::value) <= alignof(std::uint64_t));
  static_assert(std::is_trivially_copyable_v<od::array_iterator> &&
                std::is_trivially_copyable_v<od::object_iterator> &&
                sizeof(od::array_iterator) <= FastValue::Cursor::kIteratorSize &&
                sizeof(od::object_iterator) <= FastValue::Cursor::kIteratorSize);

  static od::value handle(const FastValue& value) {
    od::value out;
    std::memcpy(static_cast<void*>(&out), value.handle_, sizeof out);
    return out;
  }
  static void set_handle(FastValue& value, const od::value& handle) {
    std::memcpy(value.handle_, static_cast<const void*>(&handle), sizeof handle);
  }
  template <class Iterator>
  static Iterator* iterator(FastValue::Cursor& cursor) {
    return std::launder(reinterpret_cast<Iterator*>(cursor.iterator_));
  }
  static FastDocument::State& state(const FastValue& value) { return *value.doc_->state_; }

  // Reads what `value` holds into `out`: a scalar at once, a container as its place.
  static bool load(od::value value, FastDocument* doc, std::uint32_t depth, FastValue& out) {
    out = FastValue();
    out.doc_ = doc;
    out.depth_ = depth;
    od::json_type type;
    if (value.type().get(type) != simdjson::SUCCESS) return false;
    switch (type) {
      case od::json_type::object:
      case od::json_type::array:
        // The reference reader refuses the container that nests one deeper than its limit.
        if (depth > kMaxDepth) return false;
        out.kind_ = type == od::json_type::object ? Kind::Object : Kind::Array;
        set_handle(out, value);
        return true;
      case od::json_type::string:
        out.kind_ = Kind::String;
        return load_string(value, out);
      case od::json_type::number:
        return load_number(value, out);
      case od::json_type::boolean: {
        bool flag = false;
        if (value.get_bool().get(flag) != simdjson::SUCCESS) return false;
        out.kind_ = Kind::Boolean;
        out.bits_ = flag ? 1 : 0;
        return true;
      }
      case od::json_type::null: {
        bool null = false;
        return value.is_null().get(null) == simdjson::SUCCESS && null;
      }
    }
    return false;
  }

  // A string without a backslash is its own text, in place; only escapes are unescaped (into
  // the parser's buffer, which also checks them).
  static bool load_string(od::value& value, FastValue& out) {
    // The token runs from the opening quote to the next structural character.
    std::string_view token = value.raw_json_token();
    while (!token.empty() && is_json_blank(token.back())) token.remove_suffix(1);
    if (token.size() < 2 || token.front() != '"' || token.back() != '"') return false;
    const std::string_view content = token.substr(1, token.size() - 2);
    if (std::memchr(content.data(), '\\', content.size()) == nullptr) {
      od::raw_json_string raw;
      if (value.get_raw_json_string().get(raw) != simdjson::SUCCESS) return false;
      out.text_ = content;
      return true;
    }
    return value.get_string().get(out.text_) == simdjson::SUCCESS;
  }

  // The number's form first, then the number read as that form. (simdjson's get_number() reads
  // some floats of more than 19 digits as 0; its typed readers do not.)
  static bool load_number(od::value& value, FastValue& out) {
    od::number_type type;
    if (value.get_number_type().get(type) != simdjson::SUCCESS) return false;
    switch (type) {
      case od::number_type::signed_integer: {
        std::int64_t v = 0;
        if (value.get_int64().get(v) != simdjson::SUCCESS) return false;
        out.kind_ = v < 0 ? Kind::Signed : Kind::Unsigned;
        out.bits_ = static_cast<std::uint64_t>(v);
        out.integer_zero_ = v == 0;
        return true;
      }
      case od::number_type::unsigned_integer:
        out.kind_ = Kind::Unsigned;
        return value.get_uint64().get(out.bits_) == simdjson::SUCCESS;
      case od::number_type::floating_point_number: {
        double v = 0;
        if (value.get_double().get(v) != simdjson::SUCCESS) return false;
        out.kind_ = Kind::Float;
        out.bits_ = std::bit_cast<std::uint64_t>(v);
        return true;
      }
    }
    return false;
  }

  static void set_key(FastKey& key, const char* raw, const char* end) {
    key.raw_ = raw;
    key.end_ = end;
  }
};

// ---- FastKey ----

bool FastKey::plain(std::string_view& text) const {
  for (const char* at = raw_; at < end_; ++at) {
    if (*at == '"') {
      text = std::string_view(raw_, std::size_t(at - raw_));
      return true;
    }
    if (*at == '\\') return false;
  }
  return false;
}

// ---- FastDocument ----

FastDocument::FastDocument() : state_(std::make_unique<State>()) {}

FastDocument::~FastDocument() {
  state_->doc = od::document();
  parser_pool().give_back(std::move(state_->parser));
}

bool FastDocument::parse(std::string_view text, bool padded) {
  State& s = *state_;
  if (!s.parser) s.parser = parser_pool().take();
  s.parsed = false;
  s.failed = false;
  s.size = text.size();
  simdjson::padded_string_view input;
  if (padded) {
    input = simdjson::padded_string_view(text.data(), text.size(), text.size() + kFastReadPadding);
  } else {
    s.copy = simdjson::padded_string(text);
    input = simdjson::padded_string_view(s.copy);
  }
  s.end = input.data() + input.length();
  if (s.parser->iterate(input).get(s.doc) != simdjson::SUCCESS) return false;
  s.parsed = true;
  return true;
}

FastValue FastDocument::root() {
  State& s = *state_;
  FastValue value;
  value.doc_ = this;
  od::json_type type;
  if (!s.parsed || s.doc.type().get(type) != simdjson::SUCCESS) {
    s.failed = true;
    return value;
  }
  if (type != od::json_type::object && type != od::json_type::array) {
    // A document of one scalar is left to the reference reader.
    s.failed = true;
    return value;
  }
  value.kind_ = type == od::json_type::object ? Kind::Object : Kind::Array;
  value.root_ = true;
  value.depth_ = 1;
  return value;
}

bool FastDocument::complete() {
  State& s = *state_;
  if (!s.parsed || s.failed) return false;
  // Past the root value's end there must be nothing left.
  return s.doc.current_location().error() == simdjson::OUT_OF_BOUNDS;
}

// ---- FastValue ----

std::size_t FastValue::reserve_hint(std::size_t element_size) const {
  if (kind_ != Kind::Array || root_ || doc_ == nullptr) return 0;
  auto& state = FastAccess::state(*this);
  if (state.failed) return 0;
  od::value array = FastAccess::handle(*this);
  std::size_t count = 0;
  if (array.count_elements().get(count) != simdjson::SUCCESS) {
    // simdjson has let go of the text (a cut-off or malformed array): nothing more is read.
    state.failed = true;
    return 0;
  }
  // Room for a handful, or for as much as the text could fill: never a size an array of empty
  // elements in a large text would ask for.
  const std::size_t text_size = state.size;
  if (count <= 16 || count <= 2 * text_size / std::max<std::size_t>(element_size, 1)) return count;
  return 0;
}

// ---- Cursor ----

bool FastValue::Cursor::stop(bool failed) {
  done_ = true;
  if (failed && container_.doc_ != nullptr) FastAccess::state(container_).failed = true;
  return false;
}

bool FastValue::Cursor::start() {
  started_ = true;
  auto& s = FastAccess::state(container_);
  if (container_.kind_ == Kind::Array) {
    od::array array;
    const auto error = container_.root_ ? s.doc.get_array().get(array)
                                        : FastAccess::handle(container_).get_array().get(array);
    od::array_iterator it;
    if (error != simdjson::SUCCESS || array.begin().get(it) != simdjson::SUCCESS) return false;
    new (iterator_) od::array_iterator(it);
    return true;
  }
  if (container_.kind_ == Kind::Object) {
    od::object object;
    const auto error = container_.root_ ? s.doc.get_object().get(object)
                                        : FastAccess::handle(container_).get_object().get(object);
    od::object_iterator it;
    if (error != simdjson::SUCCESS || object.begin().get(it) != simdjson::SUCCESS) return false;
    new (iterator_) od::object_iterator(it);
    return true;
  }
  return false;
}

// Before the cursor moves on: a container it handed out must have been read to its end, or not
// at all (then it is walked in full here, which checks it).
bool FastValue::Cursor::settle() {
  if (!has_last_) return true;
  has_last_ = false;
  od::value child = FastAccess::handle(last_);
  if (child.current_depth() <= static_cast<std::int32_t>(container_.depth_)) return true;
  const auto at = child.current_location();
  if (at.error() != simdjson::SUCCESS || at.value_unsafe() != child.raw_json_token().data()) {
    return false;  // left half read
  }
  Cursor walk(last_);
  FastValue element;
  FastKey key;
  std::string_view unused;
  if (last_.kind_ == Kind::Object) {
    // Member keys are read too: one with an escape is left to the reference reader, which
    // checks the escape.
    while (walk.next(key, element)) {
      if (!key.plain(unused)) return false;
    }
  } else {
    while (walk.next(element)) {
    }
  }
  return !FastAccess::state(container_).failed;
}

// Once the document failed, simdjson may have let go of the text: nothing more is read from it.
bool FastValue::Cursor::failed_before() const {
  return container_.doc_ == nullptr || FastAccess::state(container_).failed;
}

bool FastValue::Cursor::next(FastValue& element) {
  if (done_ || container_.kind_ != Kind::Array) return stop(!done_);
  if (failed_before() || !settle()) return stop(true);
  auto* it = FastAccess::iterator<od::array_iterator>(*this);
  if (!started_) {
    if (!start()) return stop(true);
    it = FastAccess::iterator<od::array_iterator>(*this);
  } else {
    ++*it;
  }
  if (!(*it != *it)) return stop(FastAccess::state(container_).failed);
  od::value value;
  if ((**it).get(value) != simdjson::SUCCESS) return stop(true);
  if (!FastAccess::load(value, container_.doc_, container_.depth_ + 1, element)) return stop(true);
  if (element.is_array() || element.is_object()) {
    last_ = element;
    has_last_ = true;
  }
  return true;
}

bool FastValue::Cursor::next(FastKey& key, FastValue& member) {
  if (done_ || container_.kind_ != Kind::Object) return stop(!done_);
  if (failed_before() || !settle()) return stop(true);
  auto* it = FastAccess::iterator<od::object_iterator>(*this);
  if (!started_) {
    if (!start()) return stop(true);
    it = FastAccess::iterator<od::object_iterator>(*this);
  } else {
    ++*it;
  }
  if (!(*it != *it)) return stop(FastAccess::state(container_).failed);
  od::field field;
  if ((**it).get(field) != simdjson::SUCCESS) return stop(true);
  FastAccess::set_key(key, field.key().raw(), FastAccess::state(container_).end);
  if (!FastAccess::load(field.value(), container_.doc_, container_.depth_ + 1, member))
    return stop(true);
  if (member.is_array() || member.is_object()) {
    last_ = member;
    has_last_ = true;
  }
  return true;
}

// ---- The tolerant decoders over FastValue ----

std::optional<std::int64_t> flex_i64(const FastValue& value) {
  switch (value.kind()) {
    case Kind::Unsigned: {
      const auto v = value.unsigned_number();
      return v > kMaxSigned ? INT64_MAX : static_cast<std::int64_t>(v);
    }
    case Kind::Signed:
      return value.signed_number();
    case Kind::Float:
      return detail::integer_from_float(value.float_number());
    case Kind::String:
      return detail::integer_from_text(value.text());
    default:
      return std::nullopt;
  }
}

std::optional<bool> flex_bool(const FastValue& value) {
  switch (value.kind()) {
    case Kind::Boolean:
      return value.boolean();
    case Kind::Unsigned: {
      const auto v = value.unsigned_number();
      return v != 0 && v <= kMaxSigned;
    }
    case Kind::Signed:
      return true;
    case Kind::Float:
      return false;
    case Kind::String:
      return detail::flag_from_text(value.text());
    default:
      return std::nullopt;
  }
}

std::int64_t de_flexible_i64(const FastValue& value) {
  return flex_i64(value).value_or(0);
}
std::optional<std::int64_t> de_flexible_i64_opt(const FastValue& value) {
  return flex_i64(value);
}
bool de_flexible_bool(const FastValue& value) {
  return flex_bool(value).value_or(false);
}
std::optional<bool> de_flexible_bool_opt(const FastValue& value) {
  return flex_bool(value);
}

std::optional<double> de_flexible_f64_opt(const FastValue& value) {
  switch (value.kind()) {
    case Kind::Unsigned:
      return static_cast<double>(value.unsigned_number());
    case Kind::Signed:
      return static_cast<double>(value.signed_number());
    case Kind::Float:
      return value.float_number();
    case Kind::String:
      return parse_decimal_float(trim_unicode_space(value.text()));
    default:
      return std::nullopt;
  }
}

std::vector<std::string> de_flexible_string_vec(const FastValue& value) {
  std::vector<std::string> out;
  if (value.is_array()) {
    FastValue::Cursor cursor(value);
    for (FastValue element; cursor.next(element);) {
      if (element.is_string()) out.emplace_back(element.text());
    }
  } else if (value.is_string()) {
    detail::append_comma_pieces(value.text(), out);
  }
  return out;
}

}  // namespace varnel::json
