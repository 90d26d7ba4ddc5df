// The program as main() runs it, with an agent who writes when told to. Restores the stored
// account, opens session VARNEL_PROBE_SESSION of it once the live link is up and prints "ready".
// Each line "reply <text>" on stdin types the text into the composer and presses Return; each
// line "canned <text>" saves a new canned response titled <text> on the conversation's account,
// as the management dialog does. Either then raises SIGTERM at once (as a session ending the
// program) and prints "sent".
#include <unistd.h>

#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cstdio>

#include "model/session_model.h"
#include "program/program_main.h"
#include "views/conversation/composer_bar.h"
#include "views/conversation/composer_edit.h"
#include "views/conversation/conversation_view.h"
#include "views/shell/main_window.h"
#include "views/shell/shell.h"

namespace {

using varnel::app::model::LinkState;
using varnel::app::model::SessionModel;

void say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

class Agent final : public QObject {
 public:
  Agent(varnel::app::views::Shell& shell, QObject* parent)
      : QObject(parent), shell_(shell), input_(STDIN_FILENO, QSocketNotifier::Read) {
    session_ = qEnvironmentVariable("VARNEL_PROBE_SESSION").toLongLong();
    connect(&tick_, &QTimer::timeout, this, &Agent::step);
    tick_.start(50);
    connect(&input_, &QSocketNotifier::activated, this, &Agent::read);
  }

 private:
  SessionModel& model() const { return shell_.model(); }

  void step() {
    SessionModel& m = model();
    if (m.phase() != SessionModel::Phase::main || m.sessions().isEmpty()) return;
    const auto& links = m.linkStates();
    if (links.isEmpty() || links.first() != LinkState::up) return;
    if (!opened_) {
      opened_ = true;
      m.openById(session_);
      return;
    }
    if (!m.selected() || m.messages().isEmpty()) return;
    tick_.stop();
    say("ready");
  }

  void read() {
    char bytes[4096];
    const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (got <= 0) {
      input_.setEnabled(false);
      return;
    }
    pending_.append(QByteArray(bytes, int(got)));
    for (qsizetype end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n')) {
      const QString line = QString::fromUtf8(pending_.left(end));
      pending_.remove(0, end + 1);
      if (line.startsWith(QStringLiteral("reply "))) reply(line.mid(6));
      if (line.startsWith(QStringLiteral("canned "))) saveCanned(line.mid(7));
    }
  }

  void reply(const QString& text) {
    auto* view = shell_.mainWindow().findChild<varnel::app::views::ConversationView*>();
    if (view == nullptr) return say("failed no conversation");
    QWidget* edit = view->composer()->edit();
    edit->setFocus();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
    end();
  }

  void saveCanned(const QString& title) {
    SessionModel& m = model();
    m.saveCanned(0, QStringLiteral("ende"), title, title, QString(), m.selectedAccountKey());
    end();
  }

  static void end() {
    std::raise(SIGTERM);
    say("sent");
  }

  varnel::app::views::Shell& shell_;
  QSocketNotifier input_;
  QTimer tick_;
  QByteArray pending_;
  qint64 session_ = 0;
  bool opened_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
  return varnel::app::program::runProgram(
      argc, argv, [](varnel::app::views::Shell& shell) { new Agent(shell, &shell); });
}
