#!/bin/sh
# bench_clusterexport --dir: a folder that does not exist yet is made; one
# that cannot be made (below a file) fails the run and is named.
#   check_dir.sh <bench_clusterexport> <scratch folder>
set -u
bench="$1"
scratch="$2"
rm -rf "$scratch" && mkdir -p "$scratch" || exit 1
if ! "$bench" --dir "$scratch/new/sub" --nodes 8 --repeat 1 >"$scratch/out" 2>&1; then
    echo "the run into a new --dir failed:"; cat "$scratch/out"; exit 1
fi
[ -d "$scratch/new/sub" ] || { echo "the --dir was not made"; exit 1; }
touch "$scratch/file"
if "$bench" --dir "$scratch/file/sub" --nodes 8 --repeat 1 >/dev/null 2>"$scratch/err"; then
    echo "a --dir below a file was taken"; exit 1
fi
grep -q "cannot make the folder $scratch/file/sub" "$scratch/err" || { echo "the folder was not named:"; cat "$scratch/err"; exit 1; }
rm -rf "$scratch"
