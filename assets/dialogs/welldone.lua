-- The end of the game: the coin is found.
MakeDialog {
  Panel("Well done!", true, {
    Text { name = "praise", x = 30, y = 84, w = 300, h = 30, label = "#The coin is yours.", font = gTextFont,
           flags = kHAlignCenter },
    UiButton("tomenu", "Menu", kCenter, 130, { scale = 0.6, close = true, default = true }),
  }),
}
