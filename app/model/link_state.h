// LinkState: the live-link state of one account.
#pragma once

#include <QString>

namespace varnel::app::model {

enum class LinkState { connecting, up, down, polling, unreachable };

// True for up and polling.
inline bool isConnected(LinkState state) {
  return state == LinkState::up || state == LinkState::polling;
}
// True for polling and unreachable: the account is polled.
inline bool pollsInstead(LinkState state) {
  return state == LinkState::polling || state == LinkState::unreachable;
}
// The state's text value, equal to its name.
QString linkStateText(LinkState state);

}  // namespace varnel::app::model
