#!/usr/bin/env bash
# The score server against nginx, side by side on this machine, over loopback with wrk: a table
# read (top 25), a score post (tickets minted beforehand; durable; ranked) and a log-in, and nginx
# answering a static file the size of the table answer, with each server's CPU time per request
# (on PostgreSQL the database's own as well, apart). Each server runs on CPU 0 and wrk on CPU 1;
# access logs are off for both; keep-alive on. Not a test: run by hand, read the figures.
#   bench/scored.sh <build folder> [sqlite|postgresql]   (SECONDS_EACH=10 CONNECTIONS=16, and
#   SERVER_OPTIONS="--set workers=32" to try a setting)
set -euo pipefail
build=$(realpath "$1")
store_kind=${2:-sqlite}
seconds=${SECONDS_EACH:-10}
connections=${CONNECTIONS:-16}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/scored-common.sh
. "$here/scored-common.sh"
needs wrk nginx taskset curl
make_work scored-bench

case "$store_kind" in
sqlite) store="sqlite:$work/scores.db" ;;
postgresql) start_postgresql ;;
*) echo "store: sqlite or postgresql"; exit 2 ;;
esac

taskset -c 0 "$build/server/fribbleworks-scored" --store "$store" --listen 127.0.0.1:0 --games "$work/games.conf" \
  --port-file "$work/port" --access-log off --set requests_per_second=1000000000 --set request_burst=1000000000 \
  --set account_failures=1000000000 --set address_failures=1000000000 ${SERVER_OPTIONS:-} >/dev/null 2>"$work/scored.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")
url=http://127.0.0.1:$port
token=$(curl -sf -XPOST "$url/v1/accounts/register" -d '{"name":"Bench Player","password":"bench password"}' |
  sed 's/.*"token":"\([A-Za-z0-9]*\)".*/\1/')
# A table of a thousand rows to read from.
for i in $(seq 1000); do echo "{\"game\":285,\"difficulty\":0,\"score\":$((RANDOM * 60)),\"played_ms\":1,\"name\":\"SEED\",\"key\":\"seedkey$i\",\"ticket\":\"$(curl -sf -XPOST "$url/v1/runs" -H "Authorization: Bearer $token" -d '{"game":285,"difficulty":0}' | sed 's/.*"ticket":"\([A-Za-z0-9]*\)".*/\1/')\"}"; done >"$work/seed.jsonl"
while read -r body; do curl -sf -o /dev/null -XPOST "$url/v1/scores" -H "Authorization: Bearer $token" -d "$body"; done <"$work/seed.jsonl"

curl -sf "$url/v1/tables/285/0/all" >"$work/table.json"
mkdir -p "$work/www"
cp "$work/table.json" "$work/www/table.json"
cat >"$work/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx.error.log;
events { worker_connections 4096; }
http {
  access_log off;
  keepalive_requests 1000000;
  server { listen 127.0.0.1:0; location / { root $work/www; default_type application/json; } }
}
CONF
# nginx cannot report a port it chose: take a free one first.
nginx_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
sed -i "s/127.0.0.1:0/127.0.0.1:$nginx_port/" "$work/nginx.conf"
taskset -c 0 nginx -c "$work/nginx.conf" -p "$work" &
pids+=($!)
for _ in $(seq 50); do curl -sf -o /dev/null "http://127.0.0.1:$nginx_port/table.json" && break; sleep 0.1; done

# The CPU time (user + system, in clock ticks) of a process and its children, from /proc: a figure
# a loaded machine changes far less than the rates (nginx answers in its worker, a child).
ticks() {
  # shellcheck disable=SC2046,SC2002  # a process gone meanwhile is skipped by cat
  cat $(printf '/proc/%s/stat ' "$1" $(pgrep -P "$1")) 2>/dev/null | awk '{t += $14 + $15} END {print t + 0}'
}
ticks_per_s=$(getconf CLK_TCK)
# PostgreSQL's postmaster, whose children are the backends serving the score server.
db_pid=
[ "$store_kind" = postgresql ] && db_pid=$(head -1 "$folder/data/postmaster.pid")
run() {
  local name=$1 pid=$2
  shift 2
  local out before db_before=0 requests db=
  before=$(ticks "$pid")
  [ -n "$db_pid" ] && db_before=$(ticks "$db_pid")
  out=$(taskset -c 1 wrk -t2 -c"$connections" -d"${seconds}s" --latency "$@" 2>&1)
  requests=$(awk '/requests in/ {print $1}' <<<"$out")
  requests=$((requests > 0 ? requests : 1))
  [ -n "$db_pid" ] && [ "$pid" = "${pids[0]}" ] && db="   database CPU $(( ($(ticks "$db_pid") - db_before) * 1000000 / ticks_per_s / requests )) us/request"
  printf '%-28s %10s req/s   p50 %8s   p99 %8s   CPU %5s us/request%s\n' "$name" "$(awk '/Requests\/sec/ {print $2}' <<<"$out")" \
    "$(awk '$1 == "50%" {print $2}' <<<"$out")" "$(awk '$1 == "99%" {print $2}' <<<"$out")" \
    "$(( ($(ticks "$pid") - before) * 1000000 / ticks_per_s / requests ))" "$db"
}

echo "store $store_kind, $connections connections, ${seconds} s each, table answer $(wc -c <"$work/table.json") bytes"
run "nginx static file" "${pids[1]}" "http://127.0.0.1:$nginx_port/table.json"
run "table read (top 25)" "${pids[0]}" "$url/v1/tables/285/0/all"
# Tickets for the posts: minted for as long as the posts will run, each thread its own file.
taskset -c 1 wrk -t2 -c"$connections" -d"$((seconds + 2))s" -s "$here/scored/runs.lua" "$url/v1/runs" -- "$token" "$work" >/dev/null
run "score post (durable, ranked)" "${pids[0]}" -s "$here/scored/posts.lua" "$url/v1/scores" -- "$token" "$work"
stored=$(curl -sf "$url/metrics" | awk '/^scored_posts_total/ {print $2}')
echo "posts stored in all: $stored (1000 seeded); refusals: $(curl -sf "$url/metrics" | grep '^scored_refusals_total' | tr '\n' ' ')"
run "log-in (Argon2id 19 MiB)" "${pids[0]}" -s "$here/scored/login.lua" "$url/v1/accounts/login"
