#!/usr/bin/env bash
# Switching sheets with real keys: Ctrl+Page Down and Ctrl+Page Up walk the
# sheet tabs, and typing then lands on the sheet shown.
APP=$1 CLI=$2
. "$(dirname "$0")/session.sh"

# A package with four sheets, each holding "Hello 1" in A1.
cp "$(dirname "$0")/../../../shared/corpus/xlsxwriter/optimize11.xlsx" "$WORK/sheets.xlsx" || fail "the corpus is missing"
# The corpus is read-only and cp keeps that; a save refuses read-only files.
chmod u+w "$WORK/sheets.xlsx"
start_app "$WORK/sheets.xlsx"

# Sheet1 → Sheet2 → Sheet3 → back to Sheet2; A1 is active on each.
keys ctrl+Next ctrl+Next ctrl+Prior
type_text "Second"
keys Return ctrl+s

wait_for 60 "the saved typing" cell_is "$WORK/sheets.xlsx" A1 text "Second" Sheet2
cell_is "$WORK/sheets.xlsx" A1 text "Hello 1" Sheet1 || fail "Sheet1 changed: $("$CLI" cells "$WORK/sheets.xlsx" Sheet1)"
cell_is "$WORK/sheets.xlsx" A1 text "Hello 1" Sheet3 || fail "Sheet3 changed"
echo "sheet switching through real keys: ok"
