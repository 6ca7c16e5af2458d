-- The options: four switches (they act at once) and the two volume sliders, which OK stores.
local function Switch(name, label, x, y, toggle)
  return UiButton(name, label, x, y, { type = kToggle, graphics = gToggleLooks, scale = 0.85, command = toggle })
end
local function Volume(name, label, y)
  return Group {
    Text { name = name .. "label", x = 60, y = y, w = 140, h = 30, label = "#" .. label, font = gTextFont },
    Slider {
      name = name, x = 200, y = y + 4, w = 300, h = 24,
      railtop = "images/ui/slider_railtop.png", railmid = "images/ui/slider_railmid.png",
      railbot = "images/ui/slider_railbot.png",
      sliderimage = "images/ui/slider_thumb.png", sliderrollimage = "images/ui/slider_thumb_rollover.png",
    },
  }
end

MakeDialog {
  Panel("Options", false, {
    OptionsWindow {
      name = "options", x = 0, y = 0, w = 560, h = 400,
      nowindownote = "The screen is too small for the game's window.",
      Switch("fullscreen", "Full screen", 72, 92, function() ToggleFullScreen() end),
      Text { name = "displaynote", x = 60, y = 368, w = 440, h = 24, label = "#", font = gTextFont,
             flags = kHAlignCenter },
      Switch("letterbox", "Letterbox", 300, 92, function() ToggleLetterbox() end),
      Switch("mutebox", "Mute", 72, 150, function() ToggleSoundMute() end),
      Switch("customcursor", "Game cursor", 300, 150, function() ToggleCustomCursor() end),
      Volume("sfxlevelslider", "Effects", 214),
      Volume("musiclevelslider", "Music", 262),
      UiButton("ok", "OK", kCenter, 310, { default = true, command = function() SaveVolumes() CloseWindow("ok") end }),
    },
  }),
}
