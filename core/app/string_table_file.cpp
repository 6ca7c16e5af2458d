// Reading string-table files: the "ZXML" container and the rows of the XML text.
#include <tinyxml.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/app/string_table.h"
#include "core/base/file.h"
#include "core/base/file_read.h"
#include "core/base/log.h"
#include "core/base/xml_document.h"

namespace TS50 {

namespace {

constexpr char kContainerMagic[] = "ZXML";
constexpr size_t kContainerHeaderSize = 12;

uint32_t ReadLittleEndian32(const char* bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void LogBadContainer(const TString& name, const TString& reason) {
  DebugLog(TString::Format("String table %s: bad ZXML container (%s); no rows read", name, reason));
}

// The XML text packed in a container. Both sizes of the header are checked
// before use: the packed bytes must lie in the file, the unpacked size must be
// sane, and the stream must inflate whole. False (logged) otherwise.
bool UnpackContainer(const std::string& bytes, const TString& name, std::string* text) {
  if (bytes.size() < kContainerHeaderSize) {
    LogBadContainer(name, "header cut short");
    return false;
  }
  const uint32_t packedSize = ReadLittleEndian32(bytes.data() + 4);
  const uint32_t unpackedSize = ReadLittleEndian32(bytes.data() + 8);
  if (packedSize > bytes.size() - kContainerHeaderSize) {
    LogBadContainer(name, "packed size beyond the end of the file");
    return false;
  }
  if (unpackedSize > TStringTable::kMaxUnpackedSize) {
    LogBadContainer(name, "unpacked size too large");
    return false;
  }
  text->resize(unpackedSize);
  uLongf length = unpackedSize;
  const int result = uncompress(reinterpret_cast<Bytef*>(text->data()), &length,
                                reinterpret_cast<const Bytef*>(bytes.data() + kContainerHeaderSize), packedSize);
  if (result != Z_OK) {
    text->clear();
    LogBadContainer(name, TString::Format("stream does not inflate within its unpacked size, zlib error %d", result));
    return false;
  }
  text->resize(length);
  return true;
}

// Appends the code point of a character reference; those with no UTF-8 form
// (NUL, surrogates, beyond U+10FFFF) add nothing.
void AppendCodePoint(uint64_t codePoint, std::string* out) {
  if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return;
  if (codePoint > 0x10FFFF) return;
  *out += TString(uint32_t(codePoint)).CStr();
}

// Decodes the reference at the start of `text` (a '&') into `out` and returns
// the bytes it takes, or 0 when it is none: "&#<decimal>;", "&#x<hex>;" and
// the five predefined entities, case-sensitive.
size_t DecodeReference(std::string_view text, std::string* out) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  if (text.size() > 2 && text[1] == '#') {
    const bool hex = text[2] == 'x';
    const size_t digitsStart = hex ? 3 : 2;
    const size_t semicolon = text.find(';', digitsStart);
    if (semicolon == std::string_view::npos || semicolon == digitsStart) return 0;
    uint64_t codePoint = 0;
    for (size_t i = digitsStart; i < semicolon; ++i) {
      const char c = text[i];
      int digit;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (hex && c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (hex && c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        return 0;
      }
      // Saturates past the last code point instead of wrapping around.
      if (codePoint <= 0x10FFFF) codePoint = codePoint * (hex ? 16 : 10) + uint64_t(digit);
    }
    AppendCodePoint(codePoint, out);
    return semicolon + 1;
  }
  for (const auto& [entity, character] : kEntities) {
    if (text.substr(0, entity.size()) == entity) {
      *out += character;
      return entity.size();
    }
  }
  return 0;
}

// A cell's text with its references decoded; an unknown one stays as written.
TString DecodeCellText(std::string_view text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t taken = text[at] == '&' ? DecodeReference(text.substr(at), &out) : 0;
    if (taken == 0) out += text[at++];
    at += taken;
  }
  return TString(out.c_str());
}

// Finds the first cell of `row` at or after `from`: its text is what stands
// between the first '>' after "<Data" and the next '<'. False when the row
// holds no whole cell there.
bool FindCell(std::string_view row, size_t from, size_t* textStart, size_t* textEnd) {
  const size_t data = row.find("<Data", from);
  if (data == std::string_view::npos) return false;
  const size_t open = row.find('>', data);
  if (open == std::string_view::npos) return false;
  const size_t close = row.find('<', open + 1);
  if (close == std::string_view::npos) return false;
  *textStart = open + 1;
  *textEnd = close;
  return true;
}

}  // namespace

bool TStringTable::Load(const TString& fileName) {
  std::string bytes;
  if (!ReadWholeFile(fileName, &bytes, kMaxWholeFileBytes)) return false;
  std::string unpacked;
  if (bytes.compare(0, 4, kContainerMagic) == 0) {
    if (!UnpackContainer(bytes, fileName, &unpacked)) return true;
    bytes.swap(unpacked);
  }
  // The text ends at its first NUL, as a C text would.
  std::string_view text(bytes.c_str());
  // Rows are scanned, not parsed, so a malformed file still gives what it holds; saying so lets the
  // game maker find the row a spreadsheet or an editor broke.
  TiXmlDocument document;
  TString problem;
  if (!text.empty() && !ParseXmlText(text.data(), text.size(), &document, &problem)) {
    DebugLog(TString::Format("String table %s is not well-formed XML: %s; its rows are read as far as they go",
                             fileName, problem));
  }

  constexpr std::string_view kRowTag = "<Row";
  for (size_t rowStart = text.find(kRowTag); rowStart != std::string_view::npos;) {
    const size_t rowEnd = text.find(kRowTag, rowStart + kRowTag.size());
    const std::string_view row = text.substr(rowStart, rowEnd == std::string_view::npos ? rowEnd : rowEnd - rowStart);
    rowStart = rowEnd;

    size_t labelStart, labelEnd;
    if (!FindCell(row, 0, &labelStart, &labelEnd)) continue;
    size_t textStart, textEnd;
    const bool hasText = FindCell(row, labelEnd, &textStart, &textEnd);
    entries_[DecodeCellText(row.substr(labelStart, labelEnd - labelStart))] =
        hasText ? DecodeCellText(row.substr(textStart, textEnd - textStart)) : TString();
  }
  return true;
}

}  // namespace TS50
