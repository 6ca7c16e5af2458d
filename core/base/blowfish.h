#pragma once

#include <cstdint>
#include <vector>

namespace TS50 {

// The 16-round 64-bit block cipher with its standard tables, used in ECB mode.
// Blocks are read and written as two big-endian 32-bit words.
class TBlowfish {
 public:
  TBlowfish();

  // Keys the cipher; the key bytes are cycled over the P-array. An empty key
  // leaves the standard tables XORed with nothing (defined, but weak).
  void SetKey(const uint8_t* key, int length);

  void EncryptBlock(uint32_t* left, uint32_t* right) const;
  void DecryptBlock(uint32_t* left, uint32_t* right) const;

  // Data followed by p bytes of value p (1..8; a whole block when the length
  // is a multiple of 8), every block enciphered. A negative length counts as 0.
  std::vector<uint8_t> Encrypt(const uint8_t* data, int length) const;

  // Deciphers the data as if zero-filled up to a multiple of 8 (on a copy) and
  // drops the pad count given by the last of the first length bytes. Empty
  // when the length is 0 or negative or the pad count is not 0..length.
  std::vector<uint8_t> Decrypt(const uint8_t* data, int length) const;

 private:
  uint32_t Round(uint32_t x) const;

  uint32_t p_[18];
  uint32_t s_[4][256];
};

}  // namespace TS50
