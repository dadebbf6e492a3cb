#!/usr/bin/env bash
# Runs one script test: tovan-view <case>.tov (or the arguments in <case>.args,
# with standard input from <case>.in and the NAME=value lines of <case>.env
# in the environment), then compares standard output with
# <case>.out (with the native stack limited to <case>.stack KB and the address
# space to <case>.vmem KB when those files exist), standard error with <case>.err (empty when absent; or, with
# <case>.errpat, line by line against extended regular expressions) and the
# exit status with <case>.status (0 when absent).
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
env_vars=()
[ -f "$base.env" ] && mapfile -t env_vars < "$base.env"

stack_kb=""
[ -f "$base.stack" ] && stack_kb=$(tr -d '[:space:]' < "$base.stack")
vmem_kb=""
[ -f "$base.vmem" ] && vmem_kb=$(tr -d '[:space:]' < "$base.vmem")
# The address sanitizer reserves terabytes of address space, so a build with
# it cannot run under an address-space limit: such cases are skipped there.
if [ -n "$vmem_kb" ] && [ -n "${TOVAN_SANITIZED:-}" ]; then
    echo "skipped: address-space limit under the address sanitizer"
    exit 77
fi

# A case gets 60 seconds, or TVTEST_TIMEOUT seconds when set (the sanitizer
# build runs the heaviest cases several times slower).
limit="${TVTEST_TIMEOUT:-60}"
(cd "$dir" && { [ -z "$stack_kb" ] || ulimit -s "$stack_kb"; } && { [ -z "$vmem_kb" ] || ulimit -v "$vmem_kb"; } && env TVTEST_TMP="$work" "${env_vars[@]}" timeout "$limit" "$binary" "${args[@]}" < "$input" > "$work/stdout" 2> "$work/stderr")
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
if [ -f "$base.errpat" ]; then
    mapfile -t patterns < "$base.errpat"
    mapfile -t lines < "$work/stderr"
    if [ "${#patterns[@]}" != "${#lines[@]}" ]; then
        echo "stderr has ${#lines[@]} lines, expected ${#patterns[@]} for $script"
        cat "$work/stderr"
        failed=1
    else
        for i in "${!patterns[@]}"; do
            if ! printf '%s\n' "${lines[$i]}" | grep -Eqx -- "${patterns[$i]}"; then
                echo "stderr line $((i + 1)) '${lines[$i]}' does not match '${patterns[$i]}'"
                failed=1
            fi
        done
    fi
elif ! diff -u "$expected_err" "$work/stderr"; then
    echo "stderr differs for $script"
    failed=1
fi
if [ "$status" != "$expected_status" ]; then
    echo "exit status $status, expected $expected_status for $script"
    failed=1
fi
exit $failed
