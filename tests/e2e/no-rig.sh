#!/usr/bin/env bash
# A shipped game carries nothing of the test rig: no symbol of a Rig* operation.
#   no-rig.sh <executable> ...
set -uo pipefail
for game in "$@"; do
  symbols=$(nm -C "$game") || { echo "FAIL: nm cannot read $game"; exit 1; }
  # A binary without symbols would pass for nothing.
  grep -qE ' (fw::)?RunProgram\(' <<<"$symbols" || { echo "FAIL: $game has no symbols to look through"; exit 1; }
  found=$(grep -E '\bRig[A-Z][A-Za-z0-9]*\(' <<<"$symbols")
  [ -z "$found" ] || { echo "FAIL: $game carries the rig:"; echo "$found"; exit 1; }
  echo "$(basename "$game"): no Rig symbol"
done
