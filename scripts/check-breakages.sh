#!/usr/bin/env bash
# Breaks the game on purpose, one patch of scripts/breakages/ at a time, and checks that every test
# the patch names fails on it: the proof that those tests guard what they claim. Run by hand from a
# tree with no uncommitted changes, after `make build`; it is not part of CI.
#   scripts/check-breakages.sh                  every patch
#   scripts/check-breakages.sh NAME.patch ...   only these
# A patch names its tests on a line "Tests: Suite.Case Suite.Case ..." above the diff.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
jobs=${JOBS:-2}

if ! git diff --quiet HEAD; then
  echo "uncommitted changes: commit or stash them first" >&2
  exit 2
fi
if [ $# -gt 0 ]; then
  patches=()
  for name in "$@"; do patches+=("scripts/breakages/$(basename "$name")"); done
else
  patches=(scripts/breakages/*.patch)
fi

applied=""
restore() {
  if [ -n "$applied" ]; then git apply -R "$applied"; fi
}
trap restore EXIT

missed=0
for patch in "${patches[@]}"; do
  name=$(basename "$patch" .patch)
  tests=$(sed -n 's/^Tests: //p' "$patch")
  if [ -z "$tests" ]; then
    echo "$name: names no tests" >&2
    missed=1
    continue
  fi
  for test in $tests; do
    if ! ctest --test-dir "$build" -N -R "^${test}(  #.*)?\$" | grep -q 'Total Tests: 1$'; then
      echo "$name: no test is called $test"
      missed=1
    fi
  done
  git apply "$patch"
  applied=$patch
  if ! cmake --build "$build" -j"$jobs" >/dev/null 2>&1; then
    echo "$name: does not build"
    missed=1
  else
    for test in $tests; do
      if ctest --test-dir "$build" --no-tests=error -R "^${test}(  #.*)?\$" >/dev/null 2>&1; then
        echo "MISSED  $name: $test passes"
        missed=1
      else
        echo "caught  $name: $test fails"
      fi
    done
  fi
  git apply -R "$patch"
  applied=""
done
cmake --build "$build" -j"$jobs" >/dev/null
exit $missed
