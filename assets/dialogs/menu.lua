-- The menu: each button closes it with its name (OpenMenu in scripts/dialogs.lua acts on it).
MakeDialog {
  Panel("Tinmarquee", false, {
    UiButton("continue", "Continue", kCenter, 104, { close = true, default = true, cancel = true }),
    UiButton("options", "Options", kCenter, 170, { close = true }),
    UiButton("profiles", "Profiles", kCenter, 236, { close = true }),
    UiButton("quit", "Quit", kCenter, 302, { close = true }),
  }),
}
