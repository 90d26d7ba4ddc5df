// Reading a file the agent chose for upload: regular files only, size checked before any read.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <stdexcept>

namespace varnel::app::model {

// The upload limit of the server API, in bytes.
inline constexpr int64_t kMaxUploadBytes = 27262976;

// A file that cannot be uploaded; what() is the German text shown to the agent.
class UploadFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bytes of the regular file at `path`. A FIFO, device, socket or folder is refused without
// being opened for reading (so it never blocks), a file over kMaxUploadBytes without reading it.
// Blocking file work: call pool only. Throws UploadFileError.
QByteArray readUploadFile(const QString& path, int64_t maxBytes = kMaxUploadBytes);

}  // namespace varnel::app::model
