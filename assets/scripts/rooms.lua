-- The two rooms: the workshop (a lever that opens the door, a safe whose dial opens it on the key, a gem
-- that glows and sparkles, a note, the sky scrolling past the window) and the vault behind the door (a
-- chest the key opens, and the coin inside it). Each room is a play field in a modal layer of its own,
-- built from its layout file; what the player has done (gState) decides what it shows.

local kSlotKey = { x = 87, y = 706 }   -- the key's place in the inventory bar's first slot (64 x 32)
local kSlotCoin = { x = 205, y = 698 } -- the coin's in the second (48 x 48)
local kLeverLimit = 35                 -- degrees a pull must reach to open the door
local kDialMark = 120                  -- the dial's angle that opens the safe, give or take kDialSlack
local kDialSlack = 12

-- The modal layer of the room that is up, and its name.
local roomLayer = nil
gRoom = nil
-- When the gem's sparkle was struck (no second one while it lasts).
local sparkleStruck = nil
gGemHovered = false

local function Shown(name, shown) SetWindowVisible(name, shown) end

-- The item in use (dragged) from now on. A turned item's release ends its own use but leaves its name
-- in use, which would keep every other item from being used: the earlier one is let go first.
local function Use(name)
  SetUsable("", false)
  SetUsable(name, true)
end

-- An angle of 0 ... 360 as -180 ... 180.
local function Signed(degrees)
  if degrees > 180 then return degrees - 360 end
  return degrees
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

-- Under the pointer the gem glows: drawn adding light, its strength pulsing.
local function GemDraw()
  if gGemHovered then
    gShader.flag = 2 + 16
    gShader.blendmode = 2
    gShader.alpha = 0.8 + 0.2 * math.sin((gShader.time or 0) * 6)
  else
    gShader.flag = 0
  end
end

local function GemEntered()
  gGemHovered = true
  if sparkleStruck == nil or GetTimer() - sparkleStruck > 3000 then
    sparkleStruck = GetTimer()
    StrikeGFX("fx/sparkle.lua", { window = "gem", x = 912, y = 626, texture = "images/fx/spark.png" })
  end
end

local function GemLeft() gGemHovered = false end

local function ReadNote()
  PlaySound("audio/sfx/click.ogg")
  OpenDialog("dialogs/note.lua", "Note shown")
  return true
end

-- The dial turns while it is held; let go at its mark, it opens the safe.
local function GrabDial()
  if gState.safe == 0 then Use("safe_dial") end
  return true
end

local function ShowSafe()
  local open = gState.safe == 1
  Shown("safe", not open)
  Shown("safe_dial", not open)
  Shown("safe_open", open)
  Shown("key", open and gState.key == "safe")
end

local function ReleaseDial()
  SetUsable("", false)
  if gState.safe == 1 then return end
  local angle = GetProperty("safe_dial", "angle")
  if math.abs(angle - kDialMark) <= kDialSlack then
    PlaySound("audio/sfx/lever.ogg")
    SetProgress("safe", 1)
    ShowSafe()
  end
end

local function TakeKey()
  if gState.key ~= "safe" then return true end
  PlaySound("audio/sfx/key_pickup.ogg")
  SetProgress("key", "bar")
  Shown("key", false)
  Shown("keyholder", true)
  return true
end

-- The lever is pulled by dragging it about its middle; its swing is kept between upright and its limit.
local function GrabLever()
  if gState.door == 0 then Use("lever") end
  return true
end

local function OpenDoor()
  SetProgress("door", 1)
  PlaySound("audio/sfx/lever.ogg")
  PlayAnimation("door", "main")
end

-- Called every 16 ms while the workshop is up.
local function KeepLever()
  if not IsItemExist("lever") then return end
  if gState.door == 1 then
    SetAngle("lever", kLeverLimit)
    SetRotateSpeed("lever", 0)
    return
  end
  local angle = Signed(GetProperty("lever", "angle"))
  if angle < 0 then
    SetAngle("lever", 0)
    SetRotateSpeed("lever", 0)
  elseif angle >= kLeverLimit then
    SetUsable("", false)
    OpenDoor()
  end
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
  SetRotatable("lever", { limitup = 4, limitdown = -4, acceleration = 4, torsion = 20 })
  -- The lever turns about the foot of its stick, 42 pixels below its middle.
  AnimactionStart({ name = "leverfoot", { time = 0, rs = 0.001, x = 0, y = 42 } }, "lever")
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

