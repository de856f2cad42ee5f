-- Shared by the ticket-bearing loads: every thread reads the seeded tickets and cycles through them.
tickets = {}
for line in io.lines(os.getenv("G22_TICKETS")) do tickets[#tickets + 1] = line end
local i = math.random(1, #tickets)
function next_ticket()
  i = i % #tickets + 1
  return tickets[i]
end
-- The first refusal is printed, so a run that measured errors says which.
local told = false
response = function(status, headers, body)
  if status ~= 200 and not told then
    told = true
    io.stderr:write("first refusal: " .. status .. " " .. body .. "\n")
  end
end
