#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need
# (CalculiX for the coupling's solver program among them),
# only those that are missing (clang with its sanitizer and fuzzer runtimes
# and its OpenMP for the fuzz targets that the tests replay).
set -euo pipefail
pkgs=(cmake g++ make ccache qtbase5-dev libqt5opengl5-dev qtscript5-dev libqcustomplot-dev
      libgl1-mesa-dri libglu1-mesa-dev xvfb xauth libgtest-dev libgmock-dev libbenchmark-dev
      libopenblas-dev zlib1g-dev clang libclang-rt-14-dev libomp-14-dev calculix-ccx python3-numpy
      python3-scipy)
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
