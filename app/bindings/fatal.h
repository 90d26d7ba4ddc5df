// Ends the process on a broken interface contract: one line on standard error and, while a
// presentation is installed, the same text shown to the user before the end.
#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

namespace varnel::app::bindings {

[[noreturn]] void fatalError(std::string_view text) noexcept;

// While one lives, fatalError shows its text through the presenter before the process ends. On
// the main thread the text is shown at once. Any other thread hands it to the main thread's event
// loop and waits there for good: the main thread ends the process once the text was seen. A main
// thread that has not taken the text within the hand-over wait (it is blocked, or its event loop
// no longer runs) is not waited for: the process ends with the line on standard error alone. Only
// the first text is shown; a later one ends the process (on the main thread) or waits for the end.
// Made and destroyed on the main thread; at most one at a time.
class FatalPresentation {
 public:
  // Shows the text and returns once the user has closed it. Main thread.
  using Presenter = std::function<void(const QString& text)>;
  static constexpr std::chrono::milliseconds kHandOverWait{5000};

  explicit FatalPresentation(Presenter present,
                             std::chrono::milliseconds handOverWait = kHandOverWait);
  ~FatalPresentation();
  FatalPresentation(const FatalPresentation&) = delete;
  FatalPresentation& operator=(const FatalPresentation&) = delete;

  // What fatalError finds while the presentation lives; opaque outside fatal.cpp.
  struct Installed;

 private:
  const std::unique_ptr<Installed> installed_;
};

}  // namespace varnel::app::bindings
