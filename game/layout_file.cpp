#include "game/layout_file.h"

#include <tinyxml.h>

#include <cstdlib>
#include <string>

#include "core/app/lua_stack.h"
#include "core/base/file_read.h"
#include "core/base/log.h"
#include "core/base/xml_document.h"

namespace TS50 {
namespace {

// A decimal integer as an integer query reads it (leading blanks, a sign, digits; what follows is
// ignored), clamped to the int range; without digits it stays at 0.
int IntegerAttribute(const TiXmlElement& element, const char* name) {
  const char* text = element.Attribute(name);
  if (text == nullptr) return 0;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  return end == text ? 0 : LuaNumberToInt(static_cast<double>(value));
}

int OpacityAttribute(const TiXmlElement& element) {
  const char* text = element.Attribute("opacity");
  if (text == nullptr || *text == '\0') return 255;
  return LuaNumberToInt(std::strtod(text, nullptr) / 100.0 * 255.0);
}

}  // namespace

std::vector<LayoutItem> ReadLayoutText(const char* bytes, size_t count, const TString& nameForLog) {
  std::vector<LayoutItem> items;
  TiXmlDocument document;
  if (!ParseXmlDocument(bytes, count, &document, nameForLog)) {
    DebugLog(TString::Format("ReadLayoutFile: %s could not be read; no items", nameForLog));
    return items;
  }
  const TiXmlElement* layout = document.FirstChildElement("layout");
  const TiXmlElement* list = layout != nullptr ? layout->FirstChildElement("items") : nullptr;
  if (list == nullptr) {
    DebugLog(TString::Format("ReadLayoutFile: %s has no \"layout\" element holding \"items\"; no items", nameForLog));
    return items;
  }
  // The first node must be an item: a comment or text there ends the list before it starts.
  const TiXmlNode* first = list->FirstChild();
  for (const TiXmlElement* element = first != nullptr ? first->ToElement() : nullptr; element != nullptr;
       element = element->NextSiblingElement()) {
    LayoutItem item;
    if (const char* name = element->Attribute("name")) item.name = name;
    item.x = IntegerAttribute(*element, "x");
    item.y = IntegerAttribute(*element, "y");
    item.opacity = OpacityAttribute(*element);
    items.push_back(item);
  }
  return items;
}

std::vector<LayoutItem> ReadLayoutFile(const TString& fileName) {
  std::string bytes;
  if (!ReadWholeFile(fileName, &bytes, kMaxWholeFileBytes)) {
    DebugLog(TString::Format("ReadLayoutFile: %s is missing or unreadable; no items", fileName));
    return {};
  }
  return ReadLayoutText(bytes.data(), bytes.size(), fileName);
}

}  // namespace TS50
