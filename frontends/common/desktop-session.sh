# SPDX-License-Identifier: MIT
# Sourced by the desktop checks: a private home, Xvfb, a D-Bus session, the
# GTK text window, typing with xdotool and screenshots. Each check sets
# DESKTOP_CHECK_NAME and starts its framework between desktop_start and
# desktop_window.

desktop_start() {
  for tool in Xvfb xdotool import dbus-daemon; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/bootstrap.sh" >&2; exit 1; }
  done
  DESKTOP_HOME=$(mktemp -d)
  DESKTOP_PIDS=()
  trap desktop_stop EXIT
  export HOME=$DESKTOP_HOME XDG_CONFIG_HOME=$DESKTOP_HOME/config XDG_DATA_HOME=$DESKTOP_HOME/data \
    XDG_STATE_HOME=$DESKTOP_HOME/state XDG_CACHE_HOME=$DESKTOP_HOME/cache \
    XDG_RUNTIME_DIR=$DESKTOP_HOME/runtime
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  unset WAYLAND_DISPLAY
  local display=:$((90 + RANDOM % 400))
  Xvfb "$display" -screen 0 800x400x24 -nolisten tcp >"$DESKTOP_HOME/xvfb.log" 2>&1 &
  DESKTOP_PIDS+=($!)
  export DISPLAY=$display
  for _ in $(seq 100); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
  eval "$(dbus-daemon --session --fork --print-address=1 --print-pid=1 |
    { read -r address; read -r pid; echo "export DBUS_SESSION_BUS_ADDRESS=$address; DESKTOP_DBUS_PID=$pid"; })"
}

desktop_stop() {
  local pid
  for pid in "${DESKTOP_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -n "${DESKTOP_DBUS_PID:-}" ] && kill "$DESKTOP_DBUS_PID" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$DESKTOP_HOME"
}

# Starts the text window and waits until it is mapped and focused.
desktop_window() {
  local here
  here=$(dirname "${BASH_SOURCE[0]}")
  "$DESKTOP_PYTHON" "$here/textwindow.py" "$DESKTOP_CHECK_NAME" >"$DESKTOP_HOME/window.log" 2>&1 &
  DESKTOP_PIDS+=($!)
  local window=
  for _ in $(seq 100); do
    window=$(xdotool search --name "^$DESKTOP_CHECK_NAME\$" 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "the text window did not appear" >&2; cat "$DESKTOP_HOME/window.log" >&2; exit 1; }
  xdotool mousemove --window "$window" 100 30 click 1
  sleep 1
}

# Types the letters, screenshots the composition, presses space, screenshots
# the committed text: OUT/<name>-composing.png and OUT/<name>-committed.png.
desktop_type_and_capture() {
  local out=$1 letters=$2
  mkdir -p "$out"
  xdotool type --delay 80 "$letters"
  sleep 1.5
  import -window root "$out/$DESKTOP_CHECK_NAME-composing.png"
  xdotool key space
  sleep 1.5
  import -window root "$out/$DESKTOP_CHECK_NAME-committed.png"
  echo "screenshots: $out/$DESKTOP_CHECK_NAME-composing.png $out/$DESKTOP_CHECK_NAME-committed.png"
}
