-- The window-description library: the vocabulary of dialog files and screen scripts. Every window script
-- runs it once when it is made, under the chunk name "screeninit.lua". It builds on the window script's
-- native functions (GenericCreate, PushModal, HandleGetMessage, ...), which exist before it runs; the
-- functions that wait must run on the script coroutine. GetClosure comes with every script state.

---------------------------------------------------------------------------------------------------------
-- Constants

kHAlignLeft = 0
kHAlignCenter = 1
kHAlignRight = 2
kVAlignTop = 0
kVAlignCenter = 4
kVAlignBottom = 8
kNoWrap = 16

kPush = 0
kToggle = 1
kRadio = 2

kAllLayers = -1
kCenter = 80000
kMax = 160000
kDefault = 128

kPushButtonAlignment = kHAlignCenter + kVAlignCenter
kRadioButtonAlignment = kHAlignLeft + kVAlignCenter
kToggleButtonAlignment = kHAlignCenter + kVAlignCenter

kGeneric = 0
kCloseWindow = 1
kDefaultAction = 2
kButtonPress = 3
kPressAnyKey = 4
kQuitNow = 5
kModalClosed = 6
kTextEditChanged = 7
kCommandOnly = 8
kSliderValChanged = 9
kSliderMouseUp = 10
kSliderPageUp = 11
kSliderPageDown = 12
kLowMemoryWarning = 13
kUserMessageBase = 1000

kTimePause = -1
kTimeDefault = -2

-- Names of settings and game-state values.
kCmdLine = "cmdline"
kLevel = "level"
kSubLevel = "sublevel"
kPause = "pause"
kMute = "mute"
kBreakNow = "breaknow"
kScore = "score"
kGameMode = "gamemode"
kGameOver = "gameover"
kRestartButton = "restartbutton"
kSystemMode = "systemmode"
kMaxLevel = "maxlevel"
kCheatMode = "cheatmode"
kComputerId = "computerid"
kGameName = "gamename"
kGameVersion = "version"
kEncryptionKey = "encryptionkey"
kHiscoreLocalOnly = "hiscorelocal"
kHiscoreAnonymous = "hiscoreanon"

---------------------------------------------------------------------------------------------------------
-- State

gDeferredCommand = nil
gReturnValue = nil
idtable = {}
gParent = {}
gCurrentDefaultStyle = {}
gCurID = 100
gBeginGroup = 0
gClosedWindows = {}
gCommandQueue = {}
gMessageQueue = {}
gDialogTable = {}
gAnimData = {}

---------------------------------------------------------------------------------------------------------
-- Describing windows

-- After a failure the parent stack and the default style are put back as they were, so that what is
-- made later does not land inside the half-made window; the error goes on to the caller.
local function EndGuarded(style, depth, resets, ok, ...)
  if ok then return ... end
  _RestoreParents(depth, resets)
  gCurrentDefaultStyle = style
  error((...), 0)
end

-- f(...), its results; a failure part way restores the parent stack and the default style.
local function RunGuarded(f, ...)
  local depth, resets = _MarkParents()
  return EndGuarded(gCurrentDefaultStyle, depth, resets, pcall(f, ...))
end

local function CreateDescribed(t)
  t.beginGroup = gBeginGroup
  gBeginGroup = 0
  GenericCreate(t)
  MakeDialog(t)
  PopWindow()
end

function DoWindow(t)
  RunGuarded(CreateDescribed, t)
end

local function BuildDialog(t)
  local saved = gCurrentDefaultStyle
  if t.name and t.name ~= "" then SetWindowName(t.name) end
  local i = 1
  while t[i] ~= nil do
    local entry = t[i]
    if type(entry) == "function" then
      entry()
    else
      _DescriptionError(t, "[" .. i .. "]", entry, "a window or another entry (a function)", "it is left out")
    end
    i = i + 1
  end
  typename = t.typename
  SetDefaultStyle(saved)
  if typename then PostCreate(t, typename) end
end

-- Names the current parent, creates t's children in it, restores the default style of before and
-- completes the window once its children exist. Entries that are not functions are reported and left
-- out.
function MakeDialog(t)
  if type(t) ~= "table" then
    _DescriptionError(nil, "MakeDialog", t, "a description table", "nothing is made")
    return
  end
  RunGuarded(BuildDialog, t)
end

-- Every window constructor calls it before it returns; scripts may replace it.
function Creating(type, t)
end

function Group(t)
  return function() MakeDialog(t) end
end

function SetBeginGroup(any)
  gBeginGroup = 1
end

function BeginGroup()
  return function() SetBeginGroup() end
end

