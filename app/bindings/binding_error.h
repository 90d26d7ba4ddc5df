// BindingError: the app side's error for a broken core interface contract.
#pragma once

#include <QString>
#include <exception>
#include <string>

namespace varnel::app::bindings {

class BindingError : public std::exception {
 public:
  enum class Kind {
    bufferOverflow,
    incompleteData,
    unexpectedOptionalTag,
    unexpectedEnumCase,
    unexpectedNullPointer,
    unexpectedCallStatusCode,
    unexpectedCallError,
    unexpectedStaleHandle,
    coreFault,
  };

  static BindingError bufferOverflow() { return BindingError(Kind::bufferOverflow); }
  static BindingError incompleteData() { return BindingError(Kind::incompleteData); }
  static BindingError unexpectedOptionalTag() { return BindingError(Kind::unexpectedOptionalTag); }
  static BindingError unexpectedEnumCase() { return BindingError(Kind::unexpectedEnumCase); }
  static BindingError unexpectedNullPointer() { return BindingError(Kind::unexpectedNullPointer); }
  static BindingError unexpectedCallStatusCode() {
    return BindingError(Kind::unexpectedCallStatusCode);
  }
  static BindingError unexpectedCallError() { return BindingError(Kind::unexpectedCallError); }
  static BindingError unexpectedStaleHandle() { return BindingError(Kind::unexpectedStaleHandle); }
  static BindingError coreFault(QString message);

  Kind kind() const { return kind_; }
  // The core's message; set only for coreFault.
  const QString& message() const { return message_; }
  // The description users of the error see ("Raw pointer value was null", or the core's message).
  QString description() const;
  // The plain rendering: the case name, with the message for coreFault.
  QString caseName() const;
  const char* what() const noexcept override { return what_.c_str(); }

  friend bool operator==(const BindingError& a, const BindingError& b) {
    return a.kind_ == b.kind_ && a.message_ == b.message_;
  }

 private:
  explicit BindingError(Kind kind, QString message = {});

  Kind kind_;
  QString message_;
  std::string what_;
};

}  // namespace varnel::app::bindings
