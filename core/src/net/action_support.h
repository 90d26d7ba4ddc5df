// Small helpers shared by the action methods of ApiClient.
#pragma once

#include <nlohmann/json.hpp>
#include <type_traits>
#include <utility>

#include "net/api_client.h"

namespace varnel::net::detail {

// One member of a fully read reply record.
template <class R, class Pick>
auto member(ApiResult<R> reply, Pick pick)
    -> ApiResult<std::decay_t<decltype(pick(std::declval<R&>()))>> {
  if (!reply) return std::move(reply).error();
  return std::move(pick(*reply));
}

// Success whatever the data holds.
inline ApiResult<void> nothing(ApiResult<nlohmann::json> data) {
  if (!data) return std::move(data).error();
  return {};
}

}  // namespace varnel::net::detail
