// Animation files: the XML form (every element and attribute as the caller gives it) and the chunked
// ".anm" form of versions 1 and 2. Sheet images come from the PNG writer.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace TS50 {

// Attributes in the order they are written; values are escaped.
using TXmlAttributes = std::vector<std::pair<std::string, std::string>>;
// "<element" and its attributes; the caller closes the tag.
std::string OpenXmlElement(const std::string& element, const TXmlAttributes& attributes);

struct TAnimXmlFrame {
  TXmlAttributes attributes;
  std::vector<TXmlAttributes> anchors;
};

struct TAnimXmlTimeline {
  TXmlAttributes attributes;
  std::vector<TXmlAttributes> keyFrames;
};

struct TAnimXmlFile {
  TXmlAttributes root;  // of the root element "sequence"
  std::optional<TXmlAttributes> img = TXmlAttributes{};
  std::optional<std::vector<TAnimXmlFrame>> frames = std::vector<TAnimXmlFrame>{};  // the "framelist"
  std::vector<TAnimXmlTimeline> timelines;
  std::optional<TXmlAttributes> script;
  std::string scriptText;
};

std::string WriteAnimationXml(const TAnimXmlFile& file);

// count frames of w x h side by side in one row of the sheet image, registration point at the centre.
TAnimXmlFile RowOfFramesXml(const std::string& image, int count, int w, int h);

struct TAnmAnchor {
  int x = 0, y = 0;
  std::string name;
};

struct TAnmFrame {
  int regx = 0, regy = 0, x = 0, y = 0, w = 0, h = 0;
  float alpha = 1.0f;  // written by version 2 only
  std::array<float, 6> transform{-10000000.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  std::string name;
  std::vector<TAnmAnchor> anchors;
};

struct TAnmFile {
  int version = 2;
  std::string name, source;
  int sheetRegX = 0, sheetRegY = 0, sheetWidth = 0, sheetHeight = 0;
  std::string image, mask;
  std::vector<TAnmFrame> frames;
  std::optional<std::string> script;  // the "SCRP" chunk
};

struct TAnmBytes {
  std::string bytes;
  // Where the frames end: a file cut here is still whole (it has no script chunk).
  size_t framesEnd = 0;
};

TAnmBytes WriteAnmFile(const TAnmFile& file);

}  // namespace TS50
