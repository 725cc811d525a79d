#!/usr/bin/env bash
# Runs every test: the OpenGL ones under a virtual X server, the rest on the
# offscreen platform (CTest sets it per test), each with its own temporary
# home and settings folder. KYLN_JOBS sets the number of tests run at once
# (default: every core). Then, when no CTest arguments were given, the tests
# of the entries that meet the system's messages and the decimal separator
# (common, dialogs, tools, app) run once more as on a German machine: under
# the locale de_DE.UTF-8 (scripts/deps.sh makes it) (KYLN_LOCALE_RUN=0
# leaves that out); and the fuzz targets are built with
# clang under AddressSanitizer and UBSan and replay their seed corpora
# (scripts/fuzz-replay.sh; KYLN_FUZZ_REPLAY=0 leaves that out).
set -euo pipefail
cd "$(dirname "$0")/../build"
jobs="${KYLN_JOBS:-$(nproc)}"
xvfb-run -a ctest --output-on-failure -j"$jobs" "$@"
if [ $# -eq 0 ] && [ "${KYLN_LOCALE_RUN:-1}" != 0 ]; then
    if locale -a 2>/dev/null | grep -ix 'de_DE\.utf-\?8' >/dev/null; then
        echo "test.sh: common, dialogs, tools and app once more under LC_ALL=de_DE.UTF-8"
        LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8 \
            xvfb-run -a ctest --output-on-failure -j"$jobs" -R '^(common|dialogs|tools|app)(_part[0-9]+)?$'
    else
        echo "test.sh: the locale de_DE.UTF-8 is missing (scripts/deps.sh makes it): the run under it is left out" >&2
    fi
fi
if [ $# -eq 0 ] && [ "${KYLN_FUZZ_REPLAY:-1}" != 0 ]; then
    bash ../scripts/fuzz-replay.sh
fi
