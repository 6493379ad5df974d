#!/usr/bin/env bash
# The rank of any player in a table of 10,000,000 scores, and the rows around them: a store is
# seeded straight through SQL (a recursive CTE on SQLite, generate_series on PostgreSQL), then wrk
# asks for random players' best rows in each period's table. The server runs on CPU 0, wrk on CPU 1.
# Not a test: run by hand, read the figures.
#   bench/scored-rank.sh <build folder> [sqlite|postgresql]   (SCORES=10000000 PLAYERS=1000000
#                                                               SECONDS_EACH=10 CONNECTIONS=16)
set -euo pipefail
build=$(realpath "$1")
store_kind=${2:-sqlite}
scores=${SCORES:-10000000}
players=${PLAYERS:-1000000}
seconds=${SECONDS_EACH:-10}
connections=${CONNECTIONS:-16}
here=$(cd "$(dirname "$0")" && pwd)
scored=$build/server/fribbleworks-scored
# shellcheck source=bench/scored-common.sh
. "$here/scored-common.sh"
needs wrk taskset curl sqlite3 psql
make_work scored-rank
# As the server files them: 65,536 rank buckets up to the ceiling, 32 to a group, 32 groups to a
# block; periods by the UTC day and week.
width=$((2000000 / 65536))
now=$(($(date +%s%3N)))
day=$((now / 86400000))
week=$(((day + 3) / 7))
day_start=$((day * 86400000))
span=$((now - day_start + 1))

case "$store_kind" in
sqlite)
  store="sqlite:$work/scores.db"
  "$scored" export --store "$store" >/dev/null
  sql() { sqlite3 -bail "$work/scores.db" >/dev/null; }
  numbers="WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < :last)"
  random_score="abs(random()) % 2000001"
  prologue="PRAGMA journal_mode=DELETE; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-4000000;"
  # The latest week and day the counts hold, kept apart on SQLite.
  epilogue="INSERT INTO rank_latest(game, difficulty, week, day) VALUES(285, 0, $week, $day); PRAGMA journal_mode=WAL; ANALYZE;"
  ;;
postgresql)
  start_postgresql
  "$scored" export --store "$store" >/dev/null
  sql() { psql "$store" -qX -v ON_ERROR_STOP=1 >/dev/null; }
  numbers="WITH n(i) AS (SELECT generate_series(0, :last))"
  random_score="floor(random() * 2000001)::bigint"
  prologue="SET session_replication_role = replica;"  # rows made consistent here: no foreign-key trigger per row
  epilogue="VACUUM ANALYZE;"
  ;;
*) echo "store: sqlite or postgresql"; exit 2 ;;
esac

# One row per bucket, group and block (level 0, 1, 2), every period's count in it.
counts="INSERT INTO rank_counts(game, difficulty, level, slot, total, week, week_count, day, day_count)
  SELECT 285, 0, 0, score / $width, count(*), $week, count(*), $day, count(*) FROM scores GROUP BY score / $width;
INSERT INTO rank_counts SELECT game, difficulty, 1, slot / 32, sum(total), week, sum(week_count), day, sum(day_count)
  FROM rank_counts WHERE level = 0 GROUP BY game, difficulty, slot / 32, week, day;
INSERT INTO rank_counts SELECT game, difficulty, 2, slot / 32, sum(total), week, sum(week_count), day, sum(day_count)
  FROM rank_counts WHERE level = 1 GROUP BY game, difficulty, slot / 32, week, day;"

last_player=$((players - 1))
last_score=$((scores - 1))
seeding_started=$(date +%s)
sql <<SQL
$prologue
BEGIN;
${numbers//:last/$last_player}
INSERT INTO accounts(id, name, name_key, password_hash, guest) SELECT i + 1, 'Seed ' || i, 'seed ' || i, '!', 0 FROM n;
${numbers//:last/$last_score}
INSERT INTO scores(account, game, difficulty, score, played_ms, name, at, day, week, unverified, bucket_width)
  SELECT 1 + i % $players, 285, 0, $random_score, 60000, 'SEED', $day_start + i % $span, $day, $week, 0, $width FROM n;
$counts
COMMIT;
$epilogue
SQL
[ "$store_kind" = postgresql ] && psql "$store" -qXc "SELECT setval('accounts_id_seq', $players)" >/dev/null
echo "seeded $scores scores of $players players in $(($(date +%s) - seeding_started)) s"

taskset -c 0 "$scored" --store "$store" --listen 127.0.0.1:0 --games "$work/games.conf" --port-file "$work/port" \
  --access-log off --set requests_per_second=1000000000 --set request_burst=1000000000 >/dev/null 2>"$work/scored.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
url=http://127.0.0.1:$(cat "$work/port")
curl -sf "$url/v1/tables/285/0/all/around/$((players / 2))?rows=1" | grep -q '"rank"' || { echo "no rank answered"; exit 1; }

# The server's own CPU time (user + system, in clock ticks) from /proc: a figure a loaded machine
# changes far less than the rates and latencies. On PostgreSQL the rank is counted in the
# database's processes, so theirs is shown too.
cpu_ticks() { awk '{print $14 + $15}' "/proc/${pids[0]}/stat"; }
store_ticks() {
  [ "$store_kind" = postgresql ] || { echo 0; return; }
  local postmaster
  postmaster=$(head -1 "$folder/data/postmaster.pid")
  # shellcheck disable=SC2046,SC2002  # a backend gone meanwhile is skipped by cat
  cat $(printf '/proc/%s/stat ' "$postmaster" $(pgrep -P "$postmaster")) 2>/dev/null | awk '{t += $14 + $15} END {print t + 0}'
}
ticks_per_s=$(getconf CLK_TCK)
echo "store $store_kind, $connections connections, ${seconds} s each, $scores scores in each period's table"
for period in all week today; do
  before=$(cpu_ticks) store_before=$(store_ticks)
  out=$(taskset -c 1 wrk -t2 -c"$connections" -d"${seconds}s" --latency -s "$here/scored/around.lua" "$url" -- "$period" "$players" 2>&1)
  answers=$(awk '/^answers/ {print $2 + 0}' <<<"$out")
  per_answer() { echo $(( $1 * 1000000 / ticks_per_s / (answers > 0 ? answers : 1) )); }
  cpu_us=$(per_answer $(($(cpu_ticks) - before)))
  store_us=$(per_answer $(($(store_ticks) - store_before)))
  printf '%-28s %10s req/s   p50 %8s   p99 %8s   CPU us/answer: server %5s, database %5s   %s\n' \
    "rank and rows around ($period)" "$(awk '/Requests\/sec/ {print $2}' <<<"$out")" \
    "$(awk '$1 == "50%" {print $2}' <<<"$out")" "$(awk '$1 == "99%" {print $2}' <<<"$out")" "$cpu_us" "$store_us" \
    "$(grep '^answers' <<<"$out")"
done
