# Shared by the real-input tests: a private X display with a window manager,
# the app started on it, and helpers that wait for conditions (never for a
# fixed time). Source it; it defines WORK, DISPLAY, APP_PID and the helpers.
set -euo pipefail

APP=${APP:?path of qzrare}
CLI=${CLI:?path of qzrare-cli}
for tool in Xvfb openbox xdotool xprop; do
    command -v "$tool" >/dev/null || { echo "real-input test needs $tool (./qz installs it)" >&2; exit 1; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/qz-x11.XXXXXX")
PIDS=()
cleanup() {
    local pid
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [ -f "$WORK/app.log" ] && { echo "--- app output" >&2; cat "$WORK/app.log" >&2; }
    exit 1
}

# wait_for SECONDS DESCRIPTION COMMAND...: polls COMMAND until it succeeds.
# The limit only turns a hang into a failure; a passing run never sleeps it out.
wait_for() {
    local limit=$1 what=$2
    shift 2
    local deadline=$((SECONDS + limit))
    until "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$deadline" ] || fail "timed out waiting for $what"
        app_alive || fail "the app died while waiting for $what"
        sleep 0.05
    done
}

app_alive() { [ -z "${APP_PID:-}" ] || kill -0 "$APP_PID" 2>/dev/null; }

# A private home so preferences, recent files and the single-instance socket
# belong to this test alone.
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data"
export XDG_RUNTIME_DIR="$WORK/run" XDG_CACHE_HOME="$WORK/cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/com.cellvane.desktop" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$XDG_CACHE_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
printf '[General]\ncellvane.tips.seen=1\n' >"$XDG_CONFIG_HOME/com.cellvane.desktop/view.ini"

# Xvfb picks a free display itself and writes its number to fd 3.
exec 3>"$WORK/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
PIDS+=($!)
exec 3>&-
wait_for 30 "the X server" test -s "$WORK/display"
export DISPLAY=":$(head -n1 "$WORK/display")"
openbox >"$WORK/openbox.log" 2>&1 &
PIDS+=($!)
wait_for 30 "the window manager" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'

# start_app FILE: starts QZ Rare on FILE and waits until its window shows FILE.
start_app() {
    local name
    name=$(basename "$1")
    QT_QPA_PLATFORM=xcb "$APP" "$1" >"$WORK/app.log" 2>&1 &
    APP_PID=$!
    PIDS+=("$APP_PID")
    wait_for 60 "the window of $name" xdotool search --onlyvisible --name "^${name//./\\.} - QZ Rare"
    WINDOW=$(xdotool search --onlyvisible --name "^${name//./\\.} - QZ Rare" | head -n1)
    xdotool windowactivate --sync "$WINDOW"
}

# keys KEY...: real key presses through the X server, one after another.
keys() { xdotool key --clearmodifiers --delay 30 "$@"; app_alive || fail "the app died after keys: $*"; }
# type_text TEXT: typed character by character, Shift pressed for capitals.
type_text() { xdotool type --delay 30 "$1"; app_alive || fail "the app died typing: $1"; }

# cell_is FILE REF KIND VALUE [SHEET]: the saved FILE holds that value at REF
# (of SHEET, else of the active sheet).
cell_is() { "$CLI" cells "$1" ${5:+"$5"} | awk -F'\t' -v r="$2" -v k="$3" -v v="$4" '$1 == r && $2 == k && $3 == v { ok = 1 } END { exit !ok }'; }
