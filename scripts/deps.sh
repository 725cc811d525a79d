#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need
# (CalculiX for the coupling's solver program among them),
# only those that are missing (clang with its sanitizer and fuzzer runtimes
# and its OpenMP for the fuzz targets that the tests replay), and makes the
# locale de_DE.UTF-8 when it is missing (scripts/test.sh runs tests once more
# under it: a decimal comma and system messages in German).
set -euo pipefail
pkgs=(cmake g++ make ccache qtbase5-dev libqt5opengl5-dev qtscript5-dev libqcustomplot-dev
      libgl1-mesa-dri libglu1-mesa-dev xvfb xauth libgtest-dev libgmock-dev libbenchmark-dev
      libopenblas-dev zlib1g-dev clang libclang-rt-14-dev libomp-14-dev calculix-ccx python3-numpy
      python3-scipy locales libc-l10n)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# grep reads the whole list (a grep -q that quits early would fail the pipe
# under pipefail on a machine with many locales).
if ! locale -a 2>/dev/null | grep -ix 'de_DE\.utf-\?8' >/dev/null; then
  echo "making the locale de_DE.UTF-8"
  # Listed in /etc/locale.gen where there is one, so that a later locale-gen
  # keeps it.
  if [ -w /etc/locale.gen ] && command -v locale-gen >/dev/null; then
    grep -qx 'de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
    locale-gen >/dev/null || true
  fi
  locale -a 2>/dev/null | grep -ix 'de_DE\.utf-\?8' >/dev/null \
    || localedef -i de_DE -f UTF-8 de_DE.UTF-8 \
    || echo "deps.sh: the locale de_DE.UTF-8 could not be made (as root it can); scripts/test.sh leaves out its run under it" >&2
fi
