-- The vault's pictures, for the batch loader: one atlas for the room, the items it shows and the
-- inventory bar and arrow it shares with the workshop.
vault = {
  AsAtlas {
    name = "vault",
    "images/vault/",
    "images/items/",
    "images/workshop/inventory_bar.png",
    "images/workshop/arrow.png",
  },
}
