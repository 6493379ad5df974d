#!/usr/bin/env bash
# The framework's libraries form layers: each links only libraries of the layers below it, so the
# link graph has no cycle, and its files include only headers of its own folder and of the layers
# below, each named from the tree's root. Reads the graph CMake draws of a fresh configuration of
# the tree.
#   layers.sh <source folder>
set -uo pipefail
source=$1
scratch=$(mktemp -d /tmp/ttb-layers-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
cmake -S "$source" -B "$scratch" -DBUILD_TESTING=OFF --graphviz="$scratch/graph.dot" >/dev/null ||
  { echo "FAIL: the tree does not configure"; exit 1; }

# Layer numbers, lowest first; a library may link only libraries of a lower layer. The asset
# generator stands on the core: it reaches no engine, settings or scores.
declare -A rank=([exchange]=0 [platform]=0 [rig]=1 [core]=1 [config]=2 [sound]=2 [scores]=2 [online]=3 [engine]=4 [framework]=5 [make-assets]=2)
# Each link is drawn as an edge with its two targets named in a comment: "a" -> "b"  // a -> b
edges=$(sed -n 's|^ *"node[0-9]*" -> "node[0-9]*".*// \([^ ]*\) -> \([^ ]*\)$|\1 \2|p' "$scratch/graph.dot" | sort -u)
status=0
pairs=""
while read -r a b; do
  [ -n "${rank[$a]:-}" ] && [ -n "${rank[$b]:-}" ] || continue
  pairs+="$a $b"$'\n'
  if [ "${rank[$b]}" -ge "${rank[$a]}" ]; then
    echo "FAIL: $a links $b, which is not a layer below it"
    status=1
  fi
done <<<"$edges"
[ -n "$pairs" ] || { echo "FAIL: no links between the framework's libraries in the graph"; exit 1; }
tsort <<<"$pairs" >/dev/null 2>"$scratch/tsort" || { echo "FAIL: a cycle:"; cat "$scratch/tsort"; status=1; }
grep -rl 'LINK_INTERFACE_MULTIPLICITY\|LINK_GROUP' "$source"/*/CMakeLists.txt "$source/CMakeLists.txt" "$source/cmake" &&
  { echo "FAIL: a link group or repeated link holds a cycle together"; status=1; }
# A backend is a file of its own chosen by the build: no shared file asks which one it is in.
asking=$(cd "$source" && grep -rl "__EMSCRIPTEN__" --include='*.cpp' --include='*.h' platform core config sound scores engine \
         | grep -v '^platform/web/')
[ -z "$asking" ] || { echo "FAIL: shared files ask for the browser: $asking"; status=1; }
# Headers as the links: a layer's files include only its own folder's and those of the layers below.
declare -A library=([platform]=platform [exchange]=exchange [core]=core [config]=config [sound]=sound
                    [scores]=scores [online]=online [engine]=engine [tools]=make-assets)
reaching=$(cd "$source" && for folder in "${!library[@]}"; do
  grep -rnoE '#include "[a-z_]+/' --include='*.cpp' --include='*.h' "$folder" | while IFS= read -r line; do
    to=${line##*\"}
    to=${to%/}
    [ -n "${library[$to]:-}" ] && [ "$to" != "$folder" ] || continue
    [ "${rank[${library[$to]}]}" -lt "${rank[${library[$folder]}]}" ] || echo "$line"
  done
done)
[ -z "$reaching" ] || { echo "FAIL: files include a layer not below theirs:"; echo "$reaching"; status=1; }
# One include style for the project's own files: a quoted include names the file by its place from
# the tree's root ("core/text.h"), never from the including file's folder. The example games
# include their own files as an author outside the tree would.
stray=$(cd "$source" && grep -rnoE '#include "[^"]*"' --include='*.cpp' --include='*.h' --include='*.inc' \
          framework.h platform core config sound scores online engine exchange game tools server tests bench |
        grep -v '^tests/outside_game/' | while IFS= read -r line; do
          path=${line#*#include \"}
          [ -f "${path%\"}" ] || echo "$line"
        done)
[ -z "$stray" ] || { echo "FAIL: includes not named from the tree's root:"; echo "$stray"; status=1; }
[ $status -eq 0 ] && echo "layers: $(tsort <<<"$pairs" | tac | tr '\n' ' ')"
exit $status
