-- The game's dialogs and the flows between them: the menu (Continue, Options, Profiles, Quit), the
-- options, the profiles and the name of a new one, the pause, the quit question, the note and the end.
-- They run on the main script's coroutine, since they wait; the game's calls from outside it (the
-- messages of PostGameMessage) reach it as queued commands.

gUiFont = { "__DEFAULT", 22, Color(255, 244, 214) }
gTitleFont = { "fonts/title.mvec", 48, Color(92, 52, 20) }
gSmallTitleFont = { "fonts/title.mvec", 34, Color(92, 52, 20) }
gTextFont = { "__DEFAULT", 20, Color(60, 36, 16) }
gButtonLooks = { "images/ui/button_normal.png", "images/ui/button_pressed.png", "images/ui/button_rollover.png" }
gToggleLooks = { "images/ui/button_normal.png", "images/ui/button_on.png", "images/ui/button_rollover.png",
                 "images/ui/button_on.png" }

-- A button of the dialogs, 220 x 60 times `t.scale`, with its label; `t` adds keys (close, command,
-- type, graphics ...).
function UiButton(name, label, x, y, t)
  t = t or {}
  local scale = t.scale or 1
  local description = {
    name = name, x = x, y = y, graphics = gButtonLooks, sound = "audio/sfx/click.ogg",
    Text { name = "label", w = 220 * scale, h = 60 * scale, label = "#" .. label, font = gUiFont,
           flags = kPushButtonAlignment },
  }
  for key, value in pairs(t) do description[key] = value end
  return Button(description)
end

