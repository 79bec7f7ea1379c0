#!/usr/bin/env bash
# Typing into cells with real keys: capitals (Shift), formulas, F2, Ctrl+S
# while a cell is still being edited. Each step must leave the app running
# and the saved file must hold what was typed.
APP=$1 CLI=$2
. "$(dirname "$0")/session.sh"

printf 'Name,Fee\nAda,1\nBo,2\nCy,3\nDee,4\n' >"$WORK/fees.csv"
"$CLI" save "$WORK/fees.csv" "$WORK/book.xlsx" >/dev/null
start_app "$WORK/book.xlsx"

# A1 is active after opening; A7 is two rows under the table.
keys ctrl+Home Down Down Down Down Down Down
type_text "Jane Doe"
keys Return
keys Right
type_text "=SUM(B2:B5)"
keys Return
# Lone modifiers and F2 while a cell is being edited.
type_text "7"
keys Shift_L Control_L Alt_L F2 Shift_R
type_text "5"
keys Return
# Ctrl+S with the edit still open commits it and saves.
keys Right Up Up
type_text "Pending"
keys ctrl+s

wait_for 60 "the saved typing" cell_is "$WORK/book.xlsx" A7 text "Jane Doe"
cell_is "$WORK/book.xlsx" B8 number 10 || fail "B8 should be =SUM(B2:B5) = 10: $("$CLI" cells "$WORK/book.xlsx")"
cell_is "$WORK/book.xlsx" B9 number 75 || fail "B9 should be 75 (typed around the modifiers)"
cell_is "$WORK/book.xlsx" C8 text "Pending" || fail "the open edit was not saved by Ctrl+S"
echo "typing through real keys: ok"
