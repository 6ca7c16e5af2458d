/*
 * Checks encryption from the bottom up: the block cipher against reference vectors, its padding,
 * the Base64 conversion, and the string cipher that combines them. The string cipher first
 * normalises a key text, decodes it as Base64 into key bytes and keys the block cipher with them.
 * Expected results are often built from the lower layers, so a failure there explains failures
 * further on. The string cipher tests also depend on a global setting, which the fixture resets.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/cipher.h"
#include "core/base/settings.h"
#include "tests/support/log_capture.h"

namespace TS50 {
namespace {

// Takes two digits at a time, so "4EF9" becomes 0x4E, 0xF9. An odd last digit is ignored.
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Reads the digits as one number with the highest byte first, the order in which the vectors give
// each half of a block.
uint32_t Word(const std::string& hex8) { return uint32_t(std::stoul(hex8, nullptr, 16)); }

// Each field is 16 hex digits, which is 8 bytes; the tests cut plain and cipher into two words of
// 8 digits.
struct BlockVector {
  const char* key;
  const char* plain;
  const char* cipher;
};

// Published reference vectors of the 16-round cipher (ECB, 8-byte keys).
const BlockVector kBlockVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
};

TEST(Blowfish, MatchesPublishedBlockVectors) {
  for (const BlockVector& v : kBlockVectors) {
    SCOPED_TRACE(v.key);
    const std::vector<uint8_t> key = FromHex(v.key);
    TBlowfish cipher;
    cipher.SetKey(key.data(), int(key.size()));
    const std::string plain = v.plain;
    uint32_t left = Word(plain.substr(0, 8));
    uint32_t right = Word(plain.substr(8, 8));
    // Works in place, so the decryption below starts from the words just produced and must bring
    // back the plain text.
    cipher.EncryptBlock(&left, &right);
    EXPECT_EQ(left, Word(std::string(v.cipher).substr(0, 8)));
    EXPECT_EQ(right, Word(std::string(v.cipher).substr(8, 8)));
    cipher.DecryptBlock(&left, &right);
    EXPECT_EQ(left, Word(plain.substr(0, 8)));
    EXPECT_EQ(right, Word(plain.substr(8, 8)));
  }
}

// Published vectors for key lengths 1 to 9 bytes (prefixes of one key), plain text FEDCBA9876543210.
TEST(Blowfish, MatchesPublishedVariableKeyVectors) {
  const std::vector<uint8_t> fullKey = FromHex("F0E1D2C3B4A5968778");
  const char* expected[] = {"F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3",
                            "BE1E639408640F05", "B39E44481BDB1E6E", "9457AA83B1928C0D",
                            "8BB77032F960629D", "E87A244E2CC85E82", "15750E7A4F4EC577"};
  // Each turn uses one more byte of the same key. The result for a key of length 1 is at index 0,
  // hence the length - 1 below.
  for (int length = 1; length <= 9; ++length) {
    SCOPED_TRACE(length);
    TBlowfish cipher;
    cipher.SetKey(fullKey.data(), length);
    uint32_t left = 0xFEDCBA98u;
    uint32_t right = 0x76543210u;
    cipher.EncryptBlock(&left, &right);
    const std::string want = expected[length - 1];
    EXPECT_EQ(left, Word(want.substr(0, 8)));
    EXPECT_EQ(right, Word(want.substr(8, 8)));
  }
}

// Runs every 8-byte block through the cipher in place, one word pair big-endian.
void DecryptBlocks(const TBlowfish& cipher, std::vector<uint8_t>* bytes) {
  // Stops when fewer than 8 bytes remain, so an incomplete tail is left as it is: of 13 bytes the
  // first 8 change.
  for (size_t at = 0; at + 8 <= bytes->size(); at += 8) {
    uint8_t* b = bytes->data() + at;
    // The casts come before the shifts, because a byte shifted by 24 as a signed int could
    // overflow.
    uint32_t l = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    uint32_t r = uint32_t(b[4]) << 24 | uint32_t(b[5]) << 16 | uint32_t(b[6]) << 8 | b[7];
    cipher.DecryptBlock(&l, &r);
    for (int i = 0; i < 4; ++i) {
      // The shift runs 24, 16, 8, 0, which puts the highest byte first again, matching how the
      // words were read.
      b[i] = uint8_t(l >> (24 - 8 * i));
      b[4 + i] = uint8_t(r >> (24 - 8 * i));
    }
  }
}

TEST(Blowfish, PadsWithTheCountAndStripsItAgain) {
  const uint8_t key[] = {1, 2, 3, 4, 5};
  TBlowfish cipher;
  cipher.SetKey(key, 5);
  // The lengths lie on and around the block boundary, where the padding changes from one byte to a
  // whole block.
  for (int length : {0, 1, 7, 8, 9, 16}) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> data;
    for (int i = 0; i < length; ++i) data.push_back(uint8_t(i * 37 + 1));
    const std::vector<uint8_t> sealed = cipher.Encrypt(data.data(), length);
    // Between 1 and 8 bytes are added, never none: length 7 gets 1 byte, while length 8 gets 8 and
    // grows to 16. That way the last byte always tells how much to strip.
    const int pad = 8 - length % 8;
    ASSERT_EQ(int(sealed.size()), length + pad);
    std::vector<uint8_t> raw = sealed;
    // Decrypt would remove the padding, so the blocks are deciphered one by one to make it
    // visible.
    DecryptBlocks(cipher, &raw);
    EXPECT_EQ(std::vector<uint8_t>(raw.begin(), raw.begin() + length), data);
    for (int i = 0; i < pad; ++i) EXPECT_EQ(raw[size_t(length + i)], pad);
    EXPECT_EQ(cipher.Decrypt(sealed.data(), int(sealed.size())), data);
  }
}

TEST(Blowfish, DecryptRejectsBadInputWithoutOverrunning) {
  const uint8_t key[] = {9, 9, 9};
  TBlowfish cipher;
  cipher.SetKey(key, 3);
  EXPECT_TRUE(cipher.Decrypt(nullptr, 8).empty());
  // Twelve bytes are sealed into 16, enough for the longest prefix of 9 taken below.
  const std::vector<uint8_t> sealed = cipher.Encrypt(reinterpret_cast<const uint8_t*>("hello, world"), 12);
  EXPECT_TRUE(cipher.Decrypt(sealed.data(), 0).empty());
  // A length that is not a multiple of 8 is deciphered from a zero-filled copy:
  // exact-size heap copies let the address sanitizer catch any read past the end.
  for (int length : {1, 3, 7, 9}) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> partial(sealed.begin(), sealed.begin() + length);
    std::vector<uint8_t> padded = partial;
    // Rounds up to whole blocks: 3 bytes become 8 and 9 become 16.
    padded.resize((partial.size() + 7) / 8 * 8, 0);
    DecryptBlocks(cipher, &padded);
    // The count is read at the last byte of the input's own length, not at the end of the
    // filled-up copy. It is signed, so byte values from 0x80 up become negative and are rejected.
    const int padCount = int(int8_t(padded[size_t(length - 1)]));
    const std::vector<uint8_t> plain = cipher.Decrypt(partial.data(), length);
    // For length 3, a count of 2 leaves one byte and a count of 0 leaves all three, while 5
    // exceeds the input and gives an empty result.
    if (padCount < 0 || padCount > length) {
      EXPECT_TRUE(plain.empty());
    } else {
      EXPECT_EQ(plain, std::vector<uint8_t>(padded.begin(), padded.begin() + (length - padCount)));
    }
  }
}

TEST(Blowfish, EmptyKeyIsDefined) {
  TBlowfish cipher;
  // A null pointer is accepted along with length 0, and the cipher must still decrypt what it
  // encrypted.
  cipher.SetKey(nullptr, 0);
  const std::vector<uint8_t> sealed = cipher.Encrypt(reinterpret_cast<const uint8_t*>("x"), 1);
  const std::vector<uint8_t> plain = cipher.Decrypt(sealed.data(), int(sealed.size()));
  EXPECT_EQ(std::string(plain.begin(), plain.end()), "x");
}

std::string Encode64(const std::string& bytes) {
  std::string out(size_t(Base64EncodedLength(int(bytes.size()))), '?');
  const int written = Base64Encode(out.data(), reinterpret_cast<const uint8_t*>(bytes.data()), int(bytes.size()));
  // The encoded length is exact and the count has no terminating NUL in it; a short write would
  // leave a '?' behind.
  EXPECT_EQ(written, int(out.size()));
  return out;
}

std::string Decode64(const std::string& text) {
  // The decoded length is an upper bound used to size the buffer. Padding can make the real count
  // smaller, as "Zg==" yields one byte, so the string is cut afterwards.
  std::string out(size_t(Base64DecodedLength(int(text.size()))), '\0');
  const int produced = Base64Decode(reinterpret_cast<uint8_t*>(out.data()), text.data(), int(text.size()));
  EXPECT_LE(produced, int(out.size()));
  out.resize(size_t(produced));
  return out;
}

TEST(Base64, StandardVectorsBothWays) {
  // Covers the three padding cases, with two, one and no '='. The last pair is chosen to produce
  // '+' and '/', the two symbols that are neither letters nor digits.
  const std::pair<const char*, const char*> kCases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff\xfe", "+//+"},
  };
  for (const auto& [plain, text] : kCases) {
    EXPECT_EQ(Encode64(plain), text);
    EXPECT_EQ(Decode64(text), plain);
  }
}

TEST(Base64, DecodingPadsShortInputAndZeroesForeignCharacters) {
  // Six characters decode as if followed by "==".
  EXPECT_EQ(Decode64("Zm9vYg"), "foob");
  // Seven characters lack one '=', so the last group gives two bytes.
  EXPECT_EQ(Decode64("Zm9vYmE"), "fooba");
  // The length is worked out after rounding up to 8 characters, which gives 6, although the six
  // characters above hold only 4 bytes.
  EXPECT_EQ(Base64DecodedLength(6), 6);
  // Characters outside the alphabet (high bytes included) read as 'A' (0).
  EXPECT_EQ(Decode64("\xff\x80*!"), Decode64("AAAA"));
  // The '-' is replaced by 'A' in its place and not skipped, so the characters after it keep their
  // positions.
  EXPECT_EQ(Decode64("Zm-v"), Decode64("ZmAv"));
}

// The "encryption" setting is shared by the whole process and changes how key texts are treated,
// so it is reset before and after each test.
class StringCipherTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSettings(); }
  void TearDown() override { ResetSettings(); }

  // A TBlowfish keyed with the Base64 decoding of a key text, for comparison.
  static TBlowfish KeyedFromText(const std::string& text) {
    // The buffer gets the upper bound first and is then cut to the bytes really decoded, since
    // extra zero bytes would make a different key.
    std::vector<uint8_t> key(size_t(Base64DecodedLength(int(text.size()))));
    key.resize(size_t(Base64Decode(key.data(), text.data(), int(text.size()))));
    TBlowfish cipher;
    cipher.SetKey(key.data(), int(key.size()));
    return cipher;
  }

  // The raw (non-Base64) output of a cipher for a fixed input.
  static std::vector<uint8_t> RawOutput(TStringCipher& cipher) {
    const char input[] = "fixed input text";
    std::vector<uint8_t> out(64);
    // The 16 input bytes grow by a full block of padding to 24, well within the buffer.
    // GetLastSize then tells how much of it was written.
    EXPECT_EQ(cipher.EncryptBuffer(input, 16, out.data(), int(out.size()), false), 0);
    out.resize(size_t(cipher.GetLastSize()));
    return out;
  }
};

TEST_F(StringCipherTest, NormalisesKeyTexts) {
  // In the default mode the result has twelve letters: up to nine are kept and the rest are 'A'.
  // So "abcde" gains seven letters, and "abcdefghijkl" loses its last three. A text with a
  // character outside ASCII is replaced as a whole.
  const std::pair<const char*, const char*> kCases[] = {
      {"ABCDEFGHIAAA", "ABCDEFGHIAAA"},        // already normal: unchanged
      {"abcde", "abcdeAAAAAAA"},                // padded with the fill letter
      {"abcdefghijkl", "abcdefghiAAA"},         // last three forced to fill letters
      {"abcdefghijklmnop", "abcdefghiAAA"},     // cut to twelve
      {"", "AAAAAAAAAAAA"},
      {"caf\xC3\xA9", "AAAAAAAAAAAA"},          // not ASCII: the fallback
  };
  for (const auto& [text, normal] : kCases) {
    SCOPED_TRACE(text);
    EXPECT_STREQ(NormalizeCipherKeyText(text).CStr(), normal);
  }
  // In this mode the text is neither cut nor filled up.
  SetSetting("encryption", "morethan12");
  EXPECT_STREQ(NormalizeCipherKeyText("abcdefghijklmnop").CStr(), "abcdefghijklmnop");
  EXPECT_STREQ(NormalizeCipherKeyText("abc").CStr(), "abc");
}

TEST_F(StringCipherTest, KeysFromTheDecodedNormalForm) {
  TStringCipher cipher;
  cipher.SetKey("abcde");
  // Twelve Base64 characters carry 9 bytes, so the short key text still gives a key of fixed
  // length.
  const TBlowfish nineBytes = KeyedFromText("abcdeAAAAAAA");
  EXPECT_EQ(RawOutput(cipher), nineBytes.Encrypt(reinterpret_cast<const uint8_t*>("fixed input text"), 16));

  // "morethan12" decodes a 16-character key text whole: twelve key bytes.
  SetSetting("encryption", "morethan12");
  // The mode takes effect when the key is set, so the setting has to be changed before this call.
  cipher.SetKey("abcdefghijklmnop");
  const TBlowfish twelveBytes = KeyedFromText("abcdefghijklmnop");
  EXPECT_EQ(RawOutput(cipher), twelveBytes.Encrypt(reinterpret_cast<const uint8_t*>("fixed input text"), 16));
}

TEST_F(StringCipherTest, EmptyDecodedKeyFallsBackToTheTwelveLetterForm) {
  TLogCapture log;
  TStringCipher fallback;
  fallback.SetKey("");  // default mode: normalised to twelve fill letters
  ASSERT_TRUE(log.Texts().empty());

  // The first cipher already has its key from the default mode and keeps it after this change, so
  // the two can be compared.
  SetSetting("encryption", "morethan12");
  TStringCipher cipher;
  cipher.SetKey("");
  EXPECT_EQ(RawOutput(cipher), RawOutput(fallback));
  ASSERT_EQ(log.Texts().size(), 1u);
  EXPECT_NE(log.Texts()[0].find("no key bytes"), std::string::npos);
  EXPECT_STREQ(cipher.Decrypt(cipher.Encrypt("still works")).CStr(), "still works");
}

TEST_F(StringCipherTest, TextRoundTripsWithTheDocumentedSizes) {
  TStringCipher cipher;
  cipher.SetKey("k3yText");
  EXPECT_EQ(cipher.Encrypt("abc").ByteLength(), 12);  // 4 bytes with the NUL: one block
  for (int n = 0; n <= 20; ++n) {
    SCOPED_TRACE(n);
    std::string text;
    for (int i = 0; i < n; ++i) text += char('a' + (i * 7) % 26);
    const TString sealed = cipher.Encrypt(text.c_str());
    // Room for the n characters, the NUL and at least one padding byte, rounded up to 8. For n = 6
    // that is 8 bytes; n = 7 already needs 16.
    const int bytes = 8 * ((n + 2 + 7) / 8);
    // Base64 turns each started group of three bytes into four characters, so 8 bytes become 12
    // and 16 become 24.
    EXPECT_EQ(sealed.ByteLength(), 4 * ((bytes + 2) / 3));
    EXPECT_EQ(std::string(cipher.Decrypt(sealed).CStr()), text);
  }
  TStringCipher other;
  other.SetKey("differentKey");
  // A wrong key raises no error here; the caller simply gets a different text.
  EXPECT_STRNE(other.Decrypt(cipher.Encrypt("secret value")).CStr(), "secret value");
}

// The buffer calls return 0 on success, -1 when the request itself is refused, and otherwise the
// buffer size they need. A caller can therefore ask with no buffer first and call again with one
// of that size.
TEST_F(StringCipherTest, BufferOperationsReportTheSizeNeeded) {
  TStringCipher cipher;
  const char data[] = "0123456789";
  char out[64];
  EXPECT_EQ(cipher.EncryptBuffer(data, 10, out, 64, true), -1);  // no key yet
  EXPECT_STREQ(cipher.Encrypt("x").CStr(), "");

  cipher.SetKey("key");
  // 10 bytes -> 16 encrypted -> 24 Base64 characters + NUL.
  EXPECT_EQ(cipher.EncryptBuffer(data, 10, nullptr, 0, true), 25);
  // One byte short, as the NUL needs room too. Nothing counts as written, so the last size is 0.
  EXPECT_EQ(cipher.EncryptBuffer(data, 10, out, 24, true), 25);
  EXPECT_EQ(cipher.GetLastSize(), 0);
  ASSERT_EQ(cipher.EncryptBuffer(data, 10, out, 25, true), 0);
  // For Base64 output the last size includes the NUL, one more than the length of the text.
  EXPECT_EQ(cipher.GetLastSize(), 25);
  EXPECT_EQ(std::string(out).size(), 24u);

  char plain[16];
  // Decrypting needs room for the 10 plain bytes alone: 9 is refused, and exactly 10 is enough
  // although the decoded data takes 16 with its padding.
  EXPECT_EQ(cipher.DecryptBuffer(out, 24, plain, 9, true), 10);
  ASSERT_EQ(cipher.DecryptBuffer(out, 24, plain, 10, true), 0);
  EXPECT_EQ(cipher.GetLastSize(), 10);
  // The output has no NUL, so the string is built with an explicit length.
  EXPECT_EQ(std::string(plain, 10), "0123456789");

  // Raw bytes: 16 out, and back.
  EXPECT_EQ(cipher.EncryptBuffer(data, 10, out, 15, false), 16);
  // Raw output gets no NUL, so 16 bytes are exactly enough where the Base64 form needs 25.
  ASSERT_EQ(cipher.EncryptBuffer(data, 10, out, 16, false), 0);
  ASSERT_EQ(cipher.DecryptBuffer(out, 16, plain, 16, false), 0);
  EXPECT_EQ(std::string(plain, size_t(cipher.GetLastSize())), "0123456789");
  // A negative length is refused even though the key is set and the buffer is large enough.
  EXPECT_EQ(cipher.EncryptBuffer(data, -1, out, 64, false), -1);
}

TEST_F(StringCipherTest, ForeignTextDecryptsWithoutHarm) {
  TStringCipher cipher;
  cipher.SetKey("key");
  // Text it never produced: odd lengths, characters outside the alphabet.
  for (const char* text : {"", "a", "abc", "not base64 at all!", "\xff\xfe\x80", "===="}) {
    SCOPED_TRACE(text);
    const TString plain = cipher.Decrypt(text);
    // The content is not predictable for such input, so just the bound is checked: decrypting
    // cannot give more bytes than the Base64 text can hold.
    EXPECT_LE(plain.ByteLength(), Base64DecodedLength(int(std::strlen(text))));
  }
}

}  // namespace
}  // namespace TS50