function SelectLayer(i)
  return function() DoSelectLayer(i) end
end

function FitToChildren()
  return function() DoFitToChildren() end
end

function SetDefault(any)
  return function() end
end

function SetFocus(name)
  RealSetFocus(name)
end

function CustomCreator(any)
end

function Push(v)
  table.insert(gParent, 1, v)
end

function Pop()
  table.remove(gParent, 1)
end

---------------------------------------------------------------------------------------------------------
-- Styles

-- t[key], else the key along the default style's parent chain; false counts as missing. A chain that
-- comes back to a table it passed ends the search.
function GetTag(t, key, nested)
  local value = t[key]
  if value ~= nil and value ~= false then return value end
  local style = gCurrentDefaultStyle
  local seen = {}
  if nested then
    style = t.parent
    seen[t] = true
  end
  while style ~= nil and not seen[style] do
    value = style[key]
    if value ~= nil and value ~= false then return value end
    seen[style] = true
    style = style.parent
  end
  return nil
end

function SetDefaultStyle(s)
  gCurrentDefaultStyle = s
end

function SetStyle(s)
  return function() SetDefaultStyle(s) end
end

-- Whether s is the current default style or one of its ancestors.
local function IsInDefaultStyleChain(s)
  local seen = {}
  local style = gCurrentDefaultStyle
  while style ~= nil and not seen[style] do
    if style == s then return true end
    seen[style] = true
    style = style.parent
  end
  return false
end

-- A style already in the chain is not appended again: it would become its own ancestor.
function AppendStyle(s)
  return function()
    if IsInDefaultStyleChain(s) then
      DebugOut("AppendStyle: the style is already in the current style chain; not appended")
      return
    end
    s.parent = gCurrentDefaultStyle
    SetDefaultStyle(s)
  end
end

function ModifyStyle(s)
  return function()
    for key, value in pairs(s) do gCurrentDefaultStyle[key] = value end
  end
end

function PopStyle()
  return function()
    local parent = gCurrentDefaultStyle.parent
    if parent then SetDefaultStyle(parent) end
  end
end

---------------------------------------------------------------------------------------------------------
-- Values

function Color(r, g, b, a)
  return { r / 255, g / 255, b / 255, a and a / 255 or 1 }
end

function FColor(r, g, b, a)
  return { r, g, b, a or 1 }
end

function DistributeX(n)
  divisor = n + 1
  d = {}
  for i = 1, n do d[i] = i / divisor * gDialogWidth end
  return d
end

function DistributeY(n)
  local positions = {}
  for i = 1, n do positions[i] = i / (n + 1) * gDialogHeight end
  return positions
end

---------------------------------------------------------------------------------------------------------
-- Running dialogs

-- gReturnValue, reset.
local function TakeReturnValue()
  local value = gReturnValue
  gReturnValue = nil
  return value
end

-- Runs the dialog file in the modal layer id. A file that fails (missing, or with an error) takes its
-- layer with it, so that no empty layer is left holding the input, and the error goes on to the caller.
local function ReadModalFile(id, file)
  local ok, message = pcall(ReadFile, file)
  if not ok then
    DoPopModal(id)
    error(message, 0)
  end
end

function DoModal(file)
  local id = PushModal(file)
  ReadModalFile(id, file)
  DoFitToChildren()
  WaitForCloseMessage(id)
  return TakeReturnValue()
end

function DisplayDialog(t)
  local file = t[1]
  if file == nil or file == false or file == "" then
    DebugOut("DisplayDialog called with empty script; aborting")
    return
  end
  local id = PushModal(file)
  gDialogTable = t
  ReadModalFile(id, file)
  WaitForCloseMessage(id)
  return TakeReturnValue()
end

function DoMainWindow(file)
  PushModal(file)
  local depth = GetWindowDepth()
  ReadFile(file)
  DoFitToChildren()
  repeat
    gLastMessage = WaitForMessage()
  until GetWindowDepth() < depth
end

function SwapToModal(file)
  ClearModalChildren()
  ReadFile(file)
  DoFitToChildren()
end

-- Waits for the kModalClosed of id. Another modal's close is remembered, so that its own wait ends at
-- once; every other message is dropped.
function WaitForCloseMessage(id)
  while true do
    local msg = WaitForMessage()
    if msg ~= nil then
      gLastMessage = msg
      if msg.type == kModalClosed then
        if msg.name == id then return end
        gClosedWindows[msg.name] = true
      end
    end
    if gClosedWindows[id] then
      gClosedWindows[id] = nil
      return
    end
  end
end

function ModalReturn(v)
  gReturnValue = v
end

