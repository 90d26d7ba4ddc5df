/*
 * Maps a live-link state to fixed text through a single switch that has no default label.
 */
#include "model/link_state.h"

namespace varnel::app::model {

QString linkStateText(LinkState state) {
  switch (state) {
    case LinkState::connecting:
      return QStringLiteral("connecting");
    case LinkState::up:
      return QStringLiteral("up");
    case LinkState::down:
      return QStringLiteral("down");
    case LinkState::polling:
      return QStringLiteral("polling");
    case LinkState::unreachable:
      return QStringLiteral("unreachable");
  }
  // Reached only by a value outside the enumerators, such as a cast integer; the result is a null
  // QString.
  return {};
}

}  // namespace varnel::app::model
