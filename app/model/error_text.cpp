#include "model/error_text.h"

namespace varnel::app::model {

namespace {

// What an error without any description of its own says.
QString genericDescription() {
  return QStringLiteral("Der Vorgang konnte nicht abgeschlossen werden.");
}

}  // namespace

QString errorText(const CallError& error) {
  if (const auto* api = std::get_if<bindings::FfiApiError>(&error)) return api->detail();
  if (const auto* binding = std::get_if<bindings::BindingError>(&error))
    return binding->description();
  const QString& description = std::get<OtherError>(error).description;
  return description.isEmpty() ? genericDescription() : description;
}

CallError currentCallError() noexcept {
  try {
    throw;
  } catch (const bindings::FfiApiError& error) {
    return error;
  } catch (const bindings::BindingError& error) {
    return error;
  } catch (const std::exception& error) {
    return OtherError{QString::fromUtf8(error.what())};
  } catch (...) {
    return OtherError{};
  }
}

}  // namespace varnel::app::model