-- Where no dialog stands above the root screen, the close is refused (and logged) and v is not kept.
function CloseWindow(v)
  local close = _CloseWindowMessage()
  if close == nil then return end
  PostMessage(close)
  if v then ModalReturn(v) end
end

function PopModal(name)
  DoPopModal(name)
end

function ReadFile(file)
  return RunGuarded(dofile, file)
end

---------------------------------------------------------------------------------------------------------
-- Messages

-- Runs a command: a button's Lua command, or a call injected into the waiting script. A command that
-- fails is logged with its traceback and gives nil, and the wait goes on.
local function RunCommand(cmd)
  local _, result = xpcall(cmd, _AlertWithTraceback)
  return result
end

-- The next message: the newest queued one unless skipQueue, else what the script receives within
-- timeout milliseconds (nil: the next pass). Commands run here, inside the coroutine, before the next
-- message is handed out. A wait that a command interrupted goes on with the time that is left, so a
-- timeout ends when first asked for, however many commands came meanwhile.
function WaitForMessage(timeout, skipQueue)
  local deadline = timeout and GetTimer() + timeout
  local waited = false
  while true do
    if not skipQueue and #gMessageQueue > 0 then
      message = table.remove(gMessageQueue)
      return message
    end
    local wait = timeout
    if deadline then
      wait = deadline - GetTimer()
      if waited and wait <= 0 then return nil end
      if wait < 0 then wait = 0 end
    end
    waited = true
    local msg, cmd = HandleGetMessage(wait)
    if cmd then
      -- The message that came with the command is dropped.
      gYieldResult = RunCommand(cmd)
    elseif #gCommandQueue > 0 then
      cmd = table.remove(gCommandQueue)
      gYieldResult = RunCommand(cmd)
      if msg then table.insert(gMessageQueue, msg) end
    else
      return msg
    end
  end
end

function FlushMessages()
  while HandleGetMessage(1) ~= nil do
  end
  gCommandQueue = {}
  gMessageQueue = {}
end

-- Waits for the next frame, so that what was just made has been drawn; a message that comes meanwhile
-- is kept for the next WaitForMessage.
function WaitUntilDrawn()
  local msg = WaitForMessage(nil, true)
  if msg ~= nil then table.insert(gMessageQueue, msg) end
end

-- Waits ms milliseconds, running commands and keeping messages for the next WaitForMessage; with
-- keyAborts a key press ends it early (and is dropped).
function Pause(ms, keyAborts)
  local deadline = GetTimer() + ms
  while GetTimer() < deadline do
    local msg = WaitForMessage(deadline - GetTimer(), true)
    if msg ~= nil then
      if keyAborts and msg.type == kPressAnyKey then return end
      table.insert(gMessageQueue, msg)
    end
  end
end

function Yield(...)
  return coroutine.yield(...)
end

---------------------------------------------------------------------------------------------------------
-- Movie control: each native call runs outside the coroutine, which yields for it.

-- The result of f, run by the script layer on the main Lua state.
local function RunDeferred(f)
  gDeferredCommand = f
  return Yield()
end

function StartMovie(movie, translate, allowInput)
  DebugOut("StartMovie: Movie:" .. tostring(movie) .. " Translate:" .. tostring(translate) .. "  AllowInput:" ..
           tostring(allowInput))
  return RunDeferred(function() return _StartMovie(movie, translate, allowInput) end)
end

function IsMoviePlaying()
  return RunDeferred(function() return _IsMoviePlaying() end)
end

function SetMovieVariable(name, value)
  return RunDeferred(function() return _SetMovieVariable(name, value) end)
end

function GetMovieVariable(name, default)
  return RunDeferred(function() return _GetMovieVariable(name, default) end)
end

