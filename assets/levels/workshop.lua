-- The workshop's pictures, for the batch loader: one atlas for the room and the items it shows. The sky
-- scrolls, so it keeps a texture of its own (on an atlas page its repeat would show its neighbours).
workshop = {
  AsAtlas {
    name = "workshop",
    "images/background.png",
    "images/workshop/",
    "images/items/",
  },
  "images/sky.png",
}
