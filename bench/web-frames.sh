#!/usr/bin/env bash
# The title at one size in the desktop build (bench/frames, the software renderer, pacing taken
# out) and in headless Chromium (bench/web-frames.mjs, both browser builds), one after the other,
# so the figures come from the same conditions.
#   bench/web-frames.sh [build] [build-web] [WxH]   (make web and the desktop build first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
web=${2:-build-web}
size=${3:-1920x1080}

ports=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$ports"' EXIT
./scripts/serve-web.py --port 0 --single-thread "$web" >"$ports/single" 2>/dev/null &
./scripts/serve-web.py --port 0 "$web" >"$ports/isolated" 2>/dev/null &
for _ in $(seq 1 50); do [ -s "$ports/single" ] && [ -s "$ports/isolated" ] && break; sleep 0.1; done

echo "desktop build, $size:"
xvfb-run -a -s "-screen 0 ${size}x24" "$build/bench/frames" --kind d3d7 --frames 60 --size "$size" --screens empty,title
(cd tests/web && npm install --no-audit --no-fund --silent)
node bench/web-frames.mjs "http://127.0.0.1:$(cat "$ports/single")" "http://127.0.0.1:$(cat "$ports/isolated")" "$size"
