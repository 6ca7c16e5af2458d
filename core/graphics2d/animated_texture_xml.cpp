// The XML animation file: the root element (any name) with "img", "framelist" of "frame" elements
// (each with "anchor" children), "timeline" elements of "keyframe" children, and an optional "script".
#include <tinyxml.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/base/log.h"
#include "core/graphics2d/animation_file_settings.h"
#include "core/base/xml_document.h"
#include "core/graphics2d/animated_texture.h"
#include "core/graphics2d/animation.h"

namespace TS50 {

namespace {

// An integer from the text's leading decimal digits (after white space and a sign), held to the
// int range; no digits give 0.
int LeadingInt(const char* text) {
  if (text == nullptr) return 0;
  // Trailing text is ignored, so "12px" gives 12. Where long is 64 bits, "3000000000" comes back
  // whole and the comparisons below cut it to 2147483647; where long has 32 bits, strtol has
  // already held it to that limit.
  const long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

float LeadingFloat(const char* text) { return text != nullptr ? std::strtof(text, nullptr) : 0.0f; }

bool IsEmptyText(const char* text) { return text == nullptr || *text == '\0'; }

// Reads a required integer attribute; false when it is missing.
bool RequiredInt(const TiXmlElement& element, const char* name, int* value) {
  // Required means present, not numeric: an empty attribute succeeds and stores 0. When the
  // attribute is missing, *value keeps what it held, which callers that ignore the result depend
  // on.
  const char* text = element.Attribute(name);
  if (text == nullptr) return false;
  *value = LeadingInt(text);
  return true;
}

int CountChildren(const TiXmlElement& parent, const char* name) {
  int count = 0;
  for (const TiXmlElement* e = parent.FirstChildElement(name); e; e = e->NextSiblingElement(name)) ++count;
  return count;
}

// Up to six values a b c d tx ty: each further value starts at the next space after the start of
// the one before it; values not present are 0.
void ReadTransform(const char* text, float transform[6]) {
  const char* at = text;
  for (int i = 0; i < 6; ++i) {
    transform[i] = at != nullptr ? std::strtof(at, nullptr) : 0.0f;
    // From the second value on, at rests on the space before the number, which strtof skips.
    // Searching from at + 1 steps past that space, as otherwise the same one would be found again.
    // For "1 0 0 1 5" the sixth search finds nothing, so ty becomes 0. The test for the terminator
    // keeps at + 1 inside the string.
    if (at != nullptr) at = (*at != '\0') ? std::strchr(at + 1, ' ') : nullptr;
  }
}

}  // namespace

bool TAnimatedTexture::ReadXmlText(const char* bytes, size_t count) {
  TiXmlDocument document;
  if (!ParseXmlDocument(bytes, count, &document, data_->assetName)) return false;
  return ReadXmlDocument(document);
}

bool TAnimatedTexture::ReadXmlDocument(const TiXmlDocument& document) {
  const TString& name = data_->assetName;
  // Emptied before the first check, so a read that fails leaves no timelines from an earlier one.
  data_->timelines.clear();
  const TiXmlElement* root = document.FirstChildElement();
  if (root == nullptr) {
    DebugLog(TString::Format("Animation %s does not contain a sequence node", name));
    return false;
  }
  if (const char* text = root->Attribute("name")) data_->nameText = text;
  if (const char* text = root->Attribute("source")) data_->sourceText = text;

  const TiXmlElement* img = root->FirstChildElement("img");
  if (img == nullptr) {
    DebugLog(TString::Format("Animation %s does not contain an img node", name));
    return false;
  }
  // The sheet's registration point is optional, but regx decides for both: without it a lone regy
  // is not read.
  if (img->Attribute("regx") != nullptr) {
    if (!RequiredInt(*img, "regx", &data_->sheetRegX) || !RequiredInt(*img, "regy", &data_->sheetRegY)) {
      DebugLog(TString::Format("Animation %s: img has regx but no regy", name));
      return false;
    }
  }
  // The results are dropped on purpose: the sheet size is optional, and a missing w or h leaves
  // the field as it was.
  RequiredInt(*img, "w", &data_->sheetWidth);
  RequiredInt(*img, "h", &data_->sheetHeight);
  if (const char* text = img->Attribute("name")) data_->image = text;
  if (const char* text = img->Attribute("mask")) data_->mask = text;

  const TiXmlElement* frameList = root->FirstChildElement("framelist");
  if (frameList == nullptr) {
    DebugLog(TString::Format("Animation %s does not contain a framelist node", name));
    return false;
  }
  // Checked here because ReadXmlFrames would accept an empty list and return true.
  if (CountChildren(*frameList, "frame") == 0) {
    DebugLog(TString::Format("Animation %s does not contain any frames!", name));
    return false;
  }
  // Frames have to be read before the timelines, since ParseTimeline checks its key frames against
  // the number of frames.
  if (!ReadXmlFrames(*frameList)) return false;

  auto self = std::static_pointer_cast<TAnimatedTexture>(GetPtr());
  for (const TiXmlElement* e = root->FirstChildElement("timeline"); e; e = e->NextSiblingElement("timeline")) {
    std::shared_ptr<TKeyFramedAnimation> timeline = ParseTimeline(*e);
    timeline->SetOwnerTexture(self);
    // A later timeline of the same name replaces the earlier one; two without a name both become
    // "main", and the last is kept.
    data_->timelines[timeline->GetName()] = timeline;
  }
  if (root->FirstChildElement("timeline") == nullptr) CreateDefaultTimeline();

  if (ReadsScriptElement()) {
    if (const TiXmlElement* script = root->FirstChildElement("script")) {
      const char* text = script->Attribute("luascript");
      // A luascript attribute that is not empty wins over the element's own text. GetText gives
      // null when the element does not begin with text, and the script is then empty.
      if (IsEmptyText(text)) text = script->GetText();
      data_->script = text != nullptr ? text : "";
    }
  }
  return true;
}

bool TAnimatedTexture::ReadXmlFrames(const TiXmlElement& frameList) {
  ClearFrames();
  // The frame before this one, from which a missing registration point or transform is taken over.
  // Alpha and anchors are not passed on.
  const TAnimFrame* previous = nullptr;
  int index = 0;
  for (const TiXmlElement* e = frameList.FirstChildElement("frame"); e; e = e->NextSiblingElement("frame"), ++index) {
    TAnimFrame frame;
    if (!RequiredInt(*e, "x", &frame.x) || !RequiredInt(*e, "y", &frame.y) || !RequiredInt(*e, "w", &frame.w) ||
        !RequiredInt(*e, "h", &frame.h) || frame.w < 0 || frame.h < 0) {
      DebugLog(TString::Format("Animation %s: frame %d needs x, y, w and h (w and h not negative)",
                               data_->assetName, index + 1));
      ClearFrames();
      return false;
    }
    if (const char* text = e->Attribute("name")) frame.name = text;
    const char* alpha = e->Attribute("alpha");
    frame.alpha = IsEmptyText(alpha) ? 1.0f : LeadingFloat(alpha);
    // Again regx decides for both. If frame 1 has 16 and 32 and frames 2 and 3 have no regx, all
    // three use 16 and 32. A frame with regx but no regy gets 0 for regy, not the earlier value.
    if (e->Attribute("regx") != nullptr) {
      frame.regx = LeadingInt(e->Attribute("regx"));
      frame.regy = LeadingInt(e->Attribute("regy"));
    } else if (previous != nullptr) {
      frame.regx = previous->regx;
      frame.regy = previous->regy;
    }
    // Done once the registration point is settled, whether given or taken over, since it counts
    // among the coordinates. A number too long for an int arrives as 2147483647, beyond the limit
    // of 16777216, and so fails the load here.
    if (!frame.HasValidGeometry()) {
      DebugLog(TString::Format("Animation %s: frame %d lies beyond the coordinate range", data_->assetName, index + 1));
      ClearFrames();
      return false;
    }
    // A transform carries on through later frames until one has its own xform; "1 0 0 1 0 0"
    // returns to an unchanged picture. Before the first xform, frames keep the kNoTransform
    // marker.
    if (const char* xform = e->Attribute("xform")) {
      ReadTransform(xform, frame.transform);
    } else if (previous != nullptr) {
      std::copy(std::begin(previous->transform), std::end(previous->transform), std::begin(frame.transform));
    }
    for (const TiXmlElement* a = e->FirstChildElement("anchor"); a; a = a->NextSiblingElement("anchor")) {
      TAnimAnchor anchor;
      if (!RequiredInt(*a, "x", &anchor.x) || !RequiredInt(*a, "y", &anchor.y)) {
        DebugLog(TString::Format("Animation %s: an anchor of frame %d needs x and y", data_->assetName, index + 1));
        ClearFrames();
        return false;
      }
      if (const char* text = a->Attribute("name")) anchor.name = text;
      frame.anchors.push_back(anchor);
    }
    data_->largestFrameWidth = std::max(data_->largestFrameWidth, frame.w);
    data_->largestFrameHeight = std::max(data_->largestFrameHeight, frame.h);
    data_->frames.push_back(std::move(frame));
    // Taken anew after each push_back, which may move the whole vector and leave older pointers
    // dangling.
    previous = &data_->frames.back();
  }
  return true;
}

std::shared_ptr<TKeyFramedAnimation> TAnimatedTexture::ParseTimeline(const TiXmlElement& element) {
  const char* name = element.Attribute("name");
  auto timeline = std::make_shared<TKeyFramedAnimation>(IsEmptyText(name) ? "main" : name,
                                                        LeadingInt(element.Attribute("frametime")));
  for (const TiXmlElement* e = element.FirstChildElement("keyframe"); e; e = e->NextSiblingElement("keyframe")) {
    T2dKeyFrame keyFrame;
    // These defaults stand for a key frame with neither a frame nor a command: a plain delay of
    // the default time.
    keyFrame.time = kTimeDefault;
    keyFrame.kind = kKeyDelay;
    const char* frame = e->Attribute("frame");
    if (!IsEmptyText(frame)) {
      keyFrame.kind = kKeyFrame;
      // The file counts frames from 1 and the list from 0, so "1" becomes 0, while "0" becomes -1
      // and is logged below.
      keyFrame.frame = LeadingInt(frame) - 1;
    }
    if (const char* text = e->Attribute("name")) keyFrame.name = text;
    static constexpr struct {
      const char* attribute;
      TKeyFrameKind kind;
      bool resetsFrame;
    } kCommands[] = {{"jumpto", kKeyJumpTo, true},
                     {"switchtotimeline", kKeySwitchTimeline, true},
                     {"lua", kKeyLua, false},
                     {"comment", kKeyComment, false}};
    // The first attribute in table order that is not empty wins, so jumpto beats lua, and it
    // overrides the kind set from frame. With frame="5" and a lua text the kind is kKeyLua and the
    // frame index stays 4; jumpto would set it to 0.
    for (const auto& command : kCommands) {
      const char* text = e->Attribute(command.attribute);
      if (IsEmptyText(text)) continue;
      keyFrame.kind = command.kind;
      keyFrame.argument = text;
      if (command.resetsFrame) keyFrame.frame = 0;
      break;
    }
    const char* time = e->Attribute("time");
    if (!IsEmptyText(time)) keyFrame.time = TString(time) == "pause" ? kTimePause : LeadingInt(time);
    timeline->AddKeyFrame(keyFrame);
  }
  timeline->ResolveFrameNames();
  // A key frame past the frame list shows nothing; the file's author hears of it once, as it loads.
  const int frameCount = static_cast<int>(data_->frames.size());
  const TQmVectorList<T2dKeyFrame>& keyFrames = timeline->GetKeyFrames();
  for (int i = 0; i < keyFrames.Size(); ++i) {
    const T2dKeyFrame& keyFrame = keyFrames.At(i);
    // Only logged: the key frame stays and the load goes on. With 4 frames, frame="5" is stored as
    // 4 and reported as frame 5 of 4, in the file's own numbering.
    if (keyFrame.kind != kKeyFrame || (keyFrame.frame >= 0 && keyFrame.frame < frameCount)) continue;
    DebugLog(TString::Format("Animation %s: timeline '%s', key frame %d names frame %d of %d", data_->assetName,
                             timeline->GetName(), i + 1, keyFrame.frame + 1, frameCount));
  }
  return timeline;
}

}  // namespace TS50
