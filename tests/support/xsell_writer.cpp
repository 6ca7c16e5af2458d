/*
 * Puts a cross-sell document together as one string: declaration, root, a "gameinfo" for each
 * game, then the site link and the centre text where given. The "/>" that ends each element is
 * added here, after what OpenXmlElement returns.
 */
#include "tests/support/xsell_writer.h"

namespace TS50 {

TXmlAttributes XSellGame(const std::string& description, const std::string& linkText, const std::string& color,
                         const std::string& link) {
  return {{"description", description}, {"linktext", linkText}, {"color", color}, {"link", link}};
}

std::string WriteXSellDocument(const TXSellDocumentSpec& spec) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + spec.root + ">\n";
  for (const TXmlAttributes& game : spec.games) out += "  " + OpenXmlElement("gameinfo", game) + "/>\n";
  // Tests presence, not content: an empty string still writes the element.
  if (spec.siteLink) out += "  " + OpenXmlElement("sitelink", {{"link", *spec.siteLink}}) + "/>\n";
  if (spec.centerText) {
    out += "  " + OpenXmlElement("centertext", {{"text1", spec.centerText->first}, {"text2", spec.centerText->second}}) +
           "/>\n";
  }
  return out + "</" + spec.root + ">\n";
}

}  // namespace TS50
