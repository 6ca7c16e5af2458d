#include "core/base/printable_text.h"

#include <cstdio>
#include <string>

#include "sys/os/utf8_decode.h"

namespace TS50 {

namespace {

// Length of the whole UTF-8 sequence of two or more bytes at bytes[at], or 0 when there is none there
// (ASCII, a stray continuation byte, an overlong or cut lead, a lead past U+10FFFF).
size_t WholeSequenceLength(const unsigned char* bytes, size_t size, size_t at) {
  const unsigned char lead = bytes[at];
  if (lead < 0xC2 || lead > 0xF4) return 0;
  const size_t length = size_t(Utf8SequenceLength(lead));
  if (at + length > size) return 0;
  for (size_t next = at + 1; next < at + length; ++next) {
    if (!IsUtf8ContinuationByte(bytes[next])) return 0;
  }
  return length;
}

}  // namespace

TString PrintableText(const TString& text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.CStr());
  const size_t size = size_t(text.ByteLength());
  std::string printable;
  printable.reserve(size);
  for (size_t at = 0; at < size;) {
    const unsigned char byte = bytes[at];
    if (byte == '\\') {
      printable += "\\\\";
      ++at;
    } else if (byte >= 0x20 && byte < 0x7F) {
      printable += char(byte);
      ++at;
    } else if (const size_t length = WholeSequenceLength(bytes, size, at);
               length > 0 && !(byte == 0xC2 && bytes[at + 1] <= 0x9F)) {
      // Kept whole but for the C1 controls (U+0080 to U+009F, 0xC2 0x80 to 0xC2 0x9F), which a terminal
      // may act on as it does on the C0 controls: their bytes are escaped one by one.
      printable.append(reinterpret_cast<const char*>(bytes + at), length);
      at += length;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\x%02X", byte);
      printable += escaped;
      ++at;
    }
  }
  return TString::FromBytes(printable.data(), int(printable.size()));
}

}  // namespace TS50
