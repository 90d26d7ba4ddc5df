// Codec<T>: how one value type is written to and read from the byte format.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ffi/reader.h"
#include "ffi/writer.h"

namespace varnel::ffi {

// Specialised for every type that crosses the interface inside a buffer.
template <class T>
struct Codec;

template <>
struct Codec<bool> {
  static void write(Writer& w, bool v) { w.write_bool(v); }
  static bool read(Reader& r) { return r.read_bool(); }
};

template <>
struct Codec<std::int8_t> {
  static void write(Writer& w, std::int8_t v) { w.write_i8(v); }
  static std::int8_t read(Reader& r) { return r.read_i8(); }
};

template <>
struct Codec<std::int32_t> {
  static void write(Writer& w, std::int32_t v) { w.write_i32(v); }
  static std::int32_t read(Reader& r) { return r.read_i32(); }
};

template <>
struct Codec<std::uint32_t> {
  static void write(Writer& w, std::uint32_t v) { w.write_u32(v); }
  static std::uint32_t read(Reader& r) { return r.read_u32(); }
};

template <>
struct Codec<std::int64_t> {
  static void write(Writer& w, std::int64_t v) { w.write_i64(v); }
  static std::int64_t read(Reader& r) { return r.read_i64(); }
};

template <>
struct Codec<std::uint64_t> {
  static void write(Writer& w, std::uint64_t v) { w.write_u64(v); }
  static std::uint64_t read(Reader& r) { return r.read_u64(); }
};

template <>
struct Codec<double> {
  static void write(Writer& w, double v) { w.write_f64(v); }
  static double read(Reader& r) { return r.read_f64(); }
};

template <>
struct Codec<std::string> {
  static void write(Writer& w, const std::string& v) { w.write_string(v); }
  static std::string read(Reader& r) { return r.read_string(); }
};

// A byte run: int32 length, then the bytes.
template <>
struct Codec<std::vector<std::uint8_t>> {
  static void write(Writer& w, const std::vector<std::uint8_t>& v) {
    w.write_bytes(v.data(), v.size());
  }
  static std::vector<std::uint8_t> read(Reader& r) {
    auto run = r.read_byte_run();
    return {run.begin(), run.end()};
  }
};

template <class T>
struct Codec<std::optional<T>> {
  static void write(Writer& w, const std::optional<T>& v) {
    w.write_tag(v.has_value());
    if (v) Codec<T>::write(w, *v);
  }
  static std::optional<T> read(Reader& r) {
    if (!r.read_tag()) return std::nullopt;
    return Codec<T>::read(r);
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static void write(Writer& w, const std::vector<T>& items) {
    w.write_count(items.size());
    for (const auto& item : items) Codec<T>::write(w, item);
  }
  static std::vector<T> read(Reader& r) {
    const std::size_t count = r.read_count();
    std::vector<T> items;
    // Every item takes at least one byte, so the remaining input bounds the reservation.
    items.reserve(count < r.remaining() ? count : r.remaining());
    for (std::size_t i = 0; i < count; ++i) items.push_back(Codec<T>::read(r));
    return items;
  }
};

template <class T>
void write_value(Writer& w, const T& value) {
  Codec<T>::write(w, value);
}

// Serialises one value into a fresh buffer.
template <class T>
ByteBuffer lower_to_buffer(const T& value) {
  Writer w;
  Codec<T>::write(w, value);
  return w.release();
}

// Reads exactly one value from `bytes`; bytes left over fail.
template <class T>
T read_exactly(std::span<const std::uint8_t> bytes) {
  Reader r(bytes);
  T value = Codec<T>::read(r);
  r.finish();
  return value;
}

}  // namespace varnel::ffi
