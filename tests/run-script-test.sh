#!/usr/bin/env bash
# Runs one script test: tovan-view <case>.tov (or the arguments in <case>.args,
# with standard input from <case>.in), then compares standard output with
# <case>.out, standard error with <case>.err (empty when absent) and the exit
# status with <case>.status (0 when absent).
set -u
binary=$1
script=$2
base=${script%.tov}
dir=$(dirname "$script")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ -f "$base.args" ]; then
    mapfile -t args < "$base.args"  # an empty file means no arguments
else
    args=("$(basename "$script")")
fi
input=/dev/null
[ -f "$base.in" ] && input="$base.in"

(cd "$dir" && TVTEST_TMP="$work" timeout 60 "$binary" "${args[@]}" < "$input" > "$work/stdout" 2> "$work/stderr")
status=$?

expected_status=0
[ -f "$base.status" ] && expected_status=$(tr -d '[:space:]' < "$base.status")
expected_err=/dev/null
[ -f "$base.err" ] && expected_err="$base.err"

failed=0
if ! diff -u "$base.out" "$work/stdout"; then
    echo "stdout differs for $script"
    failed=1
fi
if ! diff -u "$expected_err" "$work/stderr"; then
    echo "stderr differs for $script"
    failed=1
fi
if [ "$status" != "$expected_status" ]; then
    echo "exit status $status, expected $expected_status for $script"
    failed=1
fi
exit $failed
