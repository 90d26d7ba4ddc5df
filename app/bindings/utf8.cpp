#include "bindings/utf8.h"

#include <QByteArrayView>

#include "bindings/fatal.h"

namespace varnel::app::bindings {

QString decodeUtf8OrDie(const uint8_t* data, size_t len) {
  const QByteArrayView bytes(data, static_cast<qsizetype>(len));
  if (!bytes.isValidUtf8()) fatalError("the core handed over a text that is not valid UTF-8");
  return QString::fromUtf8(bytes);
}

}  // namespace varnel::app::bindings
