// The program exactly as main() runs it, driven like an agent's day: signs in to the servers
// named in VARNEL_MEMORY_SERVERS (space-separated base URLs, agent "anna"), shows every account
// ("Alle Konten") with the list type "all", waits for VARNEL_MEMORY_SESSIONS rows, opens session
// VARNEL_MEMORY_OPEN of the first server and waits for VARNEL_MEMORY_MESSAGES messages, both
// lists visible in the window. Reports on stdout: "listed <ms> <rows> <heap> <heap>" (list type
// chosen to every row in the model), "shown" and, some seconds later, "settled <heap in use>
// <heap free>"; "failed <why>" ends it early.
#include <malloc.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "model/session_model.h"
#include "program/program_main.h"
#include "views/shell/main_window.h"
#include "views/shell/shell.h"

namespace {

using varnel::app::model::SessionModel;

constexpr int kSettleMs = 3000;

size_t heapInUse() {
  const struct mallinfo2 heap = mallinfo2();
  return heap.uordblks + heap.hblkhd;
}

void say(const char* line) {
  std::printf("%s\n", line);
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
          heapSignedIn_ = heapInUse();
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
        std::printf("listed %lld %lld %zu %zu\n", static_cast<long long>(listTimer_.elapsed()),
                    static_cast<long long>(model_.sessions().size()), heapSignedIn_, heapInUse());
        std::fflush(stdout);
        const QString first = servers_.first();
        for (const auto& row : model_.sessions()) {
          if (row.session.id == openId_ && row.accountKey.startsWith(first + u'#')) {
            model_.open(row.accountKey, row.session);
            stage_ = Stage::conversation;
            return;
          }
        }
        return fail("the session to open is not listed");
      }
      case Stage::conversation:
        if (model_.messages().size() < messages_) return;
        if (!showsList(sessions_) || !showsList(messages_)) return;
        stage_ = Stage::shown;
        // A few frames for the views to lay out and paint.
        QTimer::singleShot(500, this, [] { say("shown"); });
        QTimer::singleShot(500 + kSettleMs, this, [] {
          const struct mallinfo2 heap = mallinfo2();
          std::printf("settled %zu %zu\n", heap.uordblks + heap.hblkhd, heap.fordblks);
          std::fflush(stdout);
        });
        return;
      case Stage::shown:
        return;
    }
  }

  void fail(const char* why) {
    std::printf("failed %s\n", why);
    std::fflush(stdout);
    tick_.stop();
  }

  enum class Stage { signIn, list, conversation, shown };
  SessionModel& model_;
  QWidget& window_;
  QStringList servers_;
  qint64 openId_ = 0;
  int sessions_ = 0;
  int messages_ = 0;
  qsizetype next_ = 0;
  Stage stage_ = Stage::signIn;
  QTimer tick_;
  QElapsedTimer listTimer_;
  size_t heapSignedIn_ = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
  return varnel::app::program::runProgram(argc, argv, [](varnel::app::views::Shell& shell) {
    new Agent(shell.model(), shell.mainWindow(), &shell);
  });
}
