// The server's push configuration: on/off, the live socket's relay address, product, topics.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/read.h"

namespace varnel::models {

// Reply of push_config.
struct PushConfig {
  bool enabled = false;
  std::optional<std::string> relay_url;
  std::optional<std::string> product;
  std::optional<std::vector<std::string>> topics;

  bool operator==(const PushConfig&) const = default;
};

template <class V>
bool read_into(const V& value, PushConfig& out, std::string& fault);

}  // namespace varnel::models
