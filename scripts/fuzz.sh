#!/usr/bin/env bash
# Builds the fuzz harnesses with clang and runs each for FUZZ_SECONDS (default 60), JOBS (2) at a
# time, or only those named in FUZZ_HARNESSES ("fuzz_png fuzz_font"). Each harness keeps its working corpus in
# build-fuzz/corpus/<harness>/ from run to run, seeded from tests/fuzz/corpus and the shipped
# assets, so runs add up; build-fuzz/fuzz-totals/<harness> counts its executions over all runs.
# Crashing inputs land in build-fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD:-build-fuzz}

if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DFUZZ=ON >/dev/null
fi
cmake --build "$build" -j"${JOBS:-2}" --target fuzzers assets

# Absolute paths: the harnesses work in a scratch folder of their own.
build=$(realpath "$build")
files="$build/game/Files"
work="$build/corpus"
totals="$build/fuzz-totals"
mkdir -p "$build/crashes" "$totals"
# One harness's run; its report goes to build-fuzz/<harness>.report, printed when it ends.
fuzz_one() {
  local harness=$1 name
  name=$(basename "$harness")
  mkdir -p "$work/$name"
  # Seeds join what earlier runs found; nothing found is overwritten.
  [ -d "tests/fuzz/corpus/$name" ] && cp -n tests/fuzz/corpus/"$name"/* "$work/$name"/ 2>/dev/null || true
  case "$name" in
    fuzz_png) cp -n "$files"/Common/icons.png "$files"/285/menu.png "$work/$name"/ 2>/dev/null || true ;;
    fuzz_font) cp -n "$files"/Common/*.ttf "$work/$name"/ 2>/dev/null || true ;;
    fuzz_wav) cp -n "$files"/285/*.wav "$work/$name"/ 2>/dev/null || true ;;
    fuzz_tune) cp -n "$files"/042/*.mod "$work/$name"/ 2>/dev/null || true ;;
  esac
  local fault=0
  ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
    "$harness" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/crashes/$name-" -print_final_stats=1 "$work/$name" 2>"$build/$name.log" || fault=1
  {
    echo "== $name: $seconds s"
    [ $fault -eq 0 ] || echo "$name FOUND A FAULT (see $build/$name.log and $build/crashes/)"
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$build/$name.log" | sed 's/^/   /' || true
    local runs total
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$name.log" | tail -1)
    total=$(( $(cat "$totals/$name" 2>/dev/null || echo 0) + ${runs:-0} ))
    echo "$total" > "$totals/$name"
    echo "   executions over all runs: $total ($(ls "$work/$name" | wc -l) inputs in the corpus)"
  } >"$build/$name.report"
  cat "$build/$name.report"
  return $fault
}

# JOBS harnesses at a time, each on a core of its own.
status=0
running=0
for harness in "$build"/tests/fuzz/fuzz_*; do
  name=$(basename "$harness")
  if [ -n "${FUZZ_HARNESSES:-}" ] && [[ " $FUZZ_HARNESSES " != *" $name "* ]]; then continue; fi
  if [ "$running" -ge "${JOBS:-2}" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  fuzz_one "$harness" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
