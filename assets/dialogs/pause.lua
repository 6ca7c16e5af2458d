-- The pause: the game stands still until Resume (or Escape, or Enter).
MakeDialog {
  Panel("Paused", true, {
    UiButton("resume", "Resume", kCenter, 120, { close = true, default = true, cancel = true }),
  }),
}
