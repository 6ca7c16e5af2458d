/*
 * Writes three cross-sell documents as seeds: a full one, one whose games leave fields out, and
 * one with a different root.
 */
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/xsell_writer.h"

namespace TS50 {

std::vector<std::string> MakeFuzzSeeds() {
  // One game for each of the target's nine description and button pairs; odd games take a
  // six-digit colour, even ones three digits.
  TXSellDocumentSpec full;
  for (int i = 1; i <= 9; ++i)
    full.games.push_back(XSellGame("Game <b>" + std::to_string(i) + "</b>", "Play", i % 2 ? "ff0000" : "f00",
                                   "http://example.com/" + std::to_string(i)));
  full.siteLink = "http://example.com/";
  full.centerText = {"First", "Second"};

  TXSellDocumentSpec sparse;
  sparse.games = {{{"description", "Only text"}}, {{"linktext", "Link only"}, {"color", "\"><x"}}};

  TXSellDocumentSpec otherRoot;
  otherRoot.root = "games";
  otherRoot.games = {XSellGame("Ignored", "Play", "00ff00", "mailto:a@example.com")};
  return {WriteXSellDocument(full), WriteXSellDocument(sparse), WriteXSellDocument(otherRoot)};
}

}  // namespace TS50
