-- Said once a run, the first time the progress could not be saved (a full disk, a data folder that
-- cannot be written): the game goes on, but what is done from here on may be lost.
MakeDialog {
  Panel("Not saved", true, {
    Text { name = "why", x = 20, y = 80, w = 320, h = 30, label = "#Your progress cannot be saved.",
           font = gTextFont, flags = kHAlignCenter },
    UiButton("ok", "OK", kCenter, 130, { scale = 0.6, close = true, default = true, cancel = true }),
  }),
}
