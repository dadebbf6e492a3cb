#!/usr/bin/env bash
# Runs <case>.tov with the event script <case>.ev and compares what it
# prints with <case>.out. Mode `display`: it must run on the display back end
# (the display opened, per its trace line). Mode `fallback`: DISPLAY names a
# display that does not exist; it must run off-screen, say nothing on
# standard error and exit 0.
set -u
binary=$1
base=$2
mode=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$(dirname "$base")" || exit 1
name=$(basename "$base")

if [ "$mode" = display ]; then
    env TV2_VIEW_DEBUG=1 TV2_VIEW_EVENTS="$name.ev" timeout 60 "$binary" "$name.tov" > "$work/all" 2> "$work/err"
    status=$?
    if ! grep -q '^\[fltk\] display open' "$work/err"; then
        echo "the display back end did not open the display:"
        cat "$work/err"
        exit 1
    fi
    grep -v '^\[' "$work/all" > "$work/stdout"
else
    env DISPLAY=:99999 TV2_VIEW_EVENTS="$name.ev" timeout 60 "$binary" "$name.tov" > "$work/stdout" 2> "$work/err"
    status=$?
    if [ -s "$work/err" ]; then
        echo "standard error is not empty:"
        cat "$work/err"
        exit 1
    fi
fi
[ "$status" = 0 ] || { echo "exit status $status"; exit 1; }
diff -u "$name.out" "$work/stdout"
