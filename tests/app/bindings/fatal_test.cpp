// How a fatal error reaches the user: its text through the installed presenter, always on the
// main thread, whichever thread failed; once only; and a main thread that cannot take it does
// not hold up the end.
#include "bindings/fatal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace varnel::app::bindings::testing {
namespace {

using ::testing::AllOf;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

// Runs `body` with an application object and a presentation whose presenter prints what it
// shows and on which thread, then does `andThen` with the text.
void withPresenter(const std::function<void(QCoreApplication&)>& body,
                   std::chrono::milliseconds handOverWait = FatalPresentation::kHandOverWait,
                   const std::function<void(const QString&)>& andThen = {}) {
  int argc = 1;
  char name[] = "fatal_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  const FatalPresentation presentation(
      [&app, andThen](const QString& text) {
        std::fprintf(stderr, "shown %s: %s\n",
                     QThread::currentThread() == app.thread() ? "on the main thread" : "elsewhere",
                     qPrintable(text));
        if (andThen) andThen(text);
      },
      handOverWait);
  body(app);
}

// A thread of its own that fails with `text`, left to run while the main thread goes on.
void failElsewhere(const char* text) {
  std::thread([text] { fatalError(text); }).detach();
}

TEST(FatalPresentationDeathTest, TheTextIsShownOnTheMainThreadBeforeTheEnd) {
  const auto shown = "Fatal error: Kern fehlt\nshown on the main thread: Kern fehlt\n";
  // On the main thread itself, also before its event loop runs.
  EXPECT_DEATH(withPresenter([](QCoreApplication&) { fatalError("Kern fehlt"); }), shown);
  // From another thread, through the main thread's event loop.
  EXPECT_DEATH(withPresenter([](QCoreApplication& app) {
                 failElsewhere("Kern fehlt");
                 app.exec();
               }),
               shown);
}

TEST(FatalPresentationDeathTest, OnlyTheFirstTextIsShown) {
  // A second failure while the first text is shown (here: by the presenter itself) ends the
  // process without a second box.
  EXPECT_DEATH(withPresenter([](QCoreApplication&) { fatalError("erster"); },
                             FatalPresentation::kHandOverWait,
                             [](const QString&) { fatalError("zweiter"); }),
               AllOf(HasSubstr("Fatal error: erster\nshown on the main thread: erster\n"
                               "Fatal error: zweiter\n"),
                     Not(HasSubstr("shown on the main thread: zweiter"))));
  // Two threads that fail at once: one text is shown.
  EXPECT_DEATH(withPresenter([](QCoreApplication& app) {
                 failElsewhere("erster");
                 failElsewhere("zweiter");
                 app.exec();
               }),
               AllOf(HasSubstr("shown on the main thread: "), Not(ContainsRegex("shown.*shown"))));
}

TEST(FatalPresentationDeathTest, AMainThreadThatCannotTakeTheTextIsNotWaitedFor) {
  // Blocked waiting for the failing thread: the process ends after the hand-over wait.
  EXPECT_DEATH(withPresenter(
                   [](QCoreApplication&) {
                     std::thread worker([] { fatalError("Kern fehlt"); });
                     worker.join();
                   },
                   50ms),
               AllOf(HasSubstr("Fatal error: Kern fehlt\n"), Not(HasSubstr("shown"))));
}

TEST(FatalPresentationDeathTest, OnlyTheLineOnceThePresentationIsGone) {
  EXPECT_DEATH(
      {
        withPresenter([](QCoreApplication&) {});
        fatalError("Kern fehlt");
      },
      AllOf(HasSubstr("Fatal error: Kern fehlt\n"), Not(HasSubstr("shown"))));
}

}  // namespace
}  // namespace varnel::app::bindings::testing
