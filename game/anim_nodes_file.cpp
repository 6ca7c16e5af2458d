/*
 * Turns an animation's XML frame list into pairs of key and position. The file reader loads the
 * bytes and hands them to the text reader, which parses them and walks the frames. Failure at
 * either stage is logged and gives no value, whereas a list without frames gives an empty vector.
 */
#include "game/anim_nodes_file.h"

#include <tinyxml.h>

#include <string>

#include "core/base/file_read.h"
#include "core/base/log.h"
#include "core/base/xml_document.h"

namespace TS50 {

std::optional<std::vector<AnimNode>> ReadAnimNodesText(const char* bytes, size_t count, const TString& nameForLog) {
  TiXmlDocument document;
  if (!ParseXmlDocument(bytes, count, &document, nameForLog)) {
    DebugLog(TString::Format("GetAnimNodes: %s could not be read; the table is left as it was", nameForLog));
    return std::nullopt;
  }
  const TiXmlElement* sequence = document.FirstChildElement("sequence");
  const TiXmlElement* list = sequence != nullptr ? sequence->FirstChildElement("framelist") : nullptr;
  if (list == nullptr) {
    DebugLog(TString::Format("GetAnimNodes: %s has no \"sequence\" element holding \"framelist\"; the table is "
                             "left as it was",
                             nameForLog));
    return std::nullopt;
  }
  std::vector<AnimNode> nodes;
  const TiXmlNode* first = list->FirstChild();
  int position = 0;
  // ToElement gives null for a leading comment or text, so the loop never starts; between later
  // frames NextSiblingElement skips such nodes.
  for (const TiXmlElement* frame = first != nullptr ? first->ToElement() : nullptr; frame != nullptr;
       frame = frame->NextSiblingElement()) {
    // "inv_sword.png" becomes "sword". A frame without a name gets an empty key but still takes a
    // position, so the later frames keep theirs.
    TString key = frame->Attribute("name") != nullptr ? TString(frame->Attribute("name")) : TString();
    key.Replace("inv_", "");
    key.Replace(".png", "");
    nodes.push_back({key, position++});
  }
  return nodes;
}

std::optional<std::vector<AnimNode>> ReadAnimNodesFile(const TString& fileName) {
  std::string bytes;
  if (!ReadWholeFile(fileName, &bytes, kMaxWholeFileBytes)) {
    DebugLog(TString::Format("GetAnimNodes: %s is missing or unreadable; the table is left as it was", fileName));
    return std::nullopt;
  }
  return ReadAnimNodesText(bytes.data(), bytes.size(), fileName);
}

}  // namespace TS50
