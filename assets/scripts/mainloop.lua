-- The main script: its function runs as the game's coroutine. It makes the player "Player" on the first
-- start, shows the room the current player's progress is in, and then waits for messages once a frame
-- (so that the game's calls into the scripts run as they are made); Escape pauses. Between messages, where
-- no dialog is open, it shows what waits for that: that progress cannot be saved, the end of the game.
-- When the setting "quitafterms" is above 0 the game quits once that many milliseconds have passed and
-- the first room has been shown (however long a slow machine takes to show it). Without a window nobody
-- can close the game, so a headless run falls back to "headlessquitafterms".
require("state")
require("dialogs")
require("rooms")

local quitAfter = 0
local start = 0
local firstRoomShown = false
-- Frames the main script has waited for, in its loop and while a room or dialog is being drawn
-- (WaitUntilDrawn).
gFramesWaited = 0

-- Also called from ProcessGame, so that the limit holds while a dialog keeps the coroutine waiting.
function CheckQuitTime()
  local elapsed = GetTimer() - start
  if quitAfter > 0 and firstRoomShown and elapsed >= quitAfter then
    quitAfter = 0
    QuitGame("quitafterms reached after " .. gFramesWaited .. " frames in " .. elapsed .. " ms")
  end
end

-- Escape (or Enter) that no window took: the default action its character brings. Its key press comes
-- first, as a message of its own ("raw:\27"), which is left alone so that one press opens one pause.
function IsEscape(msg)
  return msg ~= nil and msg.type == kDefaultAction
end

-- A time limit read as the SDK reads it: a whole decimal number or nothing (0x10, " 7" or "inf" are
-- refused there, and the SDK's own limit then ends a headless run).
local function MillisecondsSetting(key)
  local value = GetConfig(key, "0")
  return value:match("^%d+$") and tonumber(value) or 0
end

return function()
  quitAfter = MillisecondsSetting("quitafterms")
  if quitAfter <= 0 and GetConfig("headless", "0") == "1" then
    quitAfter = MillisecondsSetting("headlessquitafterms")
  end
  start = GetTimer()
  if GetNumUsers() == 0 then
    MakeProfile("Player")
  end
  SetCursor("images/ui/cursor.png", 0, 0)
  PlayMusic("audio/music/workshop_loop.ogg", true)
  LoadState()
  ShowRoom(gState.room)
  firstRoomShown = true
  while true do
    gFramesWaited = gFramesWaited + 1
    CheckQuitTime()
    TellIfNotSaved()
    ShowWellDoneIfOwed()
    local msg = WaitForMessage()
    if IsEscape(msg) then
      ShowPause()
    elseif msg ~= nil and msg.type == kPressAnyKey and msg.name == "mouse:up" then
      -- A release no window took: what the player held is let go there.
      ReleaseHeld()
    end
  end
end
