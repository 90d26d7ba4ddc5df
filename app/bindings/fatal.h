// Ends the process on a broken interface contract, with one line on standard error.
#pragma once

#include <string_view>

namespace varnel::app::bindings {

[[noreturn]] void fatalError(std::string_view text) noexcept;

}  // namespace varnel::app::bindings
