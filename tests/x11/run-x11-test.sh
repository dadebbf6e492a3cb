#!/usr/bin/env bash
# Runs <case>.tov with the event script <case>.ev, in a copy of the case's
# files, and compares what it prints with <case>.out.
#   display   it must run on the display back end (the display opened, per
#             its trace line); every line of <case>.trace, when there is
#             one, must be among the trace lines it writes to standard error.
#   both      as display, then again off-screen: both print <case>.out.
#   snap      as both, and the event script writes shot.png: the region
#             given by the last four arguments (x y w h) must be the same,
#             pixel for pixel, in the two shots.
#   fallback  DISPLAY names a display that does not exist; it must run
#             off-screen, say nothing on standard error and exit 0.
set -u
binary=$1
base=$2
mode=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$(dirname "$base")" || exit 1
name=$(basename "$base")

# run_case WHERE ENV...: runs the case in $work/WHERE; its output is in
# $work/WHERE.out (trace lines removed) and $work/WHERE.err.
run_case() {
    local where=$1
    shift
    mkdir "$work/$where"
    cp "$name.tov" "$name.ev" "$work/$where/"
    (cd "$work/$where" && env "$@" TV2_VIEW_EVENTS="$name.ev" timeout 60 "$binary" "$name.tov") \
        > "$work/$where.all" 2> "$work/$where.err"
    local status=$?
    grep -v '^\[' "$work/$where.all" > "$work/$where.out"
    [ "$status" = 0 ] || { echo "$where run: exit status $status"; cat "$work/$where.err"; exit 1; }
}

if [ "$mode" = fallback ]; then
    run_case fallback DISPLAY=:99999
    if [ -s "$work/fallback.err" ]; then
        echo "standard error is not empty:"
        cat "$work/fallback.err"
        exit 1
    fi
    diff -u "$name.out" "$work/fallback.out"
    exit $?
fi

run_case display TV2_VIEW_DEBUG=1
grep -q '^\[fltk\] display open' "$work/display.err" || { echo "the display was not opened:"; cat "$work/display.err"; exit 1; }
diff -u "$name.out" "$work/display.out" || exit 1
if [ -f "$name.trace" ]; then
    while IFS= read -r line; do
        grep -qxF -- "$line" "$work/display.err" || { echo "missing trace line: $line"; cat "$work/display.err"; exit 1; }
    done < "$name.trace"
fi
[ "$mode" = display ] && exit 0

run_case offscreen -u DISPLAY
diff -u "$name.out" "$work/offscreen.out" || exit 1
[ "$mode" = snap ] || exit 0
python3 "$(dirname "$0")/compare-region.py" "$work/display/shot.png" "$work/offscreen/shot.png" "$4" "$5" "$6" "$7"
