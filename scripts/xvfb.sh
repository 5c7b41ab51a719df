# Sourced: starts a private Xvfb when there is no display and exports DISPLAY.
# The caller stops it with stop_private_xvfb (by pid, never by name).
private_xvfb_pid=""
start_private_xvfb() {
  [ -n "${DISPLAY:-}" ] && return 0
  command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; return 1; }
  local fifo n
  fifo=$(mktemp -u); mkfifo "$fifo"
  # -displayfd lets Xvfb pick a free display and say which once it accepts clients.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
  private_xvfb_pid=$!
  read -r -t 20 n <"$fifo" || n=""
  rm -f "$fifo"
  [ -n "$n" ] || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$n"
}
stop_private_xvfb() {
  [ -n "$private_xvfb_pid" ] && kill "$private_xvfb_pid" 2>/dev/null && wait "$private_xvfb_pid" 2>/dev/null
  private_xvfb_pid=""
}
