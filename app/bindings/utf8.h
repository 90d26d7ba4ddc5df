// Decoding of the core's UTF-8 texts; the core writes only valid UTF-8.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

namespace varnel::app::bindings {

// Decodes the bytes; bytes that are not valid UTF-8 end the process.
QString decodeUtf8OrDie(const uint8_t* data, size_t len);
// Checks the bytes as decodeUtf8OrDie does, without decoding them.
void checkUtf8OrDie(const uint8_t* data, size_t len);

}  // namespace varnel::app::bindings
