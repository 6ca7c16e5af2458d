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

-- The player is told once a run that their progress cannot be saved: whether it is due, and whether done.
local notSavedDue = false
local toldNotSaved = false

-- Takes the answer of a call that saves (SaveGameData, CreateNewUser ...) and gives it back. The first
-- time something was not saved (a full disk, say), telling the player becomes due.
function NoteSaved(saved)
  if not saved and not toldNotSaved then
    toldNotSaved = true
    notSavedDue = true
    DebugOut("Progress cannot be saved: the player is told")
  end
  return saved
end

-- The main loop's, between messages: tells the player when it is due.
function TellIfNotSaved()
  if not notSavedDue then return end
  notSavedDue = false
  OpenDialog("dialogs/unsaved.lua", "Not saved shown")
end

function SaveState()
  local parts = {}
  for _, key in ipairs(kFields) do parts[#parts + 1] = key .. "=" .. tostring(gState[key]) end
  NoteSaved(SaveGameData(table.concat(parts, ";")))
end

-- Makes a profile of that name, current; the log says whether it was saved, or not made at all (a full
-- disk: then the player who was current stays).
function MakeProfile(name)
  local count = GetNumUsers()
  if NoteSaved(CreateNewUser(name)) then
    DebugOut("Profile made: " .. name)
  elseif GetNumUsers() == count then
    DebugOut("Profile not made: " .. name)
  else
    DebugOut("Profile not saved: " .. name)
  end
end

-- Changes one field and stores the progress at once.
function SetProgress(key, value)
  gState[key] = value
  SaveState()
end
