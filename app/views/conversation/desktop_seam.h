// Opening a local file with its application and showing it in the file manager.
#pragma once

#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>

namespace varnel::app::views {

// The desktop the conversation hands received files to. Main thread.
class Desktop {
 public:
  virtual ~Desktop() = default;
  // Opens the file with its default application. `failed` runs (on the main thread, at most
  // once) when no application opened it.
  virtual void openFile(const QUrl& file, std::function<void()> failed) = 0;
  // Shows the file selected in the file manager (org.freedesktop.FileManager1.ShowItems);
  // without a file manager service, opens the file's folder. `failed` runs (on the main thread,
  // at most once) when neither could be done.
  virtual void showInFolder(const QUrl& file, std::function<void()> failed) = 0;
};

// The real desktop: the desktop's opener program (xdg-open) and the session bus. Never waits on
// either.
class SystemDesktop final : public Desktop {
 public:
  // An opener that fails within `launchWindow` opened nothing. One still running by then has
  // started an application (some openers wait for it to end), so its end says nothing.
  explicit SystemDesktop(QString opener = QStringLiteral("xdg-open"),
                         std::chrono::milliseconds launchWindow = std::chrono::seconds(10));
  void openFile(const QUrl& file, std::function<void()> failed) override;
  void showInFolder(const QUrl& file, std::function<void()> failed) override;

 private:
  QString opener_;
  std::chrono::milliseconds launchWindow_;
};

// The process's desktop (a SystemDesktop unless replaced). Main thread.
Desktop& desktop();
// Replaces it (tests); nullptr restores the system one. The caller keeps ownership.
void setDesktop(Desktop* replacement);

// The context menu's and the error toast's offer.
QString revealText();

// How a hand-over failed: the user's text and, when opening failed, the offer to show the file
// in the file manager instead (empty otherwise).
using HandOverFailed = std::function<void(const QString& text, std::function<void()> reveal)>;

// Hands a fetched attachment to the desktop: runnable files (see revealInsteadOfOpen) are shown
// in the file manager, anything else is opened; `revealOnly` always shows. A failure reaches
// `failed` (see HandOverFailed); the offered reveal reports its own failure there too. Called on
// the main thread; the content check runs on the global pool and the desktop is reached back on
// the main thread. Captures nothing of a view, so it may finish after the view is gone.
void handOver(const QUrl& file, bool revealOnly, HandOverFailed failed);

// The user's texts for a file that no application opened, and for one that could not be shown
// in the file manager. Pure.
QString noApplicationText(const QUrl& file);
QString notShownText(const QUrl& file);

}  // namespace varnel::app::views
