// The program exactly as main() runs it, driven like an agent's day: signs in to the servers
// named in VARNEL_MEMORY_SERVERS (space-separated base URLs, agent "anna"), shows every account
// ("Alle Konten") with the list type "all" and waits for VARNEL_MEMORY_SESSIONS rows in the
// window; once that has settled it reports "listed" and waits for a line on stdin; then it opens
// session VARNEL_MEMORY_OPEN of the first server, waits for VARNEL_MEMORY_MESSAGES messages in
// the window, and reports "chat" once settled. Lines on stdout:
//   "loaded <ms> <rows>"            list type chosen to every row in the model
//   "listed <heap in use> <free>"   settled with the list shown (malloc's figures, bytes)
//   "chat <heap in use> <free>"     settled with the conversation shown as well
//   "failed <why>"                  ends it early
#include <malloc.h>
#include <unistd.h>
#include <valgrind/valgrind.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "model/session_model.h"
#include "program/program_main.h"
#include "views/shell/main_window.h"
#include "views/shell/shell.h"

namespace {

using varnel::app::model::SessionModel;

constexpr int kShowMs = 500;
constexpr int kSettleMs = 3000;

// "<what> <heap in use> <free in the arenas>"; under massif, also a detailed snapshot into
// massif.<what>.<pid>.
void sayHeap(const char* what) {
  if (RUNNING_ON_VALGRIND) {
    VALGRIND_MONITOR_COMMAND(
        QStringLiteral("detailed_snapshot massif.%1.%2").arg(what).arg(getpid()).toUtf8().data());
  }
  const struct mallinfo2 heap = mallinfo2();
  std::printf("%s %zu %zu\n", what, heap.uordblks + heap.hblkhd, heap.fordblks);
  std::fflush(stdout);
}

// The agent's steps, advanced by a short timer so that each one starts from a quiet model.
class Agent final : public QObject {
 public:
  Agent(SessionModel& model, QWidget& window, QObject* parent)
      : QObject(parent), model_(model), window_(window) {
    servers_ = qEnvironmentVariable("VARNEL_MEMORY_SERVERS").split(u' ', Qt::SkipEmptyParts);
    openId_ = qEnvironmentVariable("VARNEL_MEMORY_OPEN").toLongLong();
    sessions_ = qEnvironmentVariableIntValue("VARNEL_MEMORY_SESSIONS");
    messages_ = qEnvironmentVariableIntValue("VARNEL_MEMORY_MESSAGES");
    connect(&tick_, &QTimer::timeout, this, &Agent::step);
    tick_.start(20);
    // The driver's line: the list has been measured, go on to the conversation.
    connect(&input_, &QSocketNotifier::activated, this, [this] {
      char buffer[64];
      if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) input_.setEnabled(false);
      if (stage_ == Stage::listMeasured) openConversation();
    });
  }

 private:
  bool quiet() const { return !model_.busy() && !model_.addingAccount(); }

  // Whether the window shows a list of at least `rows` rows.
  bool showsList(int rows) const {
    const auto views = window_.findChildren<QAbstractItemView*>();
    return std::any_of(views.begin(), views.end(), [rows](const QAbstractItemView* view) {
      return view->isVisible() && view->model() != nullptr && view->model()->rowCount() >= rows;
    });
  }

  void step() {
    if (servers_.isEmpty()) return fail("VARNEL_MEMORY_SERVERS is empty");
    if (model_.errorMessage()) return fail(model_.errorMessage()->toUtf8().constData());
    switch (stage_) {
      case Stage::signIn: {
        const qsizetype signedIn = model_.clientKeys().size();
        if (!quiet()) return;
        if (signedIn == servers_.size()) {
          if (model_.phase() != SessionModel::Phase::main) return;
          model_.setDisplay(std::nullopt);
          model_.selectTab(QStringLiteral("all"));
          listTimer_.start();
          stage_ = Stage::list;
          return;
        }
        if (signedIn < next_) return;  // the previous sign-in still settles
        if (model_.phase() == SessionModel::Phase::main) model_.beginAddAccount();
        model_.loginPassword(servers_.at(next_++), QStringLiteral("anna"),
                             QStringLiteral("passwort1"));
        return;
      }
      case Stage::list: {
        if (model_.sessionsLoading() || model_.sessions().size() < sessions_) return;
        if (!showsList(sessions_)) return;
        std::printf("loaded %lld %lld\n", static_cast<long long>(listTimer_.elapsed()),
                    static_cast<long long>(model_.sessions().size()));
        std::fflush(stdout);
        stage_ = Stage::listShown;
        settleThen([this] {
          sayHeap("listed");
          stage_ = Stage::listMeasured;
        });
        return;
      }
      case Stage::conversation:
        if (model_.messages().size() < messages_) return;
        if (!showsList(sessions_) || !showsList(messages_)) return;
        stage_ = Stage::chatShown;
        settleThen([] { sayHeap("chat"); });
        return;
      case Stage::listShown:
      case Stage::listMeasured:
      case Stage::chatShown:
        return;
    }
  }

  void openConversation() {
    const QString first = servers_.first();
    for (const auto& row : model_.sessions()) {
      if (row.session.id == openId_ && row.accountKey.startsWith(first + u'#')) {
        model_.open(row.accountKey, row.session);
        stage_ = Stage::conversation;
        return;
      }
    }
    fail("the session to open is not listed");
  }

  // A few frames for the views to lay out and paint, then some seconds of quiet.
  void settleThen(std::function<void()> then) {
    QTimer::singleShot(kShowMs + kSettleMs, this, std::move(then));
  }

  void fail(const char* why) {
    std::printf("failed %s\n", why);
    std::fflush(stdout);
    tick_.stop();
  }

  enum class Stage { signIn, list, listShown, listMeasured, conversation, chatShown };
  SessionModel& model_;
  QWidget& window_;
  QStringList servers_;
  qint64 openId_ = 0;
  int sessions_ = 0;
  int messages_ = 0;
  qsizetype next_ = 0;
  Stage stage_ = Stage::signIn;
  QTimer tick_;
  QSocketNotifier input_{STDIN_FILENO, QSocketNotifier::Read};
  QElapsedTimer listTimer_;
};

}  // namespace

int main(int argc, char* argv[]) {
  return varnel::app::program::runProgram(argc, argv, [](varnel::app::views::Shell& shell) {
    new Agent(shell.model(), shell.mainWindow(), &shell);
  });
}
