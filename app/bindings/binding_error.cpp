/*
 * Builds the errors for a broken core contract and renders each in two ways. One is a sentence
 * that also serves what(), the other a bare case name that ends up in the line printed when a
 * failed call ends the process. Both are chosen by kind, and only coreFault adds text of its own.
 */
#include "bindings/binding_error.h"

#include <utility>

namespace varnel::app::bindings {

BindingError::BindingError(Kind kind, QString message) : kind_(kind), message_(std::move(message)) {
  // Rendered once and stored, because what() returns a pointer that must stay valid as long as the
  // error lives. It has to run after the member initialisers, since description() reads kind_ and
  // message_.
  what_ = description().toStdString();
}

BindingError BindingError::coreFault(QString message) {
  return BindingError(Kind::coreFault, std::move(message));
}

QString BindingError::description() const {
  switch (kind_) {
    case Kind::bufferOverflow:
      return QStringLiteral("Reading the requested value would read past the end of the buffer");
    case Kind::incompleteData:
      return QStringLiteral("The buffer still has data after lifting its containing value");
    case Kind::unexpectedOptionalTag:
      return QStringLiteral("Unexpected optional tag; should be 0 or 1");
    case Kind::unexpectedEnumCase:
      return QStringLiteral("Raw enum value doesn't match any cases");
    case Kind::unexpectedNullPointer:
      return QStringLiteral("Raw pointer value was null");
    case Kind::unexpectedCallStatusCode:
      return QStringLiteral("Unexpected call status code: not one of the defined codes");
    case Kind::unexpectedCallError:
      return QStringLiteral("CALL_ERROR but no errorClass specified");
    case Kind::unexpectedStaleHandle:
      return QStringLiteral("The object in the handle map has been dropped already");
    case Kind::coreFault:
      // May be empty: checkCallStatus passes an empty message when the core reports a length but
      // no data, and what() is then empty too.
      return message_;
  }
  return {};
}

QString BindingError::caseName() const {
  switch (kind_) {
    case Kind::bufferOverflow:
      return QStringLiteral("bufferOverflow");
    case Kind::incompleteData:
      return QStringLiteral("incompleteData");
    case Kind::unexpectedOptionalTag:
      return QStringLiteral("unexpectedOptionalTag");
    case Kind::unexpectedEnumCase:
      return QStringLiteral("unexpectedEnumCase");
    case Kind::unexpectedNullPointer:
      return QStringLiteral("unexpectedNullPointer");
    case Kind::unexpectedCallStatusCode:
      return QStringLiteral("unexpectedCallStatusCode");
    case Kind::unexpectedCallError:
      return QStringLiteral("unexpectedCallError");
    case Kind::unexpectedStaleHandle:
      return QStringLiteral("unexpectedStaleHandle");
    case Kind::coreFault:
      // With the message disk full this gives coreFault(message: "disk full").
      return QStringLiteral("coreFault(message: \"%1\")").arg(message_);
  }
  return {};
}

}  // namespace varnel::app::bindings
