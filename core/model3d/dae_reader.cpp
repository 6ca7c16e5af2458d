/*
 * Turns Collada text and attributes into checked numbers, names, matrices and sources, and runs
 * the load as a whole. Text goes through one tokenizer and one number parser, so malformed input
 * is mended in one place and the callers get plain values. Read settles the texture folder and
 * unit first, then runs geometries, scene and animations in that order. For each source element
 * the arrays are parsed before the accessor, which becomes a view pointing into them. Arrays and
 * sources live in maps keyed by id, and the first one read under an id is kept.
 */
#include "core/model3d/dae_reader.h"

#include <tinyxml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "core/base/log.h"
#include "core/model3d/skeletal_animation.h"
#include "core/model3d/skeleton.h"

namespace TS50 {
namespace {

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Splits a text at runs of white space.
class TTokenizer {
 public:
  // Keeps a pointer into the text, not a copy: the text must outlive the tokenizer and the tokens
  // it hands out. A null text acts as an empty one.
  explicit TTokenizer(const char* text) : position_(text != nullptr ? text : "") {}

  bool Next(std::string_view& token) {
    while (IsXmlSpace(*position_)) ++position_;
    // Reached after the white space is skipped, so trailing blanks give no empty last token. The
    // position stays on the terminator, and further calls return false again.
    if (*position_ == '\0') return false;
    const char* start = position_;
    while (*position_ != '\0' && !IsXmlSpace(*position_)) ++position_;
    token = std::string_view(start, static_cast<size_t>(position_ - start));
    return true;
  }

