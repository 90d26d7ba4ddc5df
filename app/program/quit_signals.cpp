/*
 * Carries SIGTERM and SIGINT from a signal handler into the event loop. The handler writes a byte
 * to a pipe, whose notifier drains it and emits quitRequested(). The pipe ends are global because
 * a handler is given no object.
 */
#include "program/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace varnel::app::program {

namespace {

int pipeEnds[2] = {-1, -1};

extern "C" void onQuitSignal(int) {
  // write() may change errno under the code the signal interrupted.
  const int saved = errno;
  const char byte = 1;
  // A full pipe already holds a request; nothing more to say.
  [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
  errno = saved;
}

void handleQuitSignals(void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace

QuitSignals::QuitSignals() {
  if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;  // signals keep their default
  notifier_ = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    char bytes[16];
    // Several signals waiting together give one request; the non-blocking read ends the loop once
    // the pipe is empty.
    while (::read(pipeEnds[0], bytes, sizeof bytes) > 0) {
    }
    Q_EMIT quitRequested();
  });
  handleQuitSignals(onQuitSignal);
}

QuitSignals::~QuitSignals() {
  if (!notifier_) return;
  // Comes first, so that no later signal writes to a closed pipe.
  handleQuitSignals(SIG_DFL);
  notifier_.reset();
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  pipeEnds[0] = pipeEnds[1] = -1;
}

}  // namespace varnel::app::program
