/*
 * Converts between bytes and Base64 text, three bytes to four characters at a time, through a
 * 24-bit group. The caller supplies the output buffer, sized with the matching length function,
 * since neither conversion checks for room.
 */
#include "core/base/base64.h"

#include <array>

namespace TS50 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Indexed by the unsigned byte, so no character can index outside it.
constexpr std::array<uint8_t, 256> MakeDecodeTable() {
  // Entries start at 0, which is why '=' and characters outside the alphabet contribute zero bits.
  std::array<uint8_t, 256> table{};
  for (int i = 0; i < 64; ++i) table[uint8_t(kAlphabet[i])] = uint8_t(i);
  return table;
}

constexpr std::array<uint8_t, 256> kDecodeTable = MakeDecodeTable();

}  // namespace

int Base64EncodedLength(int byteCount) {
  return byteCount > 0 ? (byteCount + 2) / 3 * 4 : 0;
}

int Base64Encode(char* out, const uint8_t* in, int byteCount) {
  int written = 0;
  for (int at = 0; at < byteCount; at += 3) {
    const int left = byteCount - at;
    // The bytes 4D 61 make the group 0x4D6100, whose 6-bit values 19, 22 and 4 give "TWE=".
    const uint32_t group = (uint32_t(in[at]) << 16) | (left > 1 ? uint32_t(in[at + 1]) << 8 : 0) |
                           (left > 2 ? uint32_t(in[at + 2]) : 0);
    out[written++] = kAlphabet[(group >> 18) & 63];
    out[written++] = kAlphabet[(group >> 12) & 63];
    out[written++] = left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
    out[written++] = left > 2 ? kAlphabet[group & 63] : '=';
  }
  return written;
}

int Base64DecodedLength(int charCount) {
  return charCount > 0 ? (charCount + 3) / 4 * 3 : 0;
}

int Base64Decode(uint8_t* out, const char* in, int charCount) {
  int produced = 0;
  for (int at = 0; at < charCount; at += 4) {
    char group[4];
    for (int i = 0; i < 4; ++i) group[i] = at + i < charCount ? in[at + i] : '=';
    uint32_t bits = 0;
    for (char c : group) bits = (bits << 6) | kDecodeTable[uint8_t(c)];
    const bool lastGroup = at + 4 >= charCount;
    int keep = 3;
    // Only the last group is shortened; an earlier '=' still yields three bytes. Five characters
    // give 3 + 1 = 4 bytes.
    if (lastGroup && group[3] == '=') keep = group[2] == '=' ? 1 : 2;
    for (int i = 0; i < keep; ++i) out[produced++] = uint8_t(bits >> (16 - 8 * i));
  }
  return produced;
}

}  // namespace TS50
