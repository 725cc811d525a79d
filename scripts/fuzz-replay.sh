#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer and UBSan in
# ./build-fuzz (only what they link: the library, the fuzz support and the
# targets) and runs every target once over its seed corpus fuzz/corpus/<name>/.
# A crash, a sanitizer report or a target that does not build fails the run.
# KYLN_JOBS sets the number of build jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${KYLN_JOBS:-$(nproc)}"
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
    echo "fuzz-replay.sh: KYLN_JOBS must be a positive whole number, not '$jobs'" >&2
    exit 2
fi
# Optimised a little and with line tables only: enough for the sanitizers'
# reports, and far quicker to build than a full debug build.
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=FuzzReplay \
      -DCMAKE_CXX_FLAGS_FUZZREPLAY="-O1 -gline-tables-only" \
      -DKYLN_BUILD_FUZZ=ON -DKYLN_BUILD_TESTS=OFF -DKYLN_BUILD_TOOLS=OFF >/dev/null
targets=()
for dir in fuzz/corpus/*/; do
    targets+=("fuzz_$(basename "$dir")")
done
cmake --build build-fuzz -j"$jobs" --target "${targets[@]}"
status=0
for t in "${targets[@]}"; do
    name="${t#fuzz_}"
    # -runs=0: every input of the corpus once, then stop.
    if ! QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 \
        "./build-fuzz/fuzz/$t" -runs=0 "fuzz/corpus/$name" >"build-fuzz/$t.replay.log" 2>&1; then
        echo "fuzz-replay.sh: $t failed on its corpus; see build-fuzz/$t.replay.log" >&2
        tail -n 40 "build-fuzz/$t.replay.log" >&2
        status=1
    fi
done
[ "$status" -eq 0 ] && echo "fuzz-replay.sh: ${#targets[@]} targets replayed their corpora under ASan and UBSan"
exit "$status"
