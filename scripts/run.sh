#!/usr/bin/env bash
# Builds the converter and runs it in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh --target kx590 >&2
exec build/kx590 "$@"
