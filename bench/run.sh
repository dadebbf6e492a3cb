#!/usr/bin/env bash
# Times each benchmark case of ours beside a peer program doing the same work,
# in one run, and prints the ratio (ours / peer; below 1 means we are faster).
set -euo pipefail
binary=$(realpath "${1:-build/tovan-view}")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# best of N runs, in seconds, with peak resident memory in KiB
measure() {
    local best="" mem=0
    for _ in 1 2 3; do
        /usr/bin/time -f "%e %M" -o "$work/time" "$@" > /dev/null
        read -r t m < "$work/time"
        if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
        [ "$m" -gt "$mem" ] && mem=$m
    done
    echo "$best $mem"
}

report() {
    local name=$1 ours=$2 peer=$3 peer_name=$4
    read -r to mo <<< "$ours"
    read -r tp mp <<< "$peer"
    local ratio
    ratio=$(awk "BEGIN{ if ($tp > 0) printf \"%.2f\", $to / $tp; else print \"n/a\" }")
    printf '%-28s ours %6.2fs %7d KiB   %-10s %6.2fs %7d KiB   ratio %s\n' \
        "$name" "$to" "$mo" "$peer_name" "$tp" "$mp" "$ratio"
}

echo "generating inputs..."
python3 "$here/gen_nested.py" 10000000 "$work/nested.tov" "$work/nested.json"

report "load+mold 10 MB" \
    "$(measure "$binary" "$work/nested.tov")" \
    "$(measure python3 "$here/cases/load-mold.py" "$work/nested.json")" "python3"
