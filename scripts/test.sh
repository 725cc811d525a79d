#!/usr/bin/env bash
# Runs every test: the OpenGL ones under a virtual X server, the rest on the
# offscreen platform (CTest sets it per test), each with its own temporary
# home and settings folder. KYLN_JOBS sets the number of tests run at once
# (default: every core).
set -euo pipefail
cd "$(dirname "$0")/../build"
xvfb-run -a ctest --output-on-failure -j"${KYLN_JOBS:-$(nproc)}" "$@"
