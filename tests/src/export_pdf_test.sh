# qzrare --export-pdf as a script runs it: no window, no display, exit
# status 0 with a PDF holding the sheet's text, 1 with a clear message.
set -euo pipefail
APP=${1:?path of qzrare}
CLI=${2:?path of qzrare-cli}
for tool in pdfinfo pdftotext; do
    command -v "$tool" >/dev/null || { echo "needs $tool (poppler-utils; ./qz installs it)" >&2; exit 1; }
done
WORK=$(mktemp -d "${TMPDIR:-/tmp}/qz-export.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export QT_QPA_PLATFORM=offscreen
fail() { echo "FAIL: $*" >&2; exit 1; }

"$CLI" template placement "$WORK/placement.xlsx"
"$APP" --export-pdf "$WORK/placement.xlsx" "$WORK/out.pdf" --sheet Placements 2>"$WORK/err" || fail "export: $(cat "$WORK/err")"
pdfinfo "$WORK/out.pdf" | grep -Eq 'Page size:\s+612 x 792' || fail "not letter: $(pdfinfo "$WORK/out.pdf")"
pdftotext "$WORK/out.pdf" - | grep -q 'Alex Rivera' || fail "cell text missing"

# expect_failure MESSAGE ARGS...: exit status 1 and MESSAGE on standard error.
expect_failure() {
    local message=$1
    shift
    local rc=0
    "$APP" --export-pdf "$@" 2>"$WORK/err" || rc=$?
    [ "$rc" -eq 1 ] || fail "exit status $rc for $*"
    grep -q "$message" "$WORK/err" || fail "no \"$message\" in: $(cat "$WORK/err")"
}
expect_failure 'Could not read' "$WORK/missing.xlsx" "$WORK/a.pdf"
expect_failure 'Could not write' "$WORK/placement.xlsx" "$WORK/no/such/dir/b.pdf"
expect_failure 'no sheet named "Nope"' "$WORK/placement.xlsx" "$WORK/c.pdf" --sheet Nope
expect_failure 'Usage: qzrare --export-pdf' "$WORK/placement.xlsx"
[ ! -e "$WORK/a.pdf" ] && [ ! -e "$WORK/c.pdf" ] || fail "a failed export left a file"
echo "export-pdf: ok"
