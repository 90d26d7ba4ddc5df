// Start at login (an XDG autostart entry) and the start-minimised option.
#pragma once

#include <QSettings>
#include <QString>
#include <functional>

namespace varnel::app::platform {

// The entry is $XDG_CONFIG_HOME/autostart/de.varnel.support.desktop and starts this program with
// "--autostart". It counts as enabled while it exists, its Exec names this program, and the
// desktop has not switched it off (Hidden=true or X-GNOME-Autostart-enabled=false); an entry of
// ours that is switched off is blocked by the user. Every read looks at the file and the settings
// afresh (small local files). Main thread.
class LoginItem {
 public:
  using LogSink = std::function<void(const QString& line)>;

  static constexpr char kEntryName[] = "de.varnel.support.desktop";
  static constexpr char kAutostartArgument[] = "--autostart";
  static constexpr char kStartMinimizedKey[] = "support.startMinimized";

  // `program`: this program's absolute path; `launchedAtLogin`: it was started with
  // "--autostart". Log lines go to `log` (the system log when empty).
  LoginItem(QString autostartDirectory, QString program, QSettings& settings, bool launchedAtLogin,
            LogSink log = {});

  // $XDG_CONFIG_HOME/autostart (~/.config/autostart when unset).
  static QString defaultAutostartDirectory();

  QString entryPath() const;
  bool isEnabled() const;
  bool isBlockedByUser() const;
  bool startsMinimized() const;
  void setStartsMinimized(bool on);
  // The option is on, the entry is enabled and this run was started at login.
  bool shouldStartMinimized() const;
  // Writes the entry (atomically) or removes it. Switching on while enabled changes nothing.
  // A failure gives false and one log line.
  bool set(bool on);

 private:
  enum class State { absent, enabled, blocked, foreign };
  State state() const;
  QString entryText() const;

  QString directory_;
  QString program_;
  QSettings& settings_;
  bool launchedAtLogin_;
  LogSink log_;
};

}  // namespace varnel::app::platform
