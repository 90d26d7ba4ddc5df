#include "model/clock.h"

#include <QTimer>
#include <algorithm>

namespace varnel::app::model {

Millis SteadyClock::now() const {
  return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

TimerHandle QtTimerSource::schedule(Millis delay, QObject* context,
                                    std::function<void()> callback) {
  const auto cancelled = std::make_shared<bool>(false);
  TimerHandle result(cancelled);
  QTimer::singleShot(std::max(Millis(0), delay), context,
                     [cancelled, callback = std::move(callback)] {
                       if (!*cancelled) callback();
                     });
  return result;
}

}  // namespace varnel::app::model
