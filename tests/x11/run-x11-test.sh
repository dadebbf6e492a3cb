#!/usr/bin/env bash
# Runs <case>.tov with the event script <case>.ev and compares what it
# prints with <case>.out. Mode `display`: it must run on the display back end
# (the display opened, per its trace line). Mode `fallback`: DISPLAY names a
# display that does not exist; it must run off-screen, say nothing on
# standard error and exit 0. Mode `snap`: the event script writes shot.png;
# the program runs on the display, then off-screen, each in a copy of its
# files, and the region given by the last four arguments (x y w h) must be
# the same, pixel for pixel, in the two shots.
set -u
binary=$1
base=$2
mode=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$(dirname "$base")" || exit 1
name=$(basename "$base")

if [ "$mode" = snap ]; then
    for where in display offscreen; do
        mkdir "$work/$where"
        cp "$name.tov" "$name.ev" "$work/$where/"
    done
    (cd "$work/display" && env TV2_VIEW_DEBUG=1 TV2_VIEW_EVENTS="$name.ev" timeout 60 "$binary" "$name.tov") \
        > "$work/display.all" 2> "$work/display.err" || { echo "display run failed"; cat "$work/display.err"; exit 1; }
    grep -q '^\[fltk\] display open' "$work/display.err" || { echo "the display was not opened:"; cat "$work/display.err"; exit 1; }
    (cd "$work/offscreen" && env -u DISPLAY TV2_VIEW_EVENTS="$name.ev" timeout 60 "$binary" "$name.tov") \
        > "$work/offscreen.out" 2> "$work/offscreen.err" || { echo "off-screen run failed"; cat "$work/offscreen.err"; exit 1; }
    grep -v '^\[' "$work/display.all" > "$work/display.out"
    diff -u "$name.out" "$work/display.out" || exit 1
    diff -u "$name.out" "$work/offscreen.out" || exit 1
    python3 "$(dirname "$0")/compare-region.py" "$work/display/shot.png" "$work/offscreen/shot.png" "$4" "$5" "$6" "$7"
    exit $?
fi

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
