#!/usr/bin/env bash
# Runs both converters on copies of the bundled examples (the report writer
# deletes its inputs) and says where the outputs are.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
out="$root/demo-out"
rm -rf "$out"; mkdir -p "$out/profile"
