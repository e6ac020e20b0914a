#!/usr/bin/env bash
# Builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/setup-debian

cmake --preset release
cmake --build --preset release -j "$(nproc)" --target zantoro
exec ./build/release/src/app/zantoro "$@"
