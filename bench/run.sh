#!/usr/bin/env bash
# Times each benchmark case of ours beside peer programs doing the same work,
# in one run, and prints the ratios (ours / peer; below 1 means we are faster).
# Usage: bench/run.sh [tovan-view binary] [case ...]
set -euo pipefail
binary=$(realpath "${1:-build/tovan-view}")
shift || true
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# best of 3 runs: "<seconds> <peak KiB>"
measure() {
    local best="" mem=0 t m
    for _ in 1 2 3; do
        /usr/bin/time -f "%e %M" -o "$work/time" "$@" > "$work/out" 2>&1 || { echo "failed: $*" >&2; cat "$work/out" >&2; }
        read -r t m < "$work/time"
        if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
        [ "$m" -gt "$mem" ] && mem=$m
    done
    echo "$best $mem"
}

row() {
    local name=$1 ours=$2
    shift 2
    read -r to mo <<< "$ours"
    printf '%-22s ours %6.2fs %7d KiB' "$name" "$to" "$mo"
    while [ $# -gt 0 ]; do
        local peer=$1 result=$2
        shift 2
        read -r tp mp <<< "$result"
        printf ' | %s %6.2fs x%s' "$peer" "$tp" "$(awk "BEGIN{ if ($tp > 0) printf \"%.2f\", $to / $tp; else print \"-\" }")"
    done
    printf '\n'
}

# Peers are the real interpreters: a fixed system path first, and whatever the
# PATH names only after following links, so a version manager's shim (a
# script that starts another program) is never what gets timed.
real_binary() {
    local fixed=$1 name=$2 found
    if [ -x "$fixed" ]; then found=$fixed; else found=$(command -v "$name" || true); fi
    [ -n "$found" ] || return 0
    found=$(readlink -f "$found")
    # a shim is a script; an interpreter is a compiled program
    if head -c 2 "$found" | grep -q '^#!'; then
        echo "skipping $name: $found is a script, not the interpreter" >&2
        return 0
    fi
    echo "$found"
}
python=$(real_binary /usr/bin/python3 python3)
lua=$(real_binary /usr/bin/lua5.4 lua5.4)
tcl=$(real_binary /usr/bin/tclsh tclsh)
perl=$(real_binary /usr/bin/perl perl)
echo "ours: $binary"
echo "peers: python3=${python:-none} lua5.4=${lua:-none} tclsh=${tcl:-none} perl=${perl:-none}"

interp_case() {
    local name=$1
    local peers=()
    [ -n "$python" ] && peers+=(python "$(measure "$python" "$here/cases/$name.py")")
    [ -n "$lua" ] && peers+=(lua "$(measure "$lua" "$here/cases/$name.lua")")
    [ -n "$tcl" ] && peers+=(tcl "$(measure "$tcl" "$here/cases/$name.tcl")")
    [ -n "$perl" ] && peers+=(perl "$(measure "$perl" "$here/cases/$name.pl")")
    row "$name" "$(measure "$binary" "$here/cases/$name.tov")" "${peers[@]}"
}

# a case with only some peers: name, then "peer command..." pairs; a pair
# whose command is empty (a peer that is not installed) is left out
peer_case() {
    local name=$1 label=$2
    shift 2
    local peers=()
    while [ $# -gt 0 ]; do
        case "$2" in
        " "*|"") ;;
        *) peers+=("$1" "$(measure $2)") ;;
        esac
        shift 2
    done
    row "$label" "$(measure "$binary" "$here/cases/$name.tov")" "${peers[@]}"
}

# "interpreter script" for peer_case, or nothing when the interpreter is missing
peer() { [ -n "$1" ] && echo "$1 $2"; }

cases=("$@")
[ ${#cases[@]} -eq 0 ] && cases=(load-mold startup fib repeat nested refine try blocks objects objects-fn convert
                                 sort-int sort-str find-missing strings sets parse-kv files digest compress
                                 paint)

inputs_ready=""
need_inputs() {
    if [ -z "$inputs_ready" ]; then
        echo "generating large inputs..." >&2
        python3 "$here/gen_inputs.py" "$work"
        inputs_ready=1
    fi
}

cd "$work"
for c in "${cases[@]}"; do
    case "$c" in
    load-mold)
        python3 "$here/gen_nested.py" 10000000 "$work/nested.tov" "$work/nested.json"
        { echo "probe"; cat "$work/nested.tov"; } > "$work/load-mold.tov"
        row "load+mold 10 MB" "$(measure "$binary" "$work/load-mold.tov")" \
            python "$(measure "$python" "$here/cases/load-mold.py" "$work/nested.json")"
        ;;
    startup)
        : > "$work/empty.tcl"
        row "start-up" "$(measure "$binary" --do quit)" \
            python "$(measure "$python" -c pass)" tcl "$(measure "$tcl" "$work/empty.tcl")"
        ;;
    fib|repeat|nested|refine|try|blocks)
        interp_case "$c"
        ;;
    objects|objects-fn|sort-int)
        peer_case "$c" "$c" python "$(peer "$python" "$here/cases/$c.py")" lua "$(peer "$lua" "$here/cases/$c.lua")"
        ;;
    sort-str)
        peer_case "$c" "$c" python "$(peer "$python" "$here/cases/$c.py")" lua "$(peer "$lua" "$here/cases/$c.lua")"
        ;;
    convert|find-missing|strings|sets)
        peer_case "$c" "$c" python "$(peer "$python" "$here/cases/$c.py")"
        ;;
    parse-kv|files|compress)
        need_inputs
        peer_case "$c" "$c" python "$(peer "$python" "$here/cases/$c.py")"
        ;;
    digest)
        need_inputs
        peer_case "$c" "sha1+md5 100 MB" sha1sum "sha1sum $work/big.bin" md5sum "md5sum $work/big.bin"
        ;;
    paint)
        # a window of 200 faces painted with a warm glyph cache (no peers)
        "$(dirname "$binary")/bench/tovan-paint-bench" 200
        ;;
    *)
        echo "unknown case $c" >&2
        ;;
    esac
done
