#pragma once

#include <cstddef>

#include "core/base/string.h"

class TiXmlDocument;

namespace TS50 {

// The parser recurses once per nested element: deeper documents are refused
// before parsing, so a hostile file cannot exhaust the stack.
inline constexpr int kMaxXmlNesting = 256;

// NUL bytes the parser is given after the text. It steps over a whole UTF-8 sequence at once, so a text
// ending inside a cut-short sequence (last byte 0xF3, say) would carry it past a single NUL; four hold
// the longest step.
inline constexpr size_t kXmlNulPadding = 4;

// The deepest element nesting of an XML text (comments, CDATA, declarations
// and quoted attribute values skipped).
int MeasureXmlNesting(const char* bytes, size_t count);

// Parses UTF-8 XML bytes into the document. False, with what is wrong in
// *problem ("<what> (line <n>)", the line when known), when the text is too deeply nested, malformed
// or has no root; nothing is logged.
bool ParseXmlText(const char* bytes, size_t count, TiXmlDocument* document, TString* problem);

// ParseXmlText, logging what is wrong with a line naming nameForLog.
bool ParseXmlDocument(const char* bytes, size_t count, TiXmlDocument* document, const TString& nameForLog);

// Reads a file through the file layer and parses it. False when the file is
// missing (silently) or does not parse (logged).
bool LoadXmlFile(const TString& name, TiXmlDocument* document);

}  // namespace TS50
