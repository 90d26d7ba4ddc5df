// FfiConverter: reading, writing, lifting and lowering of every type that crosses the core
// interface, for plain values, texts, byte strings, optional values and lists.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <bit>
#include <cstdint>
#include <limits>
#include <optional>

#include "bindings/boundary.h"
#include "bindings/byte_stream.h"
#include "bindings/core_call.h"
#include "bindings/fatal.h"
#include "bindings/utf8.h"

namespace varnel::app::bindings {

template <typename T>
struct FfiConverter;

// Lift and lower of every type that travels as a buffer holding its serialised form.
template <typename T>
struct BufferConverter {
  // Reads the value where the bytes lie (with Reader::read), requires the buffer consumed and
  // then releases it. A failed read leaves the buffer unreleased.
  template <typename Reader = FfiConverter<T>>
  static T lift(CoreLibrary& library, ByteBuffer buffer) {
    if (buffer.data == nullptr ||
        buffer.len > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      fatalError("the core handed over a buffer without data or with an impossible length");
    }
    ByteReader reader(buffer.data, static_cast<size_t>(buffer.len));
    T value = Reader::read(reader);
    if (reader.remaining() != 0) throw BindingError::incompleteData();
    bufferFree(library, buffer);
    return value;
  }

  // Serialises the value into a new core buffer; the entry it is passed to takes it over.
  static ByteBuffer lower(CoreLibrary& library, const T& value) {
    ByteWriter writer;
    FfiConverter<T>::write(value, writer);
    return bufferFromBytes(library, writer.bytes().data(), writer.bytes().size());
  }
};

template <typename T>
requires(std::is_same_v<T, int64_t> || std::is_same_v<T, uint64_t> ||
         std::is_same_v<T, uint32_t>) struct FfiConverter<T> {
  static T read(ByteReader& reader) { return reader.readInt<T>(); }
  static void write(T value, ByteWriter& writer) { writer.writeInt<T>(value); }
  static T lift(T value) { return value; }
  static T lower(T value) { return value; }
};

template <>
struct FfiConverter<bool> {
  static bool read(ByteReader& reader) { return reader.readInt<int8_t>() != 0; }
  static void write(bool value, ByteWriter& writer) { writer.writeInt<int8_t>(value ? 1 : 0); }
  static bool lift(int8_t value) { return value != 0; }
  static int8_t lower(bool value) { return value ? 1 : 0; }
};

template <>
struct FfiConverter<double> {
  static double read(ByteReader& reader) {
    return std::bit_cast<double>(reader.readInt<uint64_t>());
  }
  static void write(double value, ByteWriter& writer) {
    writer.writeInt<uint64_t>(std::bit_cast<uint64_t>(value));
  }
};

// Inside a buffer a text is an Int32 byte count and UTF-8; at top level it is a buffer of bare
// UTF-8.
template <>
struct FfiConverter<QString> {
  static QString read(ByteReader& reader) {
    const size_t n = reader.readCount();
    const QByteArrayView bytes = reader.readView(n);
    return decodeUtf8OrDie(reinterpret_cast<const uint8_t*>(bytes.data()), n);
  }
  static void write(const QString& value, ByteWriter& writer) {
    const QByteArray utf8 = value.toUtf8();
    writer.writeCount(static_cast<size_t>(utf8.size()));
    writer.writeBytes(utf8.constData(), static_cast<size_t>(utf8.size()));
  }
  static QString lift(CoreLibrary& library, ByteBuffer buffer) {
    QString value;
    if (buffer.data != nullptr)
      value = decodeUtf8OrDie(buffer.data, static_cast<size_t>(buffer.len));
    bufferFree(library, buffer);
    return value;
  }
  static ByteBuffer lower(CoreLibrary& library, const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    return bufferFromBytes(library, utf8.constData(), static_cast<size_t>(utf8.size()));
  }
};

// Data: a byte string.
template <>
struct FfiConverter<QByteArray> : BufferConverter<QByteArray> {
  static QByteArray read(ByteReader& reader) { return reader.readBytes(reader.readCount()); }
  static void write(const QByteArray& value, ByteWriter& writer) {
    writer.writeCount(static_cast<size_t>(value.size()));
    writer.writeBytes(value.constData(), static_cast<size_t>(value.size()));
  }
};

template <typename T>
struct FfiConverter<std::optional<T>> : BufferConverter<std::optional<T>> {
  static std::optional<T> read(ByteReader& reader) {
    switch (reader.readInt<int8_t>()) {
      case 0:
        return std::nullopt;
      case 1:
        return FfiConverter<T>::read(reader);
      default:
        throw BindingError::unexpectedOptionalTag();
    }
  }
  static void write(const std::optional<T>& value, ByteWriter& writer) {
    if (!value) {
      writer.writeInt<int8_t>(0);
      return;
    }
    writer.writeInt<int8_t>(1);
    FfiConverter<T>::write(*value, writer);
  }
};

template <typename T>
struct FfiConverter<QList<T>> : BufferConverter<QList<T>> {
  // Each element read with Element::read.
  template <typename Element = FfiConverter<T>>
  static QList<T> read(ByteReader& reader) {
    const size_t count = reader.readCount();
    QList<T> items;
    // Every element takes at least one byte, so a count beyond what is left cannot be met;
    // reserving only what could fit keeps a bogus count from allocating.
    items.reserve(static_cast<qsizetype>(std::min(count, reader.remaining())));
    for (size_t i = 0; i < count; ++i) items.append(Element::read(reader));
    return items;
  }
  static void write(const QList<T>& items, ByteWriter& writer) {
    writer.writeCount(static_cast<size_t>(items.size()));
    for (const T& item : items) FfiConverter<T>::write(item, writer);
  }
};

using FfiConverterString = FfiConverter<QString>;
using FfiConverterData = FfiConverter<QByteArray>;
using FfiConverterOptionString = FfiConverter<std::optional<QString>>;
using FfiConverterOptionInt64 = FfiConverter<std::optional<int64_t>>;
using FfiConverterOptionBool = FfiConverter<std::optional<bool>>;
using FfiConverterSequenceString = FfiConverter<QList<QString>>;
using FfiConverterSequenceBool = FfiConverter<QList<bool>>;
using FfiConverterSequenceInt64 = FfiConverter<QList<int64_t>>;

}  // namespace varnel::app::bindings
