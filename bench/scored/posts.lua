-- Posts one finished game per request, each with a ticket of its own and a key of its own.
local counter = 0
function setup(thread)
  counter = counter + 1
  thread:set("id", counter)
end
function init(args)
  token = args[1]
  tickets = {}
  for line in io.lines(args[2] .. "/tickets-" .. id .. ".txt") do tickets[#tickets + 1] = line end
  n = 0
  refused = 0
end
function request()
  n = n + 1
  local ticket = tickets[n] or "0T0"
  local body = string.format('{"game":285,"difficulty":0,"score":%d,"played_ms":60000,"name":"BENCH","key":"benchpost%dk%d","ticket":"%s"}',
                             math.random(0, 1999999), id, n, ticket)
  return wrk.format("POST", "/v1/scores", {["Authorization"] = "Bearer " .. token, ["Content-Type"] = "application/json"}, body)
end
function response(status, headers, body)
  if status ~= 201 then refused = refused + 1 end
end
function done(summary, latency, requests)
  io.write(string.format("posts answered %d, not stored: see the server's refusals\n", summary.requests))
end
