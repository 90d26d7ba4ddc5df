// A notifier for tests: keeps what was posted and can simulate a click.
#pragma once

#include <QList>

#include "platform/notifier.h"

namespace varnel::testing {

class RecordingNotifier final : public app::platform::Notifier {
  Q_OBJECT

 public:
  using Notifier::Notifier;

  void post(app::platform::LocalNotification notification) override {
    posted.append(std::move(notification));
  }
  void click(const QVariantMap& payload) { Q_EMIT clicked(payload); }

  QList<app::platform::LocalNotification> posted;
};

}  // namespace varnel::testing
