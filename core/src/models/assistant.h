// The assistant's reply record (suggestion or summary and the tokens it used).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/read.h"

namespace varnel::models {

// Reply of ai_suggest and ai_summarize.
struct AIResponse {
  std::optional<std::string> suggestion;
  std::optional<std::string> summary;
  std::optional<std::int64_t> used_tokens;

  bool operator==(const AIResponse&) const = default;
};

template <class V>
bool read_into(const V& value, AIResponse& out, std::string& fault);

}  // namespace varnel::models
