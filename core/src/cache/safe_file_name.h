// The one rule for local attachment file names (cache files and names shown to the agent).
#pragma once

#include <string>
#include <string_view>

namespace varnel::cache {

// A file name that is safe to create inside a cache folder: the last path component, without
// control and invisible formatting characters, reserved device names defused, at most 200 bytes.
// Never empty ("Anhang" when nothing usable is left).
std::string safe_file_name(std::string_view name);

}  // namespace varnel::cache
