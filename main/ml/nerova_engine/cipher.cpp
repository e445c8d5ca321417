/*
 * Enciphers and deciphers whole 16-byte blocks with AES-128 in ECB mode through OpenSSL. Each
 * object expands its key once per direction, and both directions share run.
 */
#include "ml/nerova_engine/cipher.h"

#include <openssl/evp.h>

#include <climits>
#include <new>
#include <stdexcept>

#include "ml/mlbase.h"

namespace {

[[noreturn]] void fail(int line, const char* why) {
  throw std::runtime_error(ML::Util::getFileLinePrefix(__FILE__, line) + why);
}

EVP_CIPHER_CTX* makeState(const uint8_t* key, int encipher) {
  EVP_CIPHER_CTX* state = EVP_CIPHER_CTX_new();
  if (!state) throw std::bad_alloc();
  // Padding is off because no final call is made: with it on, deciphering would hold back the last
  // block and the length check in run would fail.
  if (EVP_CipherInit_ex(state, EVP_aes_128_ecb(), nullptr, key, nullptr, encipher) != 1 ||
      EVP_CIPHER_CTX_set_padding(state, 0) != 1) {
    EVP_CIPHER_CTX_free(state);
    fail(__LINE__, "AES-128 key expansion failed");
  }
  return state;
}

// Whole blocks, in pieces the library's int lengths can hold.
void run(EVP_CIPHER_CTX* state, const uint8_t* input, uint8_t* output, size_t n) {
  const size_t total = Cipher::getBufferSize(n);
  // A multiple of 16 below INT_MAX, so no block is split between calls.
  constexpr size_t kPiece = size_t(1) << 30;
  for (size_t done = 0; done < total; done += kPiece) {
    const int len = static_cast<int>(total - done < kPiece ? total - done : kPiece);
    int written = 0;
    if (EVP_CipherUpdate(state, output + done, &written, input + done, len) != 1 || written != len)
      fail(__LINE__, "AES-128 block cipher failed");
  }
}

}  // namespace

Cipher::Cipher(const uint8_t* key, size_t) : enciphering(makeState(key, 1)), deciphering(nullptr) {
  try {
    deciphering = makeState(key, 0);
  } catch (...) {
    // A throwing constructor never reaches the destructor, so the first state is freed here.
    EVP_CIPHER_CTX_free(enciphering);
    throw;
  }
}

Cipher::~Cipher() {
  EVP_CIPHER_CTX_free(enciphering);
  EVP_CIPHER_CTX_free(deciphering);
}

// Rounds up to whole blocks: 0 stays 0, 16 stays 16, 17 gives 32. Both buffers must span this
// size, since run processes all of it.
size_t Cipher::getBufferSize(size_t n) { return (n + 15) / 16 * 16; }

void Cipher::encrypt(const uint8_t* input, uint8_t* output, size_t n) { run(enciphering, input, output, n); }
void Cipher::decrypt(const uint8_t* input, uint8_t* output, size_t n) { run(deciphering, input, output, n); }