-- A movie until it ends, or an image for time milliseconds, in a modal layer of its own that is always
-- popped at the end; a key (unless the style's disableAbort) or a close ends it early.
function DisplaySplash(movie, image, time)
  local id = PushModal("DisplaySplash")
  local translate = GetTag({}, "translate") or false
  local allowInput = GetTag({}, "allowInput") or false
  local movieGiven = movie ~= nil and movie ~= ""
  inMovie = movieGiven and StartMovie(movie, translate, allowInput)
  local deadline = GetTimer() + time
  local disableAbort = GetTag({}, "disableAbort") or false
  local show = true
  if not inMovie then
    local overlay = GetTag({}, "splashoverlay") or Group({})
    if image then
      local why = not _HasMoviePlayer() and "no movie player is present" or
                  movieGiven and "the movie does not play" or "no movie is given"
      DebugOut("DisplaySplash: " .. why .. "; the picture " .. image .. " is shown for " .. time .. " ms")
      MakeDialog({ Bitmap({ name = "splashimage", image = image, autoscale = true, overlay }) })
      UpdateWindow()
      Pause(50)
      UpdateWindow()
      Pause(50)
    else
      show = false
    end
  end
  if show and inMovie ~= true and ImageLoaded("splashimage") ~= true then show = false end
  while show do
    local msg = WaitForMessage(1)
    if inMovie ~= true and GetTimer() > deadline then
      DebugOut("DisplaySplash: the picture's time is over")
      break
    end
    if msg ~= nil then
      if msg.type == kCloseWindow then
        DebugOut("message == kCloseWindow")
        break
      elseif msg.type == kModalClosed then
        if msg.name == id then
          DebugOut("message == kModalClosed")
          break
        end
        gClosedWindows[msg.name] = true
      elseif msg.type == kPressAnyKey and not disableAbort then
        break
      end
    end
    if inMovie == true and not IsMoviePlaying() then break end
  end
  if inMovie == true then StopMovie() end
  PopModal(id)
end

---------------------------------------------------------------------------------------------------------
-- Wrappers of native functions

function GetString(label, a1, a2, a3, a4, a5)
  local function Text(a)
    if a == nil or a == false then return "" end
    return tostring(a)
  end
  return _GetString(label, Text(a1), Text(a2), Text(a3), Text(a4), Text(a5))
end

function SetBitmap(name, image, scale)
  if scale == nil then scale = 1 end
  return _SetBitmap(name, image, scale)
end

function RegisterHotkey(key, button)
  if key and button then _RegisterHotkey(key, button) end
end

function SetState(key, value)
  if value == true then
    value = 1
  elseif value == false then
    value = 0
  end
  _SetState(tostring(key), tostring(value))
end

function Load(file, tableName)
  return _Load(file, tableName or "")
end

function Unload(file, tableName)
  return _Unload(file, tableName or "")
end

local pendingUnloads = {}

function DelayedUnload(file, tableName)
  pendingUnloads[#pendingUnloads + 1] = { file = file, tableName = tableName }
end

function Flush()
  local pending = pendingUnloads
  pendingUnloads = {}
  for i = 1, #pending do Unload(pending[i].file, pending[i].tableName) end
end

---------------------------------------------------------------------------------------------------------
-- Animation commands, run inside Lua key frames with thisAnim set to the animation's table and
-- thisAnim.current = { a = timeline, kf = key frame }. Gosub pushes a copy of the current position, so a
-- later change of thisAnim.current cannot alter the return address.

function Gosub(timeline, frame)
  local stack = thisAnim.stack
  stack[#stack + 1] = { a = thisAnim.current.a, kf = thisAnim.current.kf }
  thisAnim.switchtotimeline = timeline
  if frame then thisAnim.jumpto = frame end
end

function Returnsub()
  local stack = thisAnim.stack
  local top = stack[#stack]
  if top == nil then
    _ALERT("Error! Animation stack empty, but Returnsub() was called!")
    return
  end
  stack[#stack] = nil
  thisAnim.switchtotimeline = top.a
  thisAnim.jumpto = top.kf + 1
end

function GotoFrame(frame)
  thisAnim.jumpto = frame
end

-- The player switches timelines on switchtotimeline, as Gosub and Returnsub set it.
function GotoTimeline(timeline, frame)
  thisAnim.switchtotimeline = timeline
  if frame then thisAnim.jumpto = frame end
end

---------------------------------------------------------------------------------------------------------
-- Stubs of services this build does not have

local function Nothing() end
local function Zero() return 0 end
local function False() return false end

for _, name in ipairs({ "FB_SetState", "Facebook_PostNewsStream", "Facebook_PostPhoto", "Facebook_FriendList",
                        "FBPauseAudio", "Facebook_TriggerMedalPopup", "Facebook_StartLogin", "Facebook_UpdateLogin",
                        "Facebook_StopLogin", "Facebook_StartLogout", "Facebook_UpdateLogout", "Facebook_StopLogout",
                        "Facebook_IsLoggedIn", "Facebook_SaveCurrentUser", "Facebook_LogoutCurrentUser",
                        "Facebook_RemoveRequest", "SetGlobalIntPreference", "CommitQueuedSaves" }) do
  _G[name] = Nothing
end
for _, name in ipairs({ "FB_GetScreenWidth", "FB_GetScreenHeight", "GetModalWindowTime", "GetGlobalIntPreference" }) do
  _G[name] = Zero
end
for _, name in ipairs({ "IsModalWindowOpen", "Facebook_IsVersionTwo" }) do
  _G[name] = False
end
function FB_GetTopModalWindow()
  return ""
end
