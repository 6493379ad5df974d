# shellcheck shell=bash disable=SC2034,SC2154  # sets and reads the sourcing script's variables
# The set-up both score-server benchmarks share, sourced after `here` (this folder) is set:
# the tools checked, a scratch folder $work removed at exit with the processes in `pids` and any
# PostgreSQL cluster made there, $work/games.conf with game 285 and no minimum play time (tickets
# minted a moment ago post at once), and `start_postgresql` for a throw-away cluster.
#   needs TOOL...   (before anything else)
#   make_work NAME  (the scratch folder /tmp/NAME-XXXXXX)

needs() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] || { echo "needs $tool: ./scripts/install-deps.sh --bench"; exit 1; }
  done
}

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -f "$work/pg.state" ] && "$here/../server/tests/pg-cluster.sh" stop "$work/pg.state" >/dev/null
  rm -rf "$work"
}

make_work() {
  work=$(mktemp -d "/tmp/$1-XXXXXX")
  trap cleanup EXIT
  cat >"$work/games.conf" <<CONF
game 285 Tippy Toppy Blasty
unverified no
difficulty 0 2000000 0 Easy
CONF
}

# A cluster in $work with an empty database "bench": sets $folder (its socket's) and $store.
start_postgresql() {
  CI='' "$here/../server/tests/pg-cluster.sh" start "$work/pg.state" >/dev/null
  [ -f "$work/pg.state" ] || { echo "PostgreSQL could not be started"; exit 1; }
  folder=$(sed -n 1p "$work/pg.state")
  psql "postgresql://scored@/postgres?host=$folder" -qc "CREATE DATABASE bench" >/dev/null
  store="postgresql://scored@/bench?host=$folder"
}
