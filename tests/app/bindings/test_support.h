// Helpers of the app core tests: serialising values and reading them back from plain bytes.
#pragma once

#include <QString>
#include <cstdint>
#include <ostream>
#include <vector>

#include "bindings/byte_stream.h"
#include "bindings/record_converters.h"

namespace varnel::app::bindings::testing {

using Bytes = std::vector<uint8_t>;

template <typename T>
Bytes bytesOf(const T& value) {
  ByteWriter writer;
  FfiConverter<T>::write(value, writer);
  return writer.bytes();
}

// Reads one T and requires every byte consumed, as a lift does.
template <typename T>
T readAll(const Bytes& bytes) {
  ByteReader reader(bytes.data(), bytes.size());
  T value = FfiConverter<T>::read(reader);
  if (reader.remaining() != 0) throw BindingError::incompleteData();
  return value;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

inline Bytes utf8(const char* text) {
  Bytes out;
  for (const char* p = text; *p; ++p) out.push_back(static_cast<uint8_t>(*p));
  return out;
}

}  // namespace varnel::app::bindings::testing

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE
