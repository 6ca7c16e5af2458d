-- Whether to delete the profile gProfileAsked names: Delete deletes it, Keep (or Escape, or Enter) keeps it.
MakeDialog {
  Panel("Delete?", true, {
    Text { name = "question", x = 20, y = 84, w = 320, h = 30, font = gTextFont, flags = kHAlignCenter,
           label = "#" .. AsLabel(ShortName(gProfileAsked) .. " and its game") },
    UiButton("yes", "Delete", 30, 130, { scale = 0.6, close = true }),
    UiButton("no", "Keep", 198, 130, { scale = 0.6, close = true, default = true, cancel = true }),
  }),
}
