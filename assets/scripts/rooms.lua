-- The two rooms: the workshop (a lever that opens the door, a safe whose dial opens it on the key, a gem
-- that glows and sparkles, a note, the sky scrolling past the window) and the vault behind the door (a
-- chest the key opens, and the coin inside it). Each room is a play field in a modal layer of its own,
-- built from its layout file; what the player has done (gState) decides what it shows.

local kLeverLimit = 35                 -- degrees a pull must reach to open the door
-- The dial's angle that opens the safe, give or take kDialSlack: its picture's mark, drawn at the top,
-- then points down and to the right, as the note says.
local kDialMark = 135
local kDialSlack = 20
local kLeverFoot = { x = 672, y = 510 } -- where the lever turns, on the play field
local kDialCentre = { x = 168, y = 420 }

-- The modal layer of the room that is up, and its name.
local roomLayer = nil
gRoom = nil
-- When the gem's sparkle was struck (no second one while it lasts).
local sparkleStruck = nil
gGemHovered = false

local function Shown(name, shown) SetWindowVisible(name, shown) end

-- An angle of 0 ... 360 as -180 ... 180.
local function Signed(degrees)
  degrees = degrees % 360
  if degrees > 180 then return degrees - 360 end
  return degrees
end

---------------------------------------------------------------------------------------------------------
-- What the player holds: the key, the lever or the dial, from the press on it until the button is let go.
-- The scripts move it themselves, every 16 ms and at the release, from where the pointer is: it follows
-- however fast the pointer goes, and the release is heard wherever it happens over the room (the item's
-- own OnMouseUp, or the main loop's "mouse:up" when no window took it). A hold ended any other way (the
-- pause or another dialog opened over it, the window lost the focus, the Menu button took the release:
-- the item's OnPressEnded) acts on nothing, wherever the pointer stands.

-- { follow = function(x, y), release = function(), abandon = function(follow) } while something is held.
local held = nil

local function Pointer() return gApplication.MouseX or 0, gApplication.MouseY or 0 end

local function Hold(follow, release, abandon)
  held = { follow = follow, release = release, abandon = abandon }
end

local function FollowHeld()
  if held ~= nil then held.follow(Pointer()) end
end

-- The button was let go: what is held follows the pointer to where it is, then is let go.
function ReleaseHeld()
  if held == nil then return end
  local letGo = held
  held = nil
  letGo.follow(Pointer())
  letGo.release()
end

-- The hold ended without a release over the room: what is held acts on nothing. Its `abandon` is given
-- its `follow`, for a thing that may still catch up with the pointer without acting.
function AbandonHeld()
  if held == nil then return end
  local letGo = held
  held = nil
  letGo.abandon(letGo.follow)
end

-- The pointer's angle about a point, in degrees clockwise from straight up.
local function AngleAbout(centre, x, y)
  return math.deg(math.atan2(x - centre.x, centre.y - y))
end

-- Holds an item that turns about `centre` with the pointer: it turns by as much as the pointer has gone
-- round since the press, through `turn`(angle); `release` or `abandon` follows.
local function HoldTurning(name, centre, turn, release, abandon)
  local x, y = Pointer()
  local pointerAngle = AngleAbout(centre, x, y)
  local angle = GetProperty(name, "angle")
  Hold(function(px, py)
         local now = AngleAbout(centre, px, py)
         angle = angle + Signed(now - pointerAngle)
         pointerAngle = now
         turn(angle)
       end, release, abandon)
end

---------------------------------------------------------------------------------------------------------
-- The inventory bar: what the player holds shows in every room, each thing in the first slot left free
-- by those before it, so a slot a used thing leaves goes to the next.

-- What the bar can hold, in the order the game hands it out: the window that shows it, its size, and
-- the progress field that reads "bar" while the player holds it.
local kBarThings = {
  { holder = "keyholder", field = "key", w = 64, h = 32 },
  { holder = "coinholder", field = "coin", w = 48, h = 48 },
}

-- Where a thing of w x h stands, centred in the bar's slot number `slot` (from 1, left to right).
local function SlotPlace(slot, w, h)
  return 119 + 110 * (slot - 1) - w / 2, 722 - h / 2
end

-- Where each thing held stands, by its holder's name, and the first slot left free.
local function BarPlaces()
  local places, slot = {}, 1
  for _, thing in ipairs(kBarThings) do
    if gState[thing.field] == "bar" then
      local x, y = SlotPlace(slot, thing.w, thing.h)
      places[thing.holder] = { x = x, y = y }
      slot = slot + 1
    end
  end
  return places, slot
end

-- Shows what the player holds, each in its slot, and hides the rest.
local function ShowBar()
  local places = BarPlaces()
  for _, thing in ipairs(kBarThings) do
    local place = places[thing.holder]
    Shown(thing.holder, place ~= nil)
    if place ~= nil then MovePosition(thing.holder, place.x, place.y) end
  end
end

---------------------------------------------------------------------------------------------------------
-- The workshop

-- The sky drifts past the window: a window of the repeating picture moves across it.
local function SkyDraw()
  local u = (gShader.time or 0) * 0.01
  gShader.flag = 8
  gShader.texcoord1_u = u
  gShader.texcoord1_v = 0
  gShader.texcoord2_u = u + 240 / 512
  gShader.texcoord2_v = 1
end

-- Under the pointer the gem glows: its picture drawn again over it adding light, its strength pulsing.
-- The gem itself is drawn as ever, so the floor never shows through it.
local function GemGlowDraw()
  gShader.flag = 2 + 16
  gShader.blendmode = 2
  gShader.alpha = 0.35 + 0.15 * math.sin((gShader.time or 0) * 6)
end

local function GemEntered()
  gGemHovered = true
  Shown("gem_glow", true)
  if sparkleStruck == nil or GetTimer() - sparkleStruck > 3000 then
    sparkleStruck = GetTimer()
    StrikeGFX("fx/sparkle.lua", { window = "gem", x = 912, y = 626, texture = "images/fx/spark.png" })
  end
end

local function GemLeft()
  gGemHovered = false
  Shown("gem_glow", false)
end

local function ReadNote()
  PlaySound("audio/sfx/click.ogg")
  OpenDialog("dialogs/note.lua", "Note shown")
  return true
end

local ReleaseDial
-- The dial turns while it is held; let go at its mark, it opens the safe. A hold broken off leaves it
-- turned as far as the pointer went, opening nothing.
local function GrabDial()
  if gState.safe == 0 and held == nil then
    HoldTurning("safe_dial", kDialCentre, function(angle) SetAngle("safe_dial", angle % 360) end, ReleaseDial,
                function(follow) follow(Pointer()) end)
  end
  return true
end

local function ShowSafe()
  local open = gState.safe == 1
  Shown("safe", not open)
  Shown("safe_dial", not open)
  Shown("safe_open", open)
  Shown("key", open and gState.key == "safe")
end

function ReleaseDial()
  if gState.safe == 1 then return end
  local angle = GetProperty("safe_dial", "angle")
  if math.abs(angle - kDialMark) <= kDialSlack then
    PlaySound("audio/sfx/lever.ogg")
    SetProgress("safe", 1)
    DebugOut("The safe is open")
    ShowSafe()
  end
end

local function TakeKey()
  if gState.key ~= "safe" then return true end
  PlaySound("audio/sfx/key_pickup.ogg")
  SetProgress("key", "bar")
  DebugOut("The key is in the bar")
  Shown("key", false)
  ShowBar()
  return true
end

local function OpenDoor()
  SetProgress("door", 1)
  PlaySound("audio/sfx/lever.ogg")
  PlayAnimation("door", "main")
end

-- The lever follows the hand about its foot, between upright and its limit; pulled to the limit it opens
-- the door and stays there. Let go before, however the hold ends, it falls back upright.
local function TurnLever(angle)
  if gState.door == 1 then return end
  angle = math.max(0, math.min(kLeverLimit, angle))
  SetAngle("lever", angle)
  if angle >= kLeverLimit then
    held = nil
    OpenDoor()
  end
end

local function DropLever()
  if gState.door == 0 then SetAngle("lever", 0) end
end

local function GrabLever()
  if gState.door == 0 and held == nil then HoldTurning("lever", kLeverFoot, TurnLever, DropLever, DropLever) end
  return true
end

-- Called every 16 ms while the workshop is up.
local function KeepLever()
  if IsItemExist("lever") and gState.door == 1 then SetAngle("lever", kLeverLimit) end
end

-- Whether the item's animation shows its last frame (its timeline holds there once played).
local function AtLastFrame(name)
  local count = GetFrameCount(name)
  return count > 0 and GetFrame(name) == count - 1
end

local doorShownOpen = false
-- Once the door has swung open the way through shows.
local function WatchDoor()
  if gState.door == 1 and not doorShownOpen and AtLastFrame("door") then
    doorShownOpen = true
    DebugOut("The door is open")
    Shown("to_vault", true)
  end
end

-- A press goes on to the items behind the one that took it (the arrow lies over the door), so a way
-- through is taken only from the room it leaves.
local function EnterVault()
  if gRoom == "workshop" and gState.door == 1 then
    PlaySound("audio/sfx/click.ogg")
    ShowRoom("vault")
  end
  return true
end

local function SetUpWorkshop()
  ShowSafe()
  if gState.door == 1 then SetFrame("door", GetFrameCount("door") - 1) end
  EnableEventListen("gem", true)
  Shown("gem_glow", false)
  -- The lever turns about the foot of its stick (kLeverFoot), 32 pixels left of its picture's middle and
  -- 42 below: the picture leaves room on its right for the pulled lever.
  AnimactionStart({ name = "leverfoot", { time = 0, rs = 0.001, x = -32, y = 42 } }, "lever")
  if gState.door == 1 then SetAngle("lever", kLeverLimit) end
  doorShownOpen = gState.door == 1
  Shown("to_vault", doorShownOpen)
end

---------------------------------------------------------------------------------------------------------
-- The vault

local function EnterWorkshop()
  if gRoom == "vault" then
    PlaySound("audio/sfx/click.ogg")
    ShowRoom("workshop")
  end
  return true
end

-- The arrow back bobs to catch the eye (a looping Animaction, which the pause freezes).
local function BobArrow(name)
  AnimactionStart({ name = "bob", flags = 1 + 2,
                    { time = 0.5, mod = 5, mx = -10 },
                    { time = 0.5, mod = 5, mx = 10 } }, name)
end

-- The coin flies from the chest into the bar's first free slot, spinning, and the game is won. There
-- the bar's own coin, which every room shows, takes its place, and "Well done!" is owed: it opens once no
-- other dialog is (a Menu opened during the flight stays as it is). Leaving the vault ends the flight
-- unfinished (LeaveVault); the coin flies again when the vault is next shown.
local function FlyCoin()
  DebugOut("The coin flies")
  Shown("coin", true)
  PlaySound("audio/sfx/coin.ogg")
  local _, slot = BarPlaces()
  local x, y = SlotPlace(slot, 48, 48)
  AnimactionStart({ name = "coinflight",
                    { time = 1.2, mod = 3, tx = x, ty = y, rs = 720,
                      onEnd = function()
                        SetProgress("coin", "bar")
                        Shown("coin", false)
                        ShowBar()
                        DebugOut("The coin is in the bar")
                        OweWellDone()
                      end } }, "coin")
end

-- Another room, or another profile's game, would take the coin's landing for its own.
local function LeaveVault()
  AnimactionStop("coinflight", "coin")
end

local chestOpening = false
-- Once the chest's lid is up the coin flies.
local function WatchChest()
  if chestOpening and AtLastFrame("chest") then
    chestOpening = false
    FlyCoin()
  end
end

-- The chest's opening and the key's use are stored together; a game stored at any later moment goes on
-- to the coin's flight when the vault is shown again (SetUpVault).
local function OpenChest()
  gState.chest = 1
  gState.key = "used"
  SaveState()
  DebugOut("The chest opens")
  PlaySound("audio/sfx/chest_open.ogg")
  PlayAnimation("chest", "main")
  chestOpening = true
end

local function SetUpVault()
  if gState.chest == 1 then SetFrame("chest", GetFrameCount("chest") - 1) end
  -- The chest's coin shows only in flight; once held, the bar shows it.
  Shown("coin", false)
  if gState.coin == "bar" then DebugOut("The coin is in the bar") end
  SetAngle("to_workshop", 180)
  BobArrow("to_workshop")
  -- An open chest whose coin never reached the bar (the game ended meanwhile): the coin flies now.
  chestOpening = gState.chest == 1 and gState.coin ~= "bar"
end

---------------------------------------------------------------------------------------------------------
-- The inventory bar

-- Whether the pointer, which carries the key, is over the chest.
local function KeyOverChest()
  if not IsItemExist("chest") then return false end
  local x, y = gApplication.MouseX or -1, gApplication.MouseY or -1
  local left, top = GetProperty("chest", "pos_x"), GetProperty("chest", "pos_y")
  return x >= left and x < left + GetProperty("chest", "width") and y >= top and y < top + GetProperty("chest", "height")
end

-- Dropped on the chest the key opens it and leaves the bar; anywhere else it goes back to its slot.
local function DropBagKey()
  if gState.chest == 0 and KeyOverChest() then OpenChest() end
  ShowBar()
end

-- The key held keeps the point it was taken by under the pointer. It is taken from its slot, where every
-- drop but the one on the chest leaves it, and so does a hold broken off.
local function GrabBagKey()
  if held ~= nil then return true end
  local x, y = Pointer()
  local slot = BarPlaces().keyholder
  if slot == nil then return true end
  local dx, dy = x - slot.x, y - slot.y
  Hold(function(px, py) MovePosition("keyholder", px - dx, py - dy) end, DropBagKey, ShowBar)
  return true
end

-- The key and the coin in the bar, each alone in a plain window (the key's the player drags). Every room
-- has them; ShowBar shows and places them.
local function BagKey()
  return Window {
    name = "keyholder", w = 64, h = 32,
    GameItem { name = "bagkey", w = 64, h = 32, graphics = "images/items/key.png",
               OnClick = GrabBagKey, OnMouseUp = ReleaseHeld, OnPressEnded = AbandonHeld },
  }
end

local function BagCoin()
  return Window {
    name = "coinholder", w = 48, h = 48,
    GameItem { name = "bagcoin", w = 48, h = 48, graphics = "images/items/coin.png" },
  }
end

---------------------------------------------------------------------------------------------------------
-- Items from the layout files

-- Each item's picture and what it does, by its name in the layout files.
gItemLooks = {
  background = { graphics = "images/background.png" },
  sky = { graphics = "images/sky.png", w = 240, h = 264, OnDraw = SkyDraw },
  window_frame = { graphics = "images/workshop/window_frame.png" },
  note = { graphics = "images/workshop/note.png", OnClick = ReadNote },
  door = { animation = "images/workshop/door.xml", OnClick = EnterVault },
  lever = { graphics = "images/items/lever.png", OnClick = GrabLever, OnMouseUp = ReleaseHeld,
            OnPressEnded = AbandonHeld },
  safe = { graphics = "images/workshop/safe.png" },
  safe_open = { graphics = "images/workshop/safe_open.png" },
  safe_dial = { graphics = "images/workshop/safe_dial.png", OnClick = GrabDial, OnMouseUp = ReleaseHeld,
                OnPressEnded = AbandonHeld },
  key = { graphics = "images/items/key.png", OnClick = TakeKey },
  gem = { graphics = "images/items/gem.png", OnMouseEnter = GemEntered, OnMouseLeave = GemLeft },
  gem_glow = { graphics = "images/items/gem.png", OnDraw = GemGlowDraw },
  to_vault = { graphics = "images/workshop/arrow.png", OnClick = EnterVault },
  inventory_bar = { graphics = "images/workshop/inventory_bar.png" },
  vault_background = { graphics = "images/vault/background.png" },
  chest = { animation = "images/items/chest.xml" },
  coin = { graphics = "images/items/coin.png" },
  to_workshop = { graphics = "images/workshop/arrow.png", OnClick = EnterWorkshop },
}

-- One item of a layout file (see globals.lua).
function MakeLayoutItem(name, x, y, opacity)
  local look = gItemLooks[name] or { graphics = "images/" .. name .. ".png" }
  local description = { name = name, x = x, y = y, color = Color(255, 255, 255, opacity) }
  for key, value in pairs(look) do description[key] = value end
  GameItem(description)()
  -- An animation's item stands with its frames' registration point on x, y, while the layout gives the
  -- top-left of their union: put that where the layout says.
  if look.animation then MovePosition(name, x, y) end
end

---------------------------------------------------------------------------------------------------------
-- Showing a room

local kRooms = {
  workshop = { batch = "levels/workshop.lua", setUp = SetUpWorkshop, watch = function() KeepLever() WatchDoor() end },
  vault = { batch = "levels/vault.lua", setUp = SetUpVault, watch = WatchChest, leave = LeaveVault },
}

-- Replaces the room that is up (and any dialog above it) with `name`, as the progress says, and logs
-- "Room shown: <name>" once it has been drawn. The room that is up is left at once: its rules stop, what
-- it has under way ends (its `leave`), and its ways out (a click that reaches both the arrow and the door
-- behind it) no longer lead anywhere.
function ShowRoom(name)
  local previous = gRoom
  gRoom = nil
  if previous ~= nil and kRooms[previous].leave ~= nil then kRooms[previous].leave() end
  local room = kRooms[name]
  if room == nil then
    DebugOut("No room " .. tostring(name) .. "; the workshop instead")
    name = "workshop"
    room = kRooms[name]
  end
  -- The batch first, while the room that is up stays: a picture asked for before its atlas is built
  -- would get a texture of its own.
  Load(room.batch, name)
  while not IsBatchLoaded(room.batch, name) do WaitUntilDrawn() end
  if roomLayer ~= nil then DoPopModal(roomLayer) end
  if previous ~= nil and previous ~= name then Unload(kRooms[previous].batch, previous) end
  if gState.room ~= name then SetProgress("room", name) end
  sparkleStruck = nil
  gGemHovered = false
  held = nil
  roomLayer = PushModal("room")
  MakeDialog {
    GameWindow {
      name = "field",
      function() CreateLayout("layouts/" .. name .. ".xml") end,
      BagKey(),
      BagCoin(),
      Button {
        name = "menu", x = 884, y = 12,
        graphics = { "images/ui/button_normal.png", "images/ui/button_pressed.png", "images/ui/button_rollover.png" },
        scale = 0.6,
        sound = "audio/sfx/click.ogg",
        command = function() OpenMenu() end,
        Text { name = "label", w = 132, h = 36, label = "#Menu", font = gUiFont, flags = kPushButtonAlignment },
      },
    },
  }
  ShowBar()
  room.setUp()
  gRoom = name
  WaitUntilDrawn()
  DebugOut("Room shown: " .. name)
end

-- The room's rules, every 16 ms (from ProcessGame).
function WatchRoom()
  if gRoom ~= nil and not IsGamePaused() then
    FollowHeld()
    kRooms[gRoom].watch()
  end
end
