-- The profiles: the player-choice screen's ten buttons (UpdatePlayerChoices labels them), and New,
-- Select, Delete and Close. Select and Delete note the player whose button is on, and the name, before
-- they close. Under the buttons a line says who plays, or what the last choice came to.
local function Player(i)
  return UiButton("button" .. i, "", 40 + (i % 2) * 164, 92 + math.floor(i / 2) * 52,
                  { type = kRadio, graphics = gToggleLooks, scale = 0.7 })
end
local function Choose(name)
  return function()
    gChosenPlayer = GetCurrentSelectedUser()
    gChosenName = GetSelectedPlayerName()
    CloseWindow(name)
  end
end

local players = { BeginGroup() }
for i = 0, 9 do players[#players + 1] = Player(i) end
players.name = "players"
players.x, players.y, players.w, players.h = 0, 0, 560, 400
players[#players + 1] = UiButton("new", "New", 372, 92, { scale = 0.7, close = true })
players[#players + 1] = UiButton("select", "Select", 372, 144, { scale = 0.7, command = Choose("select") })
players[#players + 1] = UiButton("delete", "Delete", 372, 196, { scale = 0.7, command = Choose("delete") })
players[#players + 1] = Text {
  name = "note", x = 40, y = 352, w = 480, h = 30, font = gTextFont, flags = kHAlignCenter,
  label = "#" .. AsLabel(gProfilesNote or ("Playing: " .. GetCurrentUserName())),
}
players[#players + 1] = UiButton("close", "Close", 372, 300, { scale = 0.7, close = true, cancel = true })

MakeDialog {
  Panel("Profiles", false, { ChoosePlayerWindow(players) }),
}
