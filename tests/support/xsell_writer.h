// Cross-sell documents for tests: the root element, "gameinfo" elements with the attributes the test
// gives, and optional "sitelink" and "centertext" elements.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "writers/animation_writer.h"

namespace TS50 {

struct TXSellDocumentSpec {
  std::string root = "xsell";
  std::vector<TXmlAttributes> games;  // of each "gameinfo", in order
  std::optional<std::string> siteLink;
  std::optional<std::pair<std::string, std::string>> centerText;  // text1, text2
};

// A "gameinfo" with all four attributes.
TXmlAttributes XSellGame(const std::string& description, const std::string& linkText, const std::string& color,
                         const std::string& link);
std::string WriteXSellDocument(const TXSellDocumentSpec& spec);

}  // namespace TS50
