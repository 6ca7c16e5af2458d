#include "sys/os/utf8_decode.h"

namespace TS50 {

int Utf8SequenceLength(unsigned char leadByte) {
  if (leadByte >= 0xF0) return 4;
  if (leadByte >= 0xE0) return 3;
  if (leadByte >= 0xC0) return 2;
  return 1;
}

int Utf8StepLength(const char* text) {
  const int length = Utf8SequenceLength(static_cast<unsigned char>(text[0]));
  int step = 1;
  while (step < length && text[step] != '\0') ++step;
  return step;
}

uint32_t DecodeUtf8(const char* text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return lead;
  if (IsUtf8ContinuationByte(lead)) return 0;
  const int length = Utf8SequenceLength(lead);
  // The lead byte keeps 7 - length payload bits (at least 3 for the 0xF8..0xFF leads).
  uint32_t codePoint = lead & (0x7Fu >> length);
  for (int i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Stops at the terminator too, so a cut-short sequence is never read past.
    if ((byte & 0x80) == 0) return 0;
    codePoint = (codePoint << 6) | (byte & 0x3F);
  }
  return codePoint;
}

}  // namespace TS50
