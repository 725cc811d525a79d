#!/usr/bin/env bash
# Runs every test: the OpenGL ones under a virtual X server, the rest on the
# offscreen platform (CTest sets it per test), each with its own temporary
# home and settings folder. KYLN_JOBS sets the number of tests run at once
# (default: every core). Then, when no CTest arguments were given, the fuzz
# targets are built with clang under AddressSanitizer and UBSan and replay
# their seed corpora (scripts/fuzz-replay.sh; KYLN_FUZZ_REPLAY=0 leaves that
# out).
set -euo pipefail
cd "$(dirname "$0")/../build"
xvfb-run -a ctest --output-on-failure -j"${KYLN_JOBS:-$(nproc)}" "$@"
if [ $# -eq 0 ] && [ "${KYLN_FUZZ_REPLAY:-1}" != 0 ]; then
    bash ../scripts/fuzz-replay.sh
fi