 private:
  const char* position_;
};

// A C-locale number filling the whole token; false leaves value untouched.
template <typename T>
bool ParseNumber(std::string_view token, T& value) {
  // from_chars accepts a minus sign but no plus, so one leading plus is dropped. "+5" reads 5,
  // while "+-5" keeps its plus and is refused, as is a lone "+".
  if (token.size() > 1 && token[0] == '+' && token[1] != '-') token.remove_prefix(1);
  const char* end = token.data() + token.size();
  const auto result = std::from_chars(token.data(), end, value);
  // Both tests are needed: from_chars stops without an error at the first character it can't use,
  // so "12abc" or an integer "1.5" is refused only because the end was not reached. A number out
  // of T's range fails by its error code.
  return result.ec == std::errc() && result.ptr == end;
}

// The number of values a count admits: a negative count is 0 (logged).
int64_t CheckedCount(int64_t count, const char* what) {
  if (count >= 0) return count;
  DebugLog(TString::Format("Collada: %s has the negative count %d; read as 0", what, count));
  return 0;
}

template <typename T>
std::vector<T> ParseNumbers(const char* text, int64_t count, const char* what, const char* kind) {
  // The vector grows with the tokens found and is not reserved from count, so a huge count over a
  // short text costs no more memory than the text justifies.
  count = CheckedCount(count, what);
  std::vector<T> values;
  TTokenizer tokens(text);
  std::string_view token;
  int64_t unreadable = 0;
  while (static_cast<int64_t>(values.size()) < count && tokens.Next(token)) {
    T value{};
    if (!ParseNumber(token, value)) {
      // An unreadable token still takes its place as a 0. Dropping it would shift the values after
      // it and misalign each later element of the array.
      value = T{};
      ++unreadable;
    }
    values.push_back(value);
  }
  if (unreadable > 0) {
    DebugLog(TString::Format("Collada: %s holds %d texts that are no %s; read as 0", what, unreadable, kind));
  }
  // kDaeWholeText asks for whatever is there, so falling short of it is normal and not logged.
  if (count != kDaeWholeText && static_cast<int64_t>(values.size()) < count) {
    DebugLog(TString::Format("Collada: %s holds %d of its %d values", what,
                             static_cast<int64_t>(values.size()), count));
  }
  return values;
}

const std::unordered_map<std::string_view, int>& ParamWidths() {
  static const std::unordered_map<std::string_view, int> widths = {
      {"bool", 1},     {"bool2", 2},    {"bool3", 3},     {"bool4", 4},     {"datetime", 1},
      {"float", 1},    {"float2", 2},   {"float3", 3},    {"float4", 4},    {"float2x2", 4},
      {"float2x3", 6}, {"float2x4", 8}, {"float3x2", 6},  {"float3x3", 9},  {"float3x4", 12},
      {"float4x2", 8}, {"float4x3", 12}, {"float4x4", 16}, {"float7", 7},   {"int", 1},
      {"int2", 2},     {"int3", 3},     {"int4", 4},      {"int2x2", 4},    {"int3x3", 9},
      {"int4x4", 16},  {"morphmethodtype", 1}, {"name", 1}, {"ncname", 1},  {"nodetype", 1},
      {"string", 1},   {"idref", 1},    {"token", 1},     {"uint", 1},      {"upaxistype", 1},
      {"urifragmenttype", 1}, {"versiontype", 1}, {"fx_sampler_filter_common", 1},
      {"fx_sampler_wrap_common", 1}, {"fx_surface_face_enum", 1}, {"fx_surface_type_enum", 1},
      {"fx_opaque_enum", 1}, {"fx_surface_format_hint_channels_enum", 1},
      {"fx_surface_format_hint_precision_enum", 1}, {"fx_surface_format_hint_range_enum", 1},
      {"fx_surface_format_hint_option_enum", 1},
  };
  return widths;
}

template <typename T>
void MakeSource(TDaeSource<T>& source, const std::vector<T>& array, const TiXmlElement* accessor,
                const TString& id) {
  const int64_t count = CheckedCount(DaeIntAttribute(accessor, "count"), id.CStr());
  int64_t stride = DaeIntAttribute(accessor, "stride");
  int64_t offset = DaeIntAttribute(accessor, "offset");
  // An absent stride arrives here as 0 and becomes 1; this also keeps the division below from
  // dividing by zero.
  if (stride <= 0) stride = 1;
  if (count == 0) return;
  const int64_t size = static_cast<int64_t>(array.size());
  // An offset equal to the size is accepted and gives no elements. A bad offset is moved there, so
  // the count below comes out as 0.
  if (offset < 0 || offset > size) {
    DebugLog(TString::Format("Collada: source %s starts at %d, outside its %d values; it has none", id, offset, size));
    offset = size;
  }
  // An element counts when its first value is in the array; Get checks every value it reads.
  const int64_t available = (size - offset + stride - 1) / stride;
  // The division rounds up: 11 values with offset 1 and stride 3 give (11 - 1 + 2) / 3 = 4
  // elements, starting at 1, 4, 7 and 10. The last has one value only, and Get returns T() for its
  // others.
  if (count > available) {
    DebugLog(TString::Format("Collada: source %s counts %d elements where its array holds %d", id, count, available));
  }
  source.count = static_cast<int>(std::min(count, available));
  source.stride = static_cast<int>(std::min<int64_t>(stride, INT32_MAX));
  source.offset = static_cast<int>(offset);
  // The source borrows the array. It stays valid because the reader's arrays are elements of
  // std::map, which don't move when others are inserted.
  source.data = &array;
  if (array.empty()) return;
  int64_t position = 0;
  for (const TiXmlElement* param = accessor->FirstChildElement("param"); param != nullptr;
       param = param->NextSiblingElement("param")) {
    const int width = GetDaeParamWidth(DaeAttribute(param, "type"));
    // A param without a name is skipped but still takes up its width. Three float params named X,
    // nothing and Z give params {0, 2}, so parameter 1 of an element is its third value. A named
    // float4x4 adds 16 positions.
    if (DaeAttribute(param, "name").NotEmpty()) {
      for (int k = 0; k < width && position + k < INT32_MAX; ++k) source.params.push_back(static_cast<int>(position + k));
    }
    position += width;
  }
}

template <typename T>
const T* FindIn(const std::map<TString, T>& map, const TString& id) {
  // The result points into the map, so it survives later insertions; null means that the id is not
  // there.
  const auto found = map.find(id);
  return found != map.end() ? &found->second : nullptr;
}

}  // namespace

TString DaeAttribute(const TiXmlElement* element, const char* name) {
  const char* value = element != nullptr ? element->Attribute(name) : nullptr;
  return value != nullptr ? TString(value) : TString();
}

TString DaeReference(const TiXmlElement* element, const char* name) {
  const TString value = DaeAttribute(element, name);
  // The first character goes whatever it is, so "#hip" gives "hip"; an empty value is returned
  // before the cut.
  return value.IsEmpty() ? value : value.Substring(1);
}

int64_t DaeIntAttribute(const TiXmlElement* element, const char* name, int64_t absent) {
  const char* value = element != nullptr ? element->Attribute(name) : nullptr;
  if (value == nullptr) return absent;
  std::string_view token;
  TTokenizer tokens(value);
  int64_t number = 0;
  // Only the first token counts, so "12 x" reads 12. An attribute that is present but blank has no
  // token and reads 0, not the absent value.
  if (!tokens.Next(token) || !ParseNumber(token, number)) {
    DebugLog(TString::Format("Collada: attribute %s=\"%s\" is no integer; read as 0", name, value));
    return 0;
  }
  return number;
}

const char* DaeText(const TiXmlElement* element) {
  const char* text = element != nullptr ? element->GetText() : nullptr;
  return text != nullptr ? text : "";
}

int GetDaeParamWidth(const TString& type) {
  TString lower = type;
  lower.ToLower();
  // The keys are all lower case, so the type is lowered first: "Name" and "name" both find width
  // 1.
  const auto found = ParamWidths().find(std::string_view(lower.CStr()));
  return found != ParamWidths().end() ? found->second : 1;
}

std::vector<float> ParseFloatArray(const char* text, int64_t count, float factor, const char* what) {
  std::vector<float> values = ParseNumbers<float>(text, count, what, "number");
  if (factor != 1.0f) {
    for (float& value : values) value *= factor;
  }
  return values;
}

std::vector<int> ParseIntArray(const char* text, int64_t count, const char* what) {
  return ParseNumbers<int>(text, count, what, "integer");
}

bool ParseNameArray(const char* text, int64_t count, std::vector<TString>& names, const char* what) {
  // A negative count becomes 0, which an empty list meets, so it returns true. kDaeWholeText
  // doesn't suit this function, as no list can reach that count.
  count = CheckedCount(count, what);
  names.clear();
  TTokenizer tokens(text);
  std::string_view token;
  while (static_cast<int64_t>(names.size()) < count && tokens.Next(token)) {
    names.emplace_back(token.data(), static_cast<int>(token.size()));
  }
  if (static_cast<int64_t>(names.size()) == count) return true;
  DebugLog(TString::Format("Collada: %s holds %d of its %d names", what, static_cast<int64_t>(names.size()), count));
  return false;
}

TMat4 ParseMatrix(const char* text, float factor) {
  // Parsed with factor 1, because the unit may scale the translation only; scaling all 16 values
  // would also change the rotation and scale part.
  const std::vector<float> values = ParseFloatArray(text, 16, 1.0f, "matrix");
  TMat4 matrix(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  // Value i goes to row i / 4, component i % 4: value 7 lands in row 1 as w, the y translation.
  // This relies on a row's x, y, z and w lying one after the other.
  for (size_t i = 0; i < values.size(); ++i) (&matrix[static_cast<int>(i / 4)].x)[i % 4] = values[i];
  for (int row = 0; row < 3; ++row) matrix[row].w *= factor;
  return matrix;
}

TColor ReadColor(const TiXmlElement* element) {
  const TiXmlElement* color = element != nullptr ? element->FirstChildElement("color") : nullptr;
  if (color == nullptr) return TColor();
  const std::vector<float> values = ParseFloatArray(DaeText(color), 4, 1.0f, "color");
  TColor result;
  float* channels[4] = {&result.r, &result.g, &result.b, &result.a};
  // With fewer than four numbers the remaining channels keep what TColor() gave them.
  for (size_t i = 0; i < values.size(); ++i) *channels[i] = values[i];
  return result;
}

std::vector<TMat4> ReadMatrixArray(const TDaeFloatSource& source, float factor) {
  std::vector<TMat4> matrices;
  // The count is of named parameter values, so an accessor whose matrix param has no name yields
  // no matrices.
  if (source.GetParamCount() < 16) return matrices;
  // The count was already cut to what the array holds, so it can be reserved as it is.
  matrices.reserve(static_cast<size_t>(source.count));
  for (int i = 0; i < source.count; ++i) {
    TMat4 matrix;
    for (int k = 0; k < 16; ++k) (&matrix[k / 4].x)[k % 4] = source.Get(i, k);
    for (int row = 0; row < 3; ++row) matrix[row].w *= factor;
    matrices.push_back(matrix);
  }
  return matrices;
}

TDaeReader::~TDaeReader() = default;

bool TDaeReader::Read(const TString& baseName, const TiXmlElement* root, const TString& textureFolder) {
  // The root must not be null. Only its pointer is kept, and GetSkeleton searches it again, so the
  // document must stay alive while the reader is used.
  baseName_ = baseName;
  root_ = root;
  textureFolder_ = textureFolder;
  if (textureFolder_.IsEmpty()) {
    // The base name "a/b/tank" gives "a/b/textures", and "tank" gives "textures".
    const int slash = baseName.Find('/', kReverse);
    textureFolder_ = (slash >= 0 ? baseName.Substring(0, slash + 1) : TString()) + "textures";
  }
  if (textureFolder_.Length() > 0 && textureFolder_.CharAt(-1) == '/') {
    textureFolder_ = textureFolder_.Substring(0, textureFolder_.Length() - 1);
  }

  unit_ = 1.0f;
  const TiXmlElement* asset = root->FirstChildElement("asset");
  const TiXmlElement* unit = asset != nullptr ? asset->FirstChildElement("unit") : nullptr;
  if (const char* meter = unit != nullptr ? unit->Attribute("meter") : nullptr) {
    float value = 0.0f;
    TTokenizer tokens(meter);
    std::string_view token;
    // from_chars also reads "inf" and "nan", hence the finite test. A unit of 0 would put each
    // translation at the origin.
    if (tokens.Next(token) && ParseNumber(token, value) && std::isfinite(value) && value > 0.0f) {
      unit_ = value;
    } else {
      DebugLog(TString::Format("Collada %s: unit meter=\"%s\" is no positive number; 1 is used", baseName_, meter));
    }
  }

  // Each step runs whatever the earlier ones gave: everything built is kept.
  const bool geometriesOk = ReadGeometries();
  // Comes after the geometries because instances pick up meshes already made. It returns nothing,
  // so the scene has no part in the result; ok_ itself never turns back to true here.
  ReadScene();
  const bool animationsOk = ReadAnimations();
  ok_ = ok_ && geometriesOk && animationsOk;
  return ok_;
}

bool TDaeReader::ReadSource(const TiXmlElement* source) {
  // The arrays come first: the accessor looks its array up by id, or falls back on lastArray_,
  // which ReadArrays sets.
  const bool ok = ReadArrays(source);
  ReadAccessor(source);
  return ok;
}

bool TDaeReader::ReadArrays(const TiXmlElement* source) {
  bool ok = true;
  if (const TiXmlElement* element = source->FirstChildElement("float_array")) {
    const TString id = DaeAttribute(element, "id");
    auto found = floatArrays_.find(id);
    if (found == floatArrays_.end()) {
      found = floatArrays_.emplace(id, ParseFloatArray(DaeText(element), DaeIntAttribute(element, "count"), 1.0f,
                                                       id.CStr())).first;
    }
    // Set for a reused array too, so the fallback in ReadAccessor sees the array of this source.
    // When a source holds several kinds, the last one handled stays.
    lastArray_ = {id, &found->second, nullptr, nullptr};
  }
  if (const TiXmlElement* element = source->FirstChildElement("int_array")) {
    const TString id = DaeAttribute(element, "id");
    auto found = intArrays_.find(id);
    if (found == intArrays_.end()) {
      found = intArrays_.emplace(id, ParseIntArray(DaeText(element), DaeIntAttribute(element, "count"), id.CStr()))
                  .first;
    }
    lastArray_ = {id, nullptr, &found->second, nullptr};
  }
  for (const char* kind : {"Name_array", "IDREF_array"}) {
    const TiXmlElement* element = source->FirstChildElement(kind);
    if (element == nullptr) continue;
    const TString id = DaeAttribute(element, "id");
    auto found = nameArrays_.find(id);
    if (found == nameArrays_.end()) {
      found = nameArrays_.emplace(id, TDaeNameArray()).first;
      // The parse stands before "&& ok" so that it runs even after a failure. Only a short name
      // array fails a source; short number arrays are merely logged.
      ok = ParseNameArray(DaeText(element), DaeIntAttribute(element, "count"), found->second, id.CStr()) && ok;
    }
    lastArray_ = {id, nullptr, nullptr, &found->second};
  }
  return ok;
}

void TDaeReader::ReadAccessor(const TiXmlElement* source) {
  const TString id = DaeAttribute(source, "id");
  // The id is looked up in all three maps, so a source is built once and an id belongs to one kind
  // only.
  if (FindFloatSource(id) != nullptr || FindIntSource(id) != nullptr || FindNameSource(id) != nullptr) return;
  const TiXmlElement* common = source->FirstChildElement("technique_common");
  const TiXmlElement* accessor = common != nullptr ? common->FirstChildElement("accessor") : nullptr;
  if (accessor == nullptr) return;
  const TString arrayId = DaeReference(accessor, "source");
  const TDaeFloatArray* floats = FindFloatArray(arrayId);
  const TDaeIntArray* ints = floats == nullptr ? FindIntArray(arrayId) : nullptr;
  const TDaeNameArray* names = floats == nullptr && ints == nullptr ? FindNameArray(arrayId) : nullptr;
  if (floats == nullptr && ints == nullptr && names == nullptr) {
    if (arrayId != id) return;
    // The accessor names its own source: it reads the array read last.
    floats = lastArray_.floats;
    ints = lastArray_.ints;
    names = lastArray_.names;
  }
  if (floats != nullptr) {
    // The entry is created before MakeSource runs, so an accessor counting 0 elements still leaves
    // a source that can be found, with count 0 and no data. Finding a source therefore doesn't
    // mean that it has elements.
    MakeSource(floatSources_[id], *floats, accessor, id);
  } else if (ints != nullptr) {
    MakeSource(intSources_[id], *ints, accessor, id);
  } else if (names != nullptr) {
    MakeSource(nameSources_[id], *names, accessor, id);
  }
}

const TDaeFloatSource* TDaeReader::FindFloatSource(const TString& id) const { return FindIn(floatSources_, id); }
const TDaeIntSource* TDaeReader::FindIntSource(const TString& id) const { return FindIn(intSources_, id); }
const TDaeNameSource* TDaeReader::FindNameSource(const TString& id) const { return FindIn(nameSources_, id); }
const TDaeFloatArray* TDaeReader::FindFloatArray(const TString& id) const { return FindIn(floatArrays_, id); }
const TDaeIntArray* TDaeReader::FindIntArray(const TString& id) const { return FindIn(intArrays_, id); }
const TDaeNameArray* TDaeReader::FindNameArray(const TString& id) const { return FindIn(nameArrays_, id); }

}  // namespace TS50