-- The dialogs' panel, centred on the screen: the large one (560 x 400) or with `small` the small one
-- (360 x 220), its title at the top, then the children.
function Panel(title, small, children)
  local description = {
    name = "panel",
    image = small and "images/ui/dialog_small.png" or "images/ui/dialog_frame.png",
    x = kCenter, y = kCenter,
    Text { name = "title", x = 0, y = small and 32 or 30, w = small and 360 or 560, h = 56, label = "#" .. title,
           font = small and gSmallTitleFont or gTitleFont, flags = kHAlignCenter },
  }
  for _, child in ipairs(children) do description[#description + 1] = child end
  return Bitmap(description)
end

-- Waits for the next frame, so that what was just made has been drawn; a message that comes meanwhile
-- is kept for the next WaitForMessage.
function WaitUntilDrawn()
  gFramesWaited = (gFramesWaited or 0) + 1
  local msg = WaitForMessage(nil, true)
  if msg ~= nil then table.insert(gMessageQueue, msg) end
end

-- DoModal that logs `shown` once the dialog has been drawn. A missing file opens nothing (logged).
function OpenDialog(file, shown)
  if not IsFileExists(file) then
    DebugOut("No dialog " .. file)
    return nil
  end
  local id = PushModal(file)
  ReadFile(file)
  DoFitToChildren()
  WaitUntilDrawn()
  if shown then DebugOut(shown) end
  WaitForCloseMessage(id)
  local value = gReturnValue
  gReturnValue = nil
  return value
end

---------------------------------------------------------------------------------------------------------
-- Questions asked from outside the coroutine

local quitAsked = false
local paused = false

-- The quit question; Yes stores the progress and ends the game. Asked once at a time.
function AskQuit()
  if quitAsked then return end
  -- Without the question (an assets folder that lacks it) there is nobody to ask.
  if not IsFileExists("dialogs/quit.lua") then
    QuitGame("the window was closed")
    return
  end
  quitAsked = true
  local answer = OpenDialog("dialogs/quit.lua", "Quit question shown")
  quitAsked = false
  if answer == "yes" then
    SaveState()
    QuitGame("the player quit")
  end
end

-- The pause: the game's Animaction stands still until Resume.
function ShowPause()
  if paused then return end
  paused = true
  PauseGame(true)
  OpenDialog("dialogs/pause.lua", "Pause shown")
  PauseGame(false)
  paused = false
end

-- Runs `question` on the main coroutine at its next wake, which a message brings at once.
function AskFromOutside(question)
  table.insert(gCommandQueue, question)
  PostMessage(CreateNamedMessage(kUserMessageBase, "wake"))
end

function OnGameMessage(message)
  if message == "exitgame" then
    if not quitAsked then AskFromOutside(AskQuit) end
  elseif message == "pause" then
    if not paused then AskFromOutside(ShowPause) end
  end
end

---------------------------------------------------------------------------------------------------------
-- The menu and what it opens

-- The menu until Continue (or a profile change, which shows that profile's room).
function OpenMenu()
  while true do
    local choice = OpenDialog("dialogs/menu.lua", "Menu shown")
    if choice == "options" then
      OpenDialog("dialogs/options.lua", "Options shown")
    elseif choice == "profiles" then
      if ShowProfiles() then return end
    elseif choice == "quit" then
      AskQuit()
    else
      return
    end
  end
end

-- The player whose button the profiles dialog had on when it closed, and that player's name.
gChosenPlayer = -1
gChosenName = ""
-- What the profiles dialog says under its buttons the next time it opens (nil: who is playing).
gProfilesNote = nil
-- The profile the delete question names.
gProfileAsked = ""

-- At most this many profiles: the profiles dialog has a button for each.
local kMaxProfiles = 10

-- The current profile's game, read afresh, and its room. ShowRoom stops watching the room that is up
-- before it waits: that room's items still show the former profile's progress (a lever at its limit),
-- which must not be taken for the new profile's.
local function ShowCurrentProfile()
  LoadState()
  ShowRoom(gState.room)
end

-- Asks before deleting the chosen profile. Deleting another leaves the current player current;
-- deleting the current one makes the one listed before it current, and the list says so. A profile the
-- preferences file cannot let go (a full disk) stays, and so does the current player.
local function DeleteChosenProfile()
  if gChosenPlayer < 0 then return end
  if GetNumUsers() <= 1 then
    gProfilesNote = "The last profile stays."
    return
  end
  gProfileAsked = gChosenName
  if OpenDialog("dialogs/deleteprofile.lua", "Delete question shown") ~= "yes" then return end
  local current = gCurrentPlayer
  local player = GetCurrentUserName()
  local count = GetNumUsers()
  NoteSaved(DeleteUser(gChosenPlayer))
  if GetNumUsers() == count then
    gProfilesNote = gChosenName .. " could not be deleted."
    return
  end
  DebugOut("Profile deleted: " .. gChosenName)
  if gChosenPlayer ~= current then
    -- The profiles after the deleted one moved down.
    NoteSaved(SetCurrentUser(gChosenPlayer < current and current - 1 or current))
    return
  end
  gProfilesNote = gChosenName .. " deleted: " .. GetCurrentUserName() .. " plays now."
  DebugOut("Profile chosen: " .. GetCurrentUserName())
  ShowCurrentProfile()
end

-- The profiles until Close; true when the current profile changed (its room is then up).
function ShowProfiles()
  while true do
    local choice = OpenDialog("dialogs/profiles.lua", "Profiles shown")
    gProfilesNote = nil
    if choice == "new" then
      if GetNumUsers() >= kMaxProfiles then
        gProfilesNote = "Ten profiles at most: delete one first."
      else
        -- Create answers with a table holding the name; Cancel (or Escape) with its own name.
        local answer = OpenDialog("dialogs/newprofile.lua", "New profile shown")
        if type(answer) == "table" then
          SaveState()
          local count = GetNumUsers()
          MakeProfile(answer.name)
          if GetNumUsers() == count then
            -- Not made (a full disk): the list says so, and the player plays on where they were.
            gProfilesNote = answer.name .. " could not be made."
          else
            ShowCurrentProfile()
            return true
          end
        end
      end
    elseif choice == "select" then
      if gChosenPlayer >= 0 then
        SaveState()
        NoteSaved(SetCurrentUser(gChosenPlayer))
        DebugOut("Profile chosen: " .. GetCurrentUserName())
        ShowCurrentProfile()
        return true
      end
    elseif choice == "delete" then
      DeleteChosenProfile()
    else
      return false
    end
  end
end

-- A name as a profile takes it: without white space before or after it.
function TrimmedName(name)
  return (string.gsub(name, "^%s*(.-)%s*$", "%1"))
end

-- The name a new profile may take, trimmed: not empty, not another's (ignoring case); nil when it may,
-- else why not.
function RefuseName(name)
  if name == "" then return "A name, please." end
  if GetNumUsers() >= kMaxProfiles then return "Ten profiles at most." end
  if IsNameInUse(name) then return "That name is taken." end
  return nil
end

-- The end, owed once the coin is in the bar, to the player whose bar it is (nil: none owed). It is shown
-- from the main loop, where no other dialog is open: one dialog at a time.
local wellDoneOwed = nil

function OweWellDone()
  wellDoneOwed = GetCurrentUserName()
end

-- The main loop's, between messages: the end, when it is owed to the player who plays now (another
-- profile chosen meanwhile has not won).
function ShowWellDoneIfOwed()
  if wellDoneOwed == nil then return end
  local owed = wellDoneOwed
  wellDoneOwed = nil
  if owed ~= GetCurrentUserName() then return end
  OpenDialog("dialogs/welldone.lua", "Well done")
  OpenMenu()
end