-- The coin flies from the chest into the bar's second slot, spinning, and the game is won.
local function FlyCoin()
  Shown("coin", true)
  PlaySound("audio/sfx/coin.ogg")
  AnimactionStart({ name = "coinflight",
                    { time = 1.2, mod = 3, tx = kSlotCoin.x, ty = kSlotCoin.y, rs = 720,
                      onEnd = function()
                        SetProgress("coin", "bar")
                        DebugOut("The coin is in the bar")
                        ShowWellDone()
                      end } }, "coin")
end

local chestOpening = false
-- Once the chest's lid is up the coin flies.
local function WatchChest()
  if chestOpening and AtLastFrame("chest") then
    chestOpening = false
    FlyCoin()
  end
end

local function OpenChest()
  SetProgress("chest", 1)
  SetProgress("key", "used")
  PlaySound("audio/sfx/chest_open.ogg")
  PlayAnimation("chest", "main")
  chestOpening = true
end

local function SetUpVault()
  if gState.chest == 1 then SetFrame("chest", GetFrameCount("chest") - 1) end
  Shown("coin", false)
  if gState.coin == "bar" then
    MovePosition("coin", kSlotCoin.x, kSlotCoin.y)
    Shown("coin", true)
  end
  SetAngle("to_workshop", 180)
  BobArrow("to_workshop")
  chestOpening = false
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

local function GrabBagKey()
  Use("bagkey")
  return true
end

-- Dropped on the chest the key opens it; anywhere else it goes back to its slot.
local function DropBagKey()
  if GetUsable() ~= "bagkey" then return end
  SetUsable("bagkey", false)
  if gState.chest == 0 and KeyOverChest() then
    Shown("keyholder", false)
    MovePosition("keyholder", kSlotKey.x, kSlotKey.y)
    OpenChest()
  else
    MovePosition("keyholder", kSlotKey.x, kSlotKey.y)
  end
end

-- The key in the bar: alone in a plain window, which a move-type item drags along. Every room has it,
-- shown while the key is in the bar.
local function BagKey()
  return Window {
    name = "keyholder", x = kSlotKey.x, y = kSlotKey.y, w = 64, h = 32,
    GameItem { name = "bagkey", w = 64, h = 32, type = 2, graphics = "images/items/key.png",
               OnClick = GrabBagKey, OnMouseUp = DropBagKey },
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
  lever = { graphics = "images/items/lever.png", type = 4, OnClick = GrabLever, OnMouseUp = function() SetUsable("", false) end },
  safe = { graphics = "images/workshop/safe.png" },
  safe_open = { graphics = "images/workshop/safe_open.png" },
  safe_dial = { graphics = "images/workshop/safe_dial.png", type = 3, OnClick = GrabDial, OnMouseUp = ReleaseDial },
  key = { graphics = "images/items/key.png", OnClick = TakeKey },
  gem = { graphics = "images/items/gem.png", OnDraw = GemDraw, OnMouseEnter = GemEntered, OnMouseLeave = GemLeft },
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
  vault = { batch = "levels/vault.lua", setUp = SetUpVault, watch = WatchChest },
}

-- Replaces the room that is up (and any dialog above it) with `name`, as the progress says, and logs
-- "Room shown: <name>" once it has been drawn.
function ShowRoom(name)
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
  if gRoom ~= nil and gRoom ~= name then Unload(kRooms[gRoom].batch, gRoom) end
  gRoom = nil
  if gState.room ~= name then SetProgress("room", name) end
  sparkleStruck = nil
  gGemHovered = false
  roomLayer = PushModal("room")
  MakeDialog {
    GameWindow {
      name = "field",
      function() CreateLayout("layouts/" .. name .. ".xml") end,
      BagKey(),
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
  Shown("keyholder", gState.key == "bar")
  room.setUp()
  gRoom = name
  WaitUntilDrawn()
  DebugOut("Room shown: " .. name)
end

-- The room's rules, every 16 ms (from ProcessGame).
function WatchRoom()
  if gRoom ~= nil and not IsGamePaused() then kRooms[gRoom].watch() end
end
