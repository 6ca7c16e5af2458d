/*
 * Loads XML into a TinyXML document after measuring how deeply its elements nest. LoadXmlFile
 * reads the bytes, ParseXmlDocument adds logging, and ParseXmlText does the work: it refuses
 * excessive depth, copies the bytes into a NUL-padded buffer and requires a root element. The
 * measuring is a light scan that does not check whether the XML is well formed, which is left to
 * the parser.
 */
#include "core/base/xml_document.h"

#include <tinyxml.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/base/file_read.h"
#include "core/base/log.h"

namespace TS50 {

namespace {

// Position just past the first occurrence of terminator at or after pos, or count.
size_t SkipPast(const char* bytes, size_t count, size_t pos, const char* terminator) {
  const size_t length = std::strlen(terminator);
  for (; pos + length <= count; ++pos) {
    if (std::memcmp(bytes + pos, terminator, length) == 0) return pos + length;
  }
  return count;
}

bool StartsWith(const char* bytes, size_t count, size_t pos, const char* prefix) {
  const size_t length = std::strlen(prefix);
  return pos + length <= count && std::memcmp(bytes + pos, prefix, length) == 0;
}

}  // namespace

int MeasureXmlNesting(const char* bytes, size_t count) {
  int depth = 0;
  int deepest = 0;
  size_t pos = 0;
  while (pos < count) {
    if (bytes[pos] != '<') {
      ++pos;
      continue;
    }
    // Comments and CDATA must be tested before the general "<!" case, which ends at the first '>'
    // and would take markup inside them for real tags.
    if (StartsWith(bytes, count, pos, "<!--")) {
      // The search starts after the opener so that its own dashes cannot serve as the end, as they
      // would in "<!-->".
      pos = SkipPast(bytes, count, pos + 4, "-->");
    } else if (StartsWith(bytes, count, pos, "<![CDATA[")) {
      pos = SkipPast(bytes, count, pos + 9, "]]>");
    } else if (StartsWith(bytes, count, pos, "<?")) {
      pos = SkipPast(bytes, count, pos + 2, "?>");
    } else if (StartsWith(bytes, count, pos, "<!")) {
      pos = SkipPast(bytes, count, pos + 2, ">");
    } else if (StartsWith(bytes, count, pos, "</")) {
      // A stray closing tag leaves the depth at 0; going negative would hide the nesting of the
      // elements after it.
      if (depth > 0) --depth;
      pos = SkipPast(bytes, count, pos + 2, ">");
    } else {
      // An opening tag: walk to its end, minding quoted values, and see whether it closes itself.
      char quote = 0;
      size_t end = pos + 1;
      for (; end < count; ++end) {
        const char c = bytes[end];
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
      }
      // In "<a/>" the walk stops at index 3 and finds '/' at index 2, so the depth stays
      // unchanged. A tag cut off by the end of the text counts as open.
      const bool selfClosing = end < count && end > pos && bytes[end - 1] == '/';
      if (!selfClosing) {
        ++depth;
        if (depth > deepest) deepest = depth;
      }
      pos = end + 1;
    }
  }
  return deepest;
}

bool ParseXmlText(const char* bytes, size_t count, TiXmlDocument* document, TString* problem) {
  if (MeasureXmlNesting(bytes, count) > kMaxXmlNesting) {
    *problem = TString::Format("elements nested deeper than %d", kMaxXmlNesting);
    return false;
  }
  // The buffer starts out zeroed, so the bytes after the copied text are already the padding.
  std::vector<char> text(count + kXmlNulPadding, '\0');
  // Empty input may come with a null pointer, which memcpy must not be given even for zero bytes.
  if (count != 0) std::memcpy(text.data(), bytes, count);
  document->Parse(text.data(), nullptr, TIXML_ENCODING_UTF8);
  // Text can parse without an error and still hold no element, so the root is checked separately.
  if (document->Error() || document->RootElement() == nullptr) {
    *problem = document->Error() ? TString(document->ErrorDesc()) : TString("no root element");
    // The parser knows no line for some errors.
    if (document->ErrorRow() > 0) *problem += TString::Format(" (line %d)", document->ErrorRow());
    return false;
  }
  return true;
}

bool ParseXmlDocument(const char* bytes, size_t count, TiXmlDocument* document, const TString& nameForLog) {
  TString problem;
  if (ParseXmlText(bytes, count, document, &problem)) return true;
  DebugLog(TString::Format("XML file %s ignored: %s", nameForLog, problem));
  return false;
}

bool LoadXmlFile(const TString& name, TiXmlDocument* document) {
  std::string bytes;
  if (!ReadWholeFile(name, &bytes, kMaxWholeFileBytes)) return false;
  return ParseXmlDocument(bytes.data(), bytes.size(), document, name);
}

}  // namespace TS50
