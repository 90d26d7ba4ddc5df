// The text shown to the agent for a failed call.
#pragma once

#include <QString>
#include <exception>
#include <optional>

#include "model/outcome.h"

namespace varnel::app::model {

// The `detail` of a declared core error (for every kind, two-step states included); else the
// error's own description. Pure; any thread. Log lines use it as it stands.
QString errorText(const CallError& error);

// German words for the common transport failures in a network error's technical text (the HTTP
// client's, in English): connection refused, host not found, time-out, secure connection
// refused, connection reset, empty reply. None when no wording fits. Pure; any thread.
std::optional<QString> networkFailureText(const QString& technical);

// What the agent reads: errorText, except that a network error's technical detail is replaced
// by its German wording where one fits ("Netzwerkfehler: " stays in front); otherwise the
// technical text is kept. Pure; any thread.
QString shownErrorText(const CallError& error);

// What an action on an account without a server client (signed out) is told. Pure; any thread.
QString notSignedInText();

// Turns the exception in flight (inside a catch block) into a CallError; never throws.
CallError currentCallError() noexcept;

}  // namespace varnel::app::model
