#!/usr/bin/env bash
# Runs the lap-joint example's command file, as a user runs a batch job, on a
# copy of the example in build/ (the run writes its tables, calculation files
# and caches next to the project; the source tree stays as it is), then says
# where the result tables are. Exits with the program's exit code.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
run="$root/build/lapjoint-run"
rm -rf "$run"
cp -r "$root/examples/lapjoint" "$run"
cd "$run"
"$root/build/kyln" -open=job.txt
echo "The lap-joint job ran. Result tables:"
for f in results.txt results_allGaps.dat results_allNodes.dat; do
    echo "  $run/$f"
done
