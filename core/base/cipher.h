#pragma once

#include <memory>

#include "core/base/base64.h"
#include "core/base/blowfish.h"
#include "core/base/string.h"

namespace TS50 {

// Letter that pads short key texts and fills the last three key characters.
constexpr char kCipherKeyFillLetter = 'A';

// The key text a TStringCipher uses: unchanged when the setting "encryption" is
// "morethan12"; otherwise twelve ASCII characters whose last three are fill
// letters (a non-ASCII text becomes all fill letters, a short one is padded
// with them, a long one cut).
TString NormalizeCipherKeyText(const TString& keyText);

// Blowfish (ECB, padded) over byte buffers, optionally wrapped in Base64 text;
// keyed from the Base64 decoding of a normalised key text. Not shared between
// threads.
class TStringCipher {
 public:
  TStringCipher();
  ~TStringCipher();
  TStringCipher(const TStringCipher&) = delete;
  TStringCipher& operator=(const TStringCipher&) = delete;

  // Installs a new key. A key text that decodes to no bytes is refused (and
  // logged): the 12-letter form of it is used instead.
  void SetKey(const TString& keyText);

  // 0 on success (out then holds the result and GetLastSize its size), else the
  // size needed; -1 before SetKey or for a negative length. With base64 the
  // encrypted output is Base64 text plus a NUL, and the decrypted input is
  // Base64 text.
  int EncryptBuffer(const void* data, int length, void* out, int capacity, bool base64);
  int DecryptBuffer(const void* data, int length, void* out, int capacity, bool base64);
  int GetLastSize() const { return lastSize_; }

  // Base64 text of the encrypted bytes of text and its NUL; "" on failure.
  TString Encrypt(const TString& text);
  // The deciphered bytes up to their first NUL; "" on failure.
  TString Decrypt(const TString& base64Text);

 private:
  // Copies `bytes` into out when it fits: the shared tail of both buffer operations.
  int Deliver(const void* bytes, int size, void* out, int capacity);

  std::unique_ptr<TBlowfish> blowfish_;
  int lastSize_ = 0;
};

}  // namespace TS50
