#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the score server's tests, made once per test run: its socket
# and data in a 0700 folder of its own, no TCP, run as an unprivileged user when started by root.
#   pg-cluster.sh start|stop|crash|restart <state file>
# The state file names the folder; tests read it. Where PostgreSQL cannot be started the start
# fails when CI is set, and otherwise leaves no state file, so the tests say they were skipped.
set -uo pipefail
action=$1
state=$2

# initdb and pg_ctl are not on PATH on Debian; pg_config (from libpq-dev) may name a bindir without
# them, so the server packages' own folders are tried too, newest first.
find_bindir() {
  local dir
  for dir in "$(pg_config --bindir 2>/dev/null)" $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r) \
             $(dirname "$(command -v initdb 2>/dev/null)" 2>/dev/null); do
    if [ -n "$dir" ] && [ -x "$dir/initdb" ] && [ -x "$dir/pg_ctl" ]; then
      echo "$dir"
      return 0
    fi
  done
  return 1
}

unavailable() {
  echo "PostgreSQL cannot be started: $*"
  rm -f "$state"
  [ -n "${CI:-}" ] && exit 1
  echo "(CI is not set: the PostgreSQL cases will report themselves skipped)"
  exit 0
}

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u nobody -- "$@"
  else
    "$@"
  fi
}

pg_start() {
  (cd "$folder" && as_owner "$bindir/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 60 \
    -o "-c listen_addresses='' -c unix_socket_directories='$folder' -c max_connections=300 -c fsync=on -c synchronous_commit=on" \
    start >"$folder/pg_ctl.log" 2>&1)
}

case "$action" in
start)
  bindir=$(find_bindir) || unavailable "no initdb: the postgresql package is not installed"
  folder=$(mktemp -d /tmp/scored-pg-XXXXXX)
  chmod 0700 "$folder"
  [ "$(id -u)" -eq 0 ] && chown nobody: "$folder"
  (cd "$folder" && as_owner "$bindir/initdb" -D "$folder/data" -U scored --auth=trust -E UTF8 --no-locale \
    >"$folder/initdb.log" 2>&1) || unavailable "initdb failed: $(tail -3 "$folder/initdb.log")"
  pg_start || unavailable "the server did not start: $(tail -5 "$folder/server.log" "$folder/pg_ctl.log" 2>/dev/null)"
  printf '%s\n%s\n' "$folder" "$bindir" >"$state"
  echo "PostgreSQL ($("$bindir/postgres" --version)) in $folder"
  ;;
stop|crash|restart)
  [ -f "$state" ] || { echo "no cluster was started"; exit 0; }
  folder=$(sed -n 1p "$state")
  bindir=$(sed -n 2p "$state")
  case "$action" in
  stop)
    (cd "$folder" && as_owner "$bindir/pg_ctl" -D "$folder/data" -m fast -w stop >/dev/null 2>&1)
    rm -rf "$folder" "$state"
    ;;
  crash) (cd "$folder" && as_owner "$bindir/pg_ctl" -D "$folder/data" -m immediate -w stop >/dev/null 2>&1) ;;
  restart) pg_start || { tail -5 "$folder/server.log"; exit 1; } ;;
  esac
  ;;
*)
  echo "usage: pg-cluster.sh start|stop|crash|restart <state file>"
  exit 2
  ;;
esac
