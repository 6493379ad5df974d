-- Mints tickets: every answer's ticket is kept in tickets-<thread>.txt for the post run.
local counter = 0
function setup(thread)
  counter = counter + 1
  thread:set("id", counter)
end
function init(args)
  token = args[1]
  out = io.open(args[2] .. "/tickets-" .. id .. ".txt", "w")
  wrk.method = "POST"
  wrk.body = '{"game":285,"difficulty":0}'
  wrk.headers["Authorization"] = "Bearer " .. token
  wrk.headers["Content-Type"] = "application/json"
end
function response(status, headers, body)
  local ticket = body:match('"ticket":"(%w+)"')
  if ticket then out:write(ticket, "\n") out:flush() end
end
