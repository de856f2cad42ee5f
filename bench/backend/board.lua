dofile(os.getenv("G22_BENCH_DIR") .. "/tickets.lua")
request = function()
  return wrk.format("POST", "/v1/leaderboard",
    {["Content-Type"] = "application/json", ["Authorization"] = "Bearer " .. next_ticket()},
    '{"statistic":"Ranking","start":0,"max":30}')
end
