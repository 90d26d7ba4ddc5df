# The unlocked throwaway keyring (gnome-keyring's Secret Service) of a private session bus, for
# the scripts that start one. Sourced, not run.

# Starts the keyring daemon on the current session bus, unlocked with the password $1, and writes
# its process id to the file $2. The daemon leaves the bus's process tree: whoever started the
# bus ends it with stop_session_keyring.
start_session_keyring() {
  local pid=
  printf %s "$1" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
  # It takes the service's name on the bus shortly after it returns: wait for that (up to 5 s),
  # or the first secret asked for would start another, locked daemon.
  for _ in $(seq 1 100); do
    pid=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus \
      /org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID \
      string:org.freedesktop.secrets 2>/dev/null | awk '{ print $2 }') || true
    if [ -n "$pid" ]; then
      echo "$pid" >"$2"
      return 0
    fi
    sleep 0.05
  done
}

# Ends the daemon whose id start_session_keyring wrote to the file $1, if it still runs, and waits
# (up to 2.5 s) until it is gone, so its folders can be removed after it.
stop_session_keyring() {
  local pid state
  [ -s "$1" ] || return 0
  pid=$(cat "$1")
  case $pid in '' | *[!0-9]*) return 0 ;; esac
  # Only while that id is still the keyring daemon (ids are reused).
  [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = gnome-keyring-d ] || return 0
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 1 50); do
    state=$(sed -n 's/^State:[[:space:]]*\(.\).*/\1/p' "/proc/$pid/status" 2>/dev/null)
    if [ -z "$state" ] || [ "$state" = Z ]; then return 0; fi
    sleep 0.05
  done
}
