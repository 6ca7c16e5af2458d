-- A new profile's name: Create shows while the field holds text, refuses an empty name or one in use, and
-- answers with { name = <the name> }; Cancel answers with its own name.
local function Create()
  local name = GetLabel("playername")
  local refusal = RefuseName(name)
  if refusal ~= nil then
    SetLabel("refusal", refusal)
  else
    ModalReturn({ name = name })
    CloseWindow()
  end
end

MakeDialog {
  Panel("New profile", true, {
    TextEdit {
      name = "playername", x = 50, y = 86, w = 260, h = 30, length = 16, label = "Your name",
      clearinitial = true, enablewindow = "create", font = gTextFont,
    },
    Text { name = "refusal", x = 50, y = 118, w = 260, h = 24, label = "#", font = gTextFont },
    UiButton("create", "Create", 30, 150, { scale = 0.6, default = true, command = Create }),
    UiButton("cancel", "Cancel", 198, 150, { scale = 0.6, close = true, cancel = true }),
  }),
  function()
    SetWindowVisible("create", false)
    SetFocus("playername")
  end,
}
