-- The note pinned to the workshop's wall, in rich text.
MakeDialog {
  Panel("A note", false, {
    Text {
      name = "notetext", x = 44, y = 96, w = 472, h = 200, font = gTextFont,
      label = "#<center><i>To whoever finds my workshop,</i></center><br><br>" ..
              "The <b>lever</b> by the door opens it, if you pull it all the way.<br>" ..
              "The <b>safe</b> answers its dial when the mark points down and to the right.<br>" ..
              "What the safe keeps opens what the <b>vault</b> keeps.<br><br>" ..
              "<right><i>- the old tinsmith</i></right>",
    },
    UiButton("close", "Close", kCenter, 306, { close = true, default = true, cancel = true }),
  }),
}
