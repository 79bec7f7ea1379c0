# qzrare --memory-after-first-paint: opens the file (or a new workbook),
# prints its resident memory once the grid has drawn it and leaves with 0;
# a file it cannot open leaves with 1 and the reason, never a hang.
set -euo pipefail
APP=${1:?path of qzrare}
CLI=${2:?path of qzrare-cli}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/qz-first-paint.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export QT_QPA_PLATFORM=offscreen
# A private home: no preferences, recent files or running instance of the user's.
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/config" XDG_DATA_HOME="$WORK/home/data" XDG_RUNTIME_DIR="$WORK/home"
mkdir -p "$HOME" && chmod 700 "$HOME"
fail() { echo "FAIL: $*" >&2; exit 1; }

# expect_figures ARGS...: exit status 0 and both figures, in kB, the peak not below the present size.
expect_figures() {
    timeout 120 "$APP" --memory-after-first-paint "$@" >"$WORK/out" 2>"$WORK/err" || fail "exit status $? for $*: $(cat "$WORK/err")"
    local rss hwm
    rss=$(sed -n 's/^VmRSS: \([0-9][0-9]*\) kB$/\1/p' "$WORK/out")
    hwm=$(sed -n 's/^VmHWM: \([0-9][0-9]*\) kB$/\1/p' "$WORK/out")
    [ -n "$rss" ] && [ -n "$hwm" ] || fail "no figures for $*: $(cat "$WORK/out")"
    [ "$rss" -gt 0 ] && [ "$hwm" -ge "$rss" ] || fail "figures out of order for $*: $(cat "$WORK/out")"
}
"$CLI" template placement "$WORK/placement.xlsx"
expect_figures "$WORK/placement.xlsx"
expect_figures

# expect_failure MESSAGE ARGS...: exit status 1 and MESSAGE on standard error.
expect_failure() {
    local message=$1
    shift
    local rc=0
    timeout 120 "$APP" --memory-after-first-paint "$@" >"$WORK/out" 2>"$WORK/err" || rc=$?
    [ "$rc" -eq 1 ] || fail "exit status $rc for $*"
    grep -q "$message" "$WORK/err" || fail "no \"$message\" in: $(cat "$WORK/err")"
    [ ! -s "$WORK/out" ] || fail "figures printed for a failed open: $(cat "$WORK/out")"
}
expect_failure 'Could not read' "$WORK/missing.xlsx"
printf 'not a package' >"$WORK/junk.xlsx"
expect_failure 'qzrare: ' "$WORK/junk.xlsx"

"$APP" --help | grep -q -- '--memory-after-first-paint' || fail "--help does not name the option"
echo "memory-after-first-paint: ok"
