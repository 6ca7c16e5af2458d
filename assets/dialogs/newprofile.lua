-- A new profile's name: Create shows while the field holds text, trims the name of white space before and
-- after it, refuses it when nothing is left or another profile has it, and answers with { name = <the
-- trimmed name> }; Cancel answers with its own name.
local function Create()
  local name = TrimmedName(GetLabel("playername"))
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
      hintwindow = "refusal", fullhint = "16 letters at most.", glyphhint = "The game has no such letter.",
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
