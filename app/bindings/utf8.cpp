/*
 * Decodes text strictly: invalid UTF-8 ends the process instead of reaching a QString.
 */
#include "bindings/utf8.h"

#include <QByteArrayView>

#include "bindings/fatal.h"

namespace varnel::app::bindings {

QString decodeUtf8OrDie(const uint8_t* data, size_t len) {
  // Must come first, because fromUtf8 replaces invalid bytes silently.
  checkUtf8OrDie(data, len);
  return QString::fromUtf8(QByteArrayView(data, static_cast<qsizetype>(len)));
}

void checkUtf8OrDie(const uint8_t* data, size_t len) {
  if (!QByteArrayView(data, static_cast<qsizetype>(len)).isValidUtf8()) {
    fatalError("the core handed over a text that is not valid UTF-8");
  }
}

}  // namespace varnel::app::bindings
