// AES-128 (FIPS-197) in ECB mode without padding, through OpenSSL: every
// 16-byte block enciphered on its own with the same key.
#pragma once

#include <cstddef>
#include <cstdint>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

class Cipher {
public:
  // Expands the key (always 16 bytes; the length is not looked at).
  Cipher(const uint8_t* key, size_t keyLength);
  ~Cipher();
  Cipher(const Cipher&) = delete;
  Cipher& operator=(const Cipher&) = delete;

  // n rounded up to whole blocks.
  static size_t getBufferSize(size_t n);
  // n bytes rounded up to whole blocks, from input to output (which may be
  // the same); both hold getBufferSize(n) bytes.
  void encrypt(const uint8_t* input, uint8_t* output, size_t n);
  void decrypt(const uint8_t* input, uint8_t* output, size_t n);

private:
  EVP_CIPHER_CTX* enciphering;
  EVP_CIPHER_CTX* deciphering;
};
