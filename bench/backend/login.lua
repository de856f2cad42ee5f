-- Logins of many devices: each request a custom id of its own (a few repeat, as returning players do).
local counter = 0
request = function()
  counter = counter + 1
  local id = "wrk-" .. tostring(math.random(1, 200000)) .. "-" .. tostring(counter % 7)
  return wrk.format("POST", "/v1/login", {["Content-Type"] = "application/json"},
    '{"titleId":"G22","customId":"' .. id .. '","createAccount":true}')
end
