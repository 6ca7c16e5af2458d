-- The one screen: a picture filling it, a text, and a button that plays a sound and closes the screen.
local lettering = { "__DEFAULT", 30, Color(255, 244, 214) }

MakeDialog {
  Bitmap {
    name = "picture",
    image = "images/background.png",
    Text {
      name = "greeting",
      x = kCenter, y = 570, w = 700, h = 40,
      label = "hello_greeting",
      font = lettering,
      flags = kHAlignCenter,
    },
    Button {
      name = "goodbye",
      x = kCenter, y = 640,
      graphics = { "images/ui/button_normal.png", "images/ui/button_pressed.png", "images/ui/button_rollover.png" },
      sound = "audio/sfx/click.ogg",
      close = true,
      Text { name = "label", w = 220, h = 60, label = "hello_goodbye", font = lettering, flags = kPushButtonAlignment },
    },
  },
}
