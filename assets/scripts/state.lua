-- The player's progress: which room is up and how far each puzzle has gone. It is kept as one text in the
-- current profile ("room=vault;door=1;..."), written at every change, so each profile has its own game.

-- The progress of a new game.
local kFresh = { room = "workshop", door = 0, safe = 0, key = "safe", chest = 0, coin = "chest" }
-- The order the fields are written in.
local kFields = { "room", "door", "safe", "key", "chest", "coin" }

gState = {}

local function Fresh()
  local state = {}
  for key, value in pairs(kFresh) do state[key] = value end
  return state
end

-- Reads the current profile's progress; a field that is missing or unreadable keeps a new game's value.
function LoadState()
  gState = Fresh()
  for key, value in string.gmatch(LoadGameData(), "(%w+)=(%w+)") do
    if kFresh[key] ~= nil then
      if type(kFresh[key]) == "number" then
        gState[key] = tonumber(value) or kFresh[key]
      else
        gState[key] = value
      end
    end
  end
end

function SaveState()
  local parts = {}
  for _, key in ipairs(kFields) do parts[#parts + 1] = key .. "=" .. tostring(gState[key]) end
  SaveGameData(table.concat(parts, ";"))
end

-- Changes one field and stores the progress at once.
function SetProgress(key, value)
  gState[key] = value
  SaveState()
end
