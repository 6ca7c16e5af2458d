/*
 * Serialises animation descriptions into two text-or-binary forms held in strings. The XML path
 * builds nested tags from attribute lists through one helper that opens a tag and leaves its end
 * to the caller. The binary path appends four-letter chunk tags, integers, floats and
 * length-prefixed strings in a fixed order, with the version number deciding which fields are
 * present. Nothing is validated, and no state is kept between calls.
 */
#include "writers/animation_writer.h"

#include <cstdint>
#include <cstring>

namespace TS50 {

namespace {

// Looks at each input character once, so text that is already escaped is escaped again: "&lt;"
// becomes "&amp;lt;". Apostrophes pass through, which is fine because attributes are written in
// double quotes.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Shifting the unsigned bits gives least significant byte first on any host: 300 becomes 2C 01 00
// 00.
void PutInt(std::string* out, int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<char>((bits >> shift) & 0xFF));
}

void PutFloat(std::string* out, float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  PutInt(out, static_cast<int32_t>(bits));
}

// The length counts bytes and no terminator follows, so an empty string is just four zero bytes.
void PutString(std::string* out, const std::string& text) {
  PutInt(out, static_cast<int32_t>(text.size()));
  *out += text;
}

}  // namespace

// Only values are escaped; element names and keys go out as given and must already be valid XML
// names.
std::string OpenXmlElement(const std::string& element, const TXmlAttributes& attributes) {
  std::string out = "<" + element;
  for (const auto& [key, value] : attributes) out += " " + key + "=\"" + Escape(value) + "\"";
  return out;
}

std::string WriteAnimationXml(const TAnimXmlFile& file) {
  std::string out = "<?xml version=\"1.0\"?>\n" + OpenXmlElement("sequence", file.root) + ">\n";
  // A present but empty list still writes a bare img element; only an unset optional leaves it
  // out. The framelist follows the same rule.
  if (file.img) out += "  " + OpenXmlElement("img", *file.img) + "/>\n";
  if (file.frames) {
    out += "  <framelist>\n";
    for (const TAnimXmlFrame& frame : *file.frames) {
      out += "    " + OpenXmlElement("frame", frame.attributes) + ">";
      for (const TXmlAttributes& anchor : frame.anchors) out += OpenXmlElement("anchor", anchor) + "/>";
      out += "</frame>\n";
    }
    out += "  </framelist>\n";
  }
  for (const TAnimXmlTimeline& timeline : file.timelines) {
    out += "  " + OpenXmlElement("timeline", timeline.attributes) + ">\n";
    for (const TXmlAttributes& keyFrame : timeline.keyFrames)
      out += "    " + OpenXmlElement("keyframe", keyFrame) + "/>\n";
    out += "  </timeline>\n";
  }
  if (file.script) out += "  " + OpenXmlElement("script", *file.script) + ">" + Escape(file.scriptText) + "</script>\n";
  out += "</sequence>\n";
  return out;
}

TAnimXmlFile RowOfFramesXml(const std::string& image, int count, int w, int h) {
  TAnimXmlFile file;
  file.root = {{"name", "row"}, {"source", "tests"}};
  file.img = TXmlAttributes{{"name", image}, {"w", std::to_string(w * count)}, {"h", std::to_string(h)}};
  for (int i = 0; i < count; ++i) {
    // Relies on frames being set by default in TAnimXmlFile. Halves round down, so a 5 x 4 frame
    // gets the point 2, 2.
    file.frames->push_back({{{"x", std::to_string(i * w)},
                             {"y", "0"},
                             {"w", std::to_string(w)},
                             {"h", std::to_string(h)},
                             {"regx", std::to_string(w / 2)},
                             {"regy", std::to_string(h / 2)}},
                            {}});
  }
  return file;
}

TAnmBytes WriteAnmFile(const TAnmFile& file) {
  TAnmBytes result;
  std::string& out = result.bytes;
  out += "ANIM";
  PutInt(&out, 0);
  PutInt(&out, file.version);
  PutString(&out, file.name);
  PutString(&out, file.source);
  out += "IMGN";
  for (int value : {file.sheetRegX, file.sheetRegY, file.sheetWidth, file.sheetHeight}) PutInt(&out, value);
  // Version 1 has four extra floats here and no alpha per frame; later versions are the reverse.
  if (file.version == 1)
    for (int i = 0; i < 4; ++i) PutFloat(&out, 0.0f);
  PutString(&out, file.image);
  PutString(&out, file.mask);
  out += "FRMS";
  PutInt(&out, static_cast<int32_t>(file.frames.size()));
  for (const TAnmFrame& frame : file.frames) {
    for (int value : {frame.regx, frame.regy, frame.x, frame.y, frame.w, frame.h}) PutInt(&out, value);
    if (file.version > 1) PutFloat(&out, frame.alpha);
    for (float value : frame.transform) PutFloat(&out, value);
    PutString(&out, frame.name);
    PutInt(&out, static_cast<int32_t>(frame.anchors.size()));
    for (const TAnmAnchor& anchor : frame.anchors) {
      PutInt(&out, anchor.x);
      PutInt(&out, anchor.y);
      PutString(&out, anchor.name);
    }
  }
  // Must be taken before the script is appended, as it marks where the optional chunk would begin.
  result.framesEnd = out.size();
  if (file.script) {
    out += "SCRP";
    PutString(&out, *file.script);
  }
  return result;
}

}  // namespace TS50
