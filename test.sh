#!/usr/bin/env bash
# Builds the program and runs the whole test suite.
# Usage: ./test.sh [preset]   (default preset: dev; CI uses ci)
set -euo pipefail
cd "$(dirname "$0")"
PRESET="${1:-${ZANTORO_PRESET:-dev}}"

./scripts/setup-debian

export QT_QPA_PLATFORM=offscreen
cmake --preset "$PRESET"
cmake --build --preset "$PRESET" -j "$(nproc)"
ctest --preset "$PRESET" -j "$(nproc)"

# The fuzz targets run a fixed number of inputs each (clang with libFuzzer).
if [ -x scripts/run-fuzz ] && command -v clang++ >/dev/null 2>&1; then
  ./scripts/run-fuzz
fi
