-- The game's global tables and the functions the game calls into. Runs first, before the game's window
-- types and script functions exist: nothing here may call them while it loads. The game's own flow lives
-- in rooms.lua, dialogs.lua and state.lua, which the main script loads.

-- Mirrors the mouse: MouseX, MouseY and the move's MouseDeltaX, MouseDeltaY, written by the game.
gApplication = {}
-- The play field's settings.
gGameWindow = {}
-- Per-draw parameters of items.
gShader = {}
gVertexQuad = {}
-- Animaction definitions.
gAnimaction = {}

-- 'pause' (the game lost the focus), 'exitgame' (the window was asked to close, or the program to end)
-- or 'console' (the console key). Before the main script has loaded the game's flow, a close request
-- quits at once.
function PostGameMessage(message)
  if OnGameMessage ~= nil then
    OnGameMessage(message)
  elseif message == "exitgame" then
    QuitGame("the window was closed")
  end
end

-- Called every 16 ms while the game runs.
function ProcessGame()
  if WatchRoom ~= nil then WatchRoom() end
  if CheckQuitTime ~= nil then CheckQuitTime() end
end

-- One item of a layout file: its name, position and opacity (0 to 255).
function CreateGameItem(name, x, y, opacity)
  if MakeLayoutItem ~= nil then
    MakeLayoutItem(name, x, y, opacity)
  else
    GameItem { name = name, x = x, y = y, graphics = "images/" .. name .. ".png", color = Color(255, 255, 255, opacity) }()
  end
end

-- Text as a label shows it, character for character: labels read markup, where a backslash quotes the
-- next character and "<" opens a tag.
function AsLabel(text)
  return (string.gsub(text, "[\\<]", "\\%0"))
end

-- At most this many characters of a name fit on a profile's button, wide letters and all; a longer name
-- shows its beginning and "...".
local kNameShown = 7

-- A name as a button shows it. It counts characters (UTF-8 sequences), not bytes, so a name is never cut
-- inside one.
function ShortName(name)
  local characters = {}
  for character in string.gmatch(name, "[^\128-\191][\128-\191]*") do characters[#characters + 1] = character end
  if #characters <= kNameShown then return name end
  return table.concat(characters, "", 1, kNameShown - 1) .. "..."
end

-- The player-choice screen's buttons "button0" to "button9" show the players' names; the current
-- player's button is switched on. current counts from 0 (-1: none); it is kept in gCurrentPlayer.
gCurrentPlayer = -1
function UpdatePlayerChoices(current, count, names)
  gCurrentPlayer = current
  for i = 0, 9 do
    local button = "button" .. i
    local name = names[i + 1]
    SetWindowVisible(button, i < count and name ~= nil)
    if name ~= nil then
      SetLabel(button, AsLabel(ShortName(name)))
    end
    SetButtonToggleState(button, i == current)
  end
end
