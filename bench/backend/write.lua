dofile(os.getenv("G22_BENCH_DIR") .. "/tickets.lua")
request = function()
  return wrk.format("POST", "/v1/statistics/update",
    {["Content-Type"] = "application/json", ["Authorization"] = "Bearer " .. next_ticket()},
    '{"statistics":[{"name":"Ranking","value":' .. tostring(math.random(0, 100)) .. '}]}')
end
