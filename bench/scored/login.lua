wrk.method = "POST"
wrk.body = '{"name":"Bench Player","password":"bench password"}'
wrk.headers["Content-Type"] = "application/json"
