#!/usr/bin/env bash
# Configures and builds the project in ./build (Release). KYLN_JOBS sets the
# number of parallel build jobs (default: every core). The benchmarks are
# built too, so that one that stops compiling fails the build (and CI);
# -DKYLN_BUILD_BENCH=OFF as an argument leaves them out.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${KYLN_JOBS:-$(nproc)}"
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
    echo "build.sh: KYLN_JOBS must be a positive whole number, not '$jobs'" >&2
    exit 2
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKYLN_BUILD_BENCH=ON "$@" >/dev/null
cmake --build build -j"$jobs"
