-- The quit question: Yes ends the game, No (or Escape) goes back to it.
MakeDialog {
  Panel("Quit the game?", true, {
    UiButton("yes", "Yes", 30, 120, { scale = 0.6, close = true, default = true }),
    UiButton("no", "No", 198, 120, { scale = 0.6, close = true, cancel = true }),
  }),
}
