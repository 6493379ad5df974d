-- Asks for a random player's best row, its rank and the rows around it, in one period's table.
-- Arguments: the period (all, week or today) and the number of players seeded.
function init(args)
  period = args[1]
  players = tonumber(args[2])
  math.randomseed(os.time() + math.floor(os.clock() * 1000000))
end
function request()
  return wrk.format("GET", string.format("/v1/tables/285/0/%s/around/%d?rows=5", period, math.random(1, players)))
end
function done(summary, latency, requests)
  io.write(string.format("answers %d, not 2xx %d\n", summary.requests, summary.errors.status))
end
