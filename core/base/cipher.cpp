/*
 * Encrypts and decrypts buffers and strings with Blowfish, optionally through Base64. SetKey must
 * come first, as it creates the cipher the buffer calls need. Those calls do the whole conversion
 * and then let Deliver copy the result or report its size. The string methods therefore call them
 * twice, once without a buffer to learn the size and once to fill it.
 */
#include "core/base/cipher.h"

#include <cstring>
#include <vector>

#include "core/base/log.h"
#include "core/base/settings.h"

namespace TS50 {

namespace {

constexpr int kKeyTextLength = 12;
constexpr int kFillTailLength = 3;

std::vector<uint8_t> DecodeKeyText(const TString& keyText) {
  // Sized for the most the decoder may write, then cut to what it did write.
  std::vector<uint8_t> key(size_t(Base64DecodedLength(keyText.ByteLength())));
  key.resize(size_t(Base64Decode(key.data(), keyText.CStr(), keyText.ByteLength())));
  return key;
}

// The fixed-length form, whatever the "encryption" setting says.
TString TwelveLetterForm(const TString& keyText) {
  const std::string fallback(kKeyTextLength, kCipherKeyFillLetter);
  std::string text = keyText.IsAscii() ? std::string(keyText.CStr()) : fallback;
  // The fallback doubles as padding: adding twelve letters makes any text long enough to cut at
  // twelve.
  if (text.size() != size_t(kKeyTextLength)) text = (text + fallback).substr(0, kKeyTextLength);
  // Runs after the padding or cut, so the text has exactly twelve characters here. Both
  // "abcdefghijklmn" and "abcdefghi" end up as "abcdefghiAAA".
  text.replace(kKeyTextLength - kFillTailLength, kFillTailLength, kFillTailLength, kCipherKeyFillLetter);
  return TString(text.c_str(), kKeyTextLength);
}

}  // namespace

TString NormalizeCipherKeyText(const TString& keyText) {
  if (GetSetting("encryption", "") == "morethan12") return keyText;
  return TwelveLetterForm(keyText);
}

TStringCipher::TStringCipher() = default;
TStringCipher::~TStringCipher() = default;

void TStringCipher::SetKey(const TString& keyText) {
  blowfish_ = std::make_unique<TBlowfish>();
  lastSize_ = 0;
  std::vector<uint8_t> key = DecodeKeyText(NormalizeCipherKeyText(keyText));
  // Any non-empty text decodes to at least one byte, so only an empty text kept as it is by the
  // "encryption" setting arrives here.
  if (key.empty()) {
    DebugLog("TStringCipher::SetKey: the key text decodes to no key bytes; using its 12-letter form");
    key = DecodeKeyText(TwelveLetterForm(keyText));
  }
  blowfish_->SetKey(key.data(), int(key.size()));
}

int TStringCipher::Deliver(const void* bytes, int size, void* out, int capacity) {
  // A null `out` is the size query. It leaves lastSize_ alone, which changes only on a delivered
  // result or a new key.
  if (out == nullptr || capacity < size) return size;
  if (size > 0) std::memcpy(out, bytes, size_t(size));
  lastSize_ = size;
  return 0;
}

int TStringCipher::EncryptBuffer(const void* data, int length, void* out, int capacity, bool base64) {
  if (!blowfish_ || length < 0 || (data == nullptr && length > 0)) return -1;
  const std::vector<uint8_t> sealed = blowfish_->Encrypt(static_cast<const uint8_t*>(data), length);
  if (!base64) return Deliver(sealed.data(), int(sealed.size()), out, capacity);
  std::vector<char> text(size_t(Base64EncodedLength(int(sealed.size()))) + 1);
  // Base64Encode returns the index just past its text, where the NUL goes; the size delivered
  // counts that NUL.
  text[size_t(Base64Encode(text.data(), sealed.data(), int(sealed.size())))] = 0;
  return Deliver(text.data(), int(text.size()), out, capacity);
}

int TStringCipher::DecryptBuffer(const void* data, int length, void* out, int capacity, bool base64) {
  if (!blowfish_ || length < 0 || (data == nullptr && length > 0)) return -1;
  std::vector<uint8_t> sealed;
  if (base64) {
    sealed.resize(size_t(Base64DecodedLength(length)));
    sealed.resize(size_t(Base64Decode(sealed.data(), static_cast<const char*>(data), length)));
  } else {
    const auto* bytes = static_cast<const uint8_t*>(data);
    sealed.assign(bytes, bytes + length);
  }
  // A refused pad count comes back as an empty vector and is delivered as size 0, not as -1.
  const std::vector<uint8_t> plain = blowfish_->Decrypt(sealed.data(), int(sealed.size()));
  return Deliver(plain.data(), int(plain.size()), out, capacity);
}

TString TStringCipher::Encrypt(const TString& text) {
  // The NUL is encrypted with the text. "abc" makes 4 bytes, padded to 8, then 12 Base64
  // characters, so `needed` is 13 and the string returned has 12.
  const int length = text.ByteLength() + 1;
  const int needed = EncryptBuffer(text.CStr(), length, nullptr, 0, true);
  if (needed <= 0) return TString();
  std::vector<char> out(static_cast<size_t>(needed));
  if (EncryptBuffer(text.CStr(), length, out.data(), needed, true) != 0) return TString();
  return TString(out.data(), needed - 1);
}

TString TStringCipher::Decrypt(const TString& base64Text) {
  const int needed = DecryptBuffer(base64Text.CStr(), base64Text.ByteLength(), nullptr, 0, true);
  if (needed <= 0) return TString();
  std::vector<char> out(static_cast<size_t>(needed));
  if (DecryptBuffer(base64Text.CStr(), base64Text.ByteLength(), out.data(), needed, true) != 0) return TString();
  // TString stops at the first NUL, which ends the text.
  return TString(out.data(), needed);
}

}  // namespace TS50
