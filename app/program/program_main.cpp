#include "program/program_main.h"

#include <malloc.h>

#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QStyleFactory>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <thread>

#include "bindings/fatal.h"
#include "platform/login_item.h"
#include "platform/prefetched_keychain.h"
#include "platform/secret_service_keychain.h"
#include "platform/system_log.h"
#include "program/after_first_paint.h"
#include "program/fatal_message.h"
#include "program/program_environment.h"
#include "program/qt_texts.h"
#include "program/quit_signals.h"
#include "program/single_instance.h"
#include "views/common/symbols.h"
#include "views/shell/shell.h"

namespace varnel::app::program {

namespace {

// How long a quit waits for the agent's writes, and for everything else.
constexpr std::chrono::milliseconds kWriteGrace{5000};
constexpr std::chrono::milliseconds kQuitGrace{1500};
// How long work left until the first window has painted waits when no window paints (a
// minimised start).
constexpr std::chrono::milliseconds kFirstPaintBound{1000};

}  // namespace

int runProgram(int argc, char* argv[], const std::function<void(views::Shell&)>& beforeStart) {
#ifdef __GLIBC__
  // Blocks from 128 KiB up (reply bodies, byte buffers, the arrays of long lists) come from their
  // own mappings and go back to the system when freed. glibc would otherwise raise this limit
  // after the first such block is freed and carve later ones from the call pool's arenas, which
  // keep the freed space resident: tens of MB after a few list loads of thousands of sessions.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  // The call pool's threads would each get an arena of their own (up to eight per core), each
  // keeping the free space of the loads it served, which glibc gives back only in part. With
  // two arenas for all threads, the free space the core gives back after large loads is given
  // back in full. The pool's threads spend their time waiting for servers and take most small
  // blocks from their per-thread cache without a lock, so sharing arenas costs them next to
  // nothing.
  mallopt(M_ARENA_MAX, 2);
#endif
  // While the application and its first window are set up, a thread of its own reads the active
  // account's token from the credential store (its name needs no core); the other accounts'
  // tokens once the first window has painted. Nothing loads the core before then: the dynamic
  // loader loads one library at a time, and the window's own libraries and plugins would wait
  // for the core's.
  std::promise<void> painted;
  platform::PrefetchedKeychain credentials(std::make_shared<platform::SecretServiceKeychain>());
  const QString settingsFile = settingsPath();
  credentials.prefetch({[settingsFile] { return activeTokenName(settingsFile); },
                        [settingsFile, firstPaint = painted.get_future().share()] {
                          firstPaint.get();  // throws when the program ends before it
                          return tokenNamesToPrefetch(settingsFile);
                        }});
  QApplication app(argc, argv);
  useGermanQtTexts(app, [](const QString& line) { platform::writeSystemLog(line); });
  // A quit request is taken from here on: it ends the event loop once that runs, and closes the
  // box of a fatal error.
  QuitSignals quitSignals;
  QObject::connect(&quitSignals, &QuitSignals::quitRequested, &app, &QApplication::quit);
  // A core that cannot be loaded or does not match, and any other fatal error, also reaches the
  // agent in a box before the program ends; on a platform without a screen there is no one to
  // close it, and the end is not held up.
  std::optional<bindings::FatalPresentation> fatalPresentation;
  if (fatalMessageCanBeSeen(QApplication::platformName())) {
    fatalPresentation.emplace(
        [&quitSignals](const QString& text) { showFatalMessage(text, &quitSignals); });
  }
  // The font database (every installed font, read through fontconfig) is read on a thread of its
  // own meanwhile: the first text the window lays out would otherwise wait for it. Joined before
  // the application goes.
  const std::jthread fonts([] {
    try {
      QFontDatabase::families();
    } catch (...) {
      // The window reads it itself then.
    }
  });
  // The session bus connects (a few round trips to the bus) while the style and the icon are set.
  std::future<QDBusConnection> bus =
      std::async(std::launch::async, [] { return QDBusConnection::sessionBus(); });
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setApplicationName(QStringLiteral("VARNEL Support"));
  QApplication::setDesktopFileName(QStringLiteral("de.varnel.support"));
  QApplication::setWindowIcon(views::appIcon());

  // A second start brings the first copy to the front and ends: two copies would overwrite each
  // other's account store.
  SingleInstance instance(bus.get());
  if (!instance.claim()) return instance.activateFirst() ? 0 : 1;

  ProgramEnvironment environment(settingsFile, &credentials);
  // The reachability monitor loads its backend (a plugin and GIO's modules) once the first
  // window has painted; the model counts as online until its first report, as before.
  environment.network().hold();
  views::ShellOptions options;
  options.credentials = &credentials;
  options.coreAfterFirstPaint = true;
  options.program = QCoreApplication::applicationFilePath();
  options.launchedAtLogin = QCoreApplication::arguments().contains(
      QLatin1String(platform::LoginItem::kAutostartArgument));
  views::Shell shell(environment.env(), options);
  QObject::connect(&shell, &views::Shell::quitRequested, &app, &QApplication::quit,
                   Qt::QueuedConnection);
  QObject::connect(&app, &QApplication::aboutToQuit, &shell, &views::Shell::shutdown);
  QObject::connect(&instance, &SingleInstance::activateRequested, &shell, &views::Shell::raise);
  const AfterFirstPaint afterFirstPaint(
      [&] {
        shell.firstWindowPainted();
        painted.set_value();
        environment.network().release();
      },
      kFirstPaintBound);
  if (beforeStart) beforeStart(shell);
  shell.start();
  const int code = QApplication::exec();

  // The agent's writes already under way (a reply sent just before quitting) get a few seconds
  // to reach their server. A read waiting for a server that does not answer would hold the quit
  // for up to a minute per attempt, and nothing needs its answer any more: reads get the short
  // grace from the start of the quit, whatever the writes took. Everything the program keeps
  // is written by now (account store, credentials, settings once synced), so it ends without
  // waiting further.
  QElapsedTimer quitting;
  quitting.start();
  const bool written = environment.waitForWrites(kWriteGrace);
  const std::chrono::milliseconds readsLeft = std::max(
      std::chrono::milliseconds(0), kQuitGrace - std::chrono::milliseconds(quitting.elapsed()));
  if (!written || !environment.waitForCalls(readsLeft)) {
    environment.settings().sync();
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}

}  // namespace varnel::app::program
