// The text shown to the agent for a failed call.
#pragma once

#include <QString>
#include <exception>

#include "model/outcome.h"

namespace varnel::app::model {

// The `detail` of a declared core error (for every kind, two-step states included); else the
// error's own description. Pure; any thread.
QString errorText(const CallError& error);

// Turns the exception in flight (inside a catch block) into a CallError; never throws.
CallError currentCallError() noexcept;

}  // namespace varnel::app::model
