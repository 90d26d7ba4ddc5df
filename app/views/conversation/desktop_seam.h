// Opening a local file with its application and showing it in the file manager.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>

namespace varnel::app::views {

// The desktop the conversation hands received files to. Main thread.
class Desktop {
 public:
  virtual ~Desktop() = default;
  // Opens the file with its default application; false when none could be started.
  virtual bool openFile(const QUrl& file) = 0;
  // Shows the file selected in the file manager (org.freedesktop.FileManager1.ShowItems);
  // without a file manager service, opens the file's folder. `failed` runs (on the main
  // thread, at most once) when neither could be done.
  virtual void showInFolder(const QUrl& file, std::function<void()> failed) = 0;
};

// The real desktop: QDesktopServices and the session bus. `opener` opens a URL (QDesktopServices
// when none is given); the folder fallback uses it too. Never waits on the bus.
class SystemDesktop final : public Desktop {
 public:
  using Opener = std::function<bool(const QUrl&)>;
  explicit SystemDesktop(Opener opener = {});
  bool openFile(const QUrl& file) override;
  void showInFolder(const QUrl& file, std::function<void()> failed) override;

 private:
  Opener opener_;
};

// The process's desktop (a SystemDesktop unless replaced). Main thread.
Desktop& desktop();
// Replaces it (tests); nullptr restores the system one. The caller keeps ownership.
void setDesktop(Desktop* replacement);

// Hands a fetched attachment to the desktop: runnable files (see revealInsteadOfOpen) and files
// no application opens are shown in the file manager; `revealOnly` always shows. When the file
// could be neither opened nor shown, `failed` gets the text to show the user. Called on the
// main thread; the content check runs on the global pool and the desktop is reached back on the
// main thread. Captures nothing of a view, so it may finish after the view is gone.
void handOver(const QUrl& file, bool revealOnly, std::function<void(const QString&)> failed);

// The user's text for a file that could not be shown in the file manager (`onlyShown`: opening
// it was not tried), or neither opened nor shown. Pure.
QString handOverFailedText(const QUrl& file, bool onlyShown);

}  // namespace varnel::app::views
