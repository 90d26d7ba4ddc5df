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
  // Precise: a coarse timer may fire up to 5 % early, and the splash must last its full time.
  QTimer::singleShot(std::max(Millis(0), delay), Qt::PreciseTimer, context,
                     [cancelled, callback = std::move(callback)] {
                       if (!*cancelled) callback();
                     });
  return result;
}

}  // namespace varnel::app::model
