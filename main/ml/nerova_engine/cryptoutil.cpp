/*
 * Reads and writes model files that may be stored plain or enciphered. A read prefers the plain
 * path and turns to the variant only when there is no plain entry; a write makes the variant
 * alone. Both directions fetch the key from the settings file on each call, so a changed key
 * applies from the next one.
 */
#include "ml/nerova_engine/cryptoutil.h"

#include <stdexcept>
#include <vector>

#include "ml/mlbase.h"
#include "ml/nerova/mlfiles.h"
#include "ml/nerova_engine/cipher.h"
#include "ml/nerova_engine/engineconfig.h"

namespace ML::CryptoUtil {

namespace {
[[noreturn]] void fail(int line, const std::string& why) {
  throw std::runtime_error(Util::getFileLinePrefix(__FILE__, line) + why);
}
constexpr size_t kLengthBytes = 8;
}  // namespace

std::array<uint8_t, 16> key() {
  const auto config = Engine::readEngineConfig(Engine::engineConfigFile());
  if (!config.modelKey) fail(__LINE__, "model key not configured");
  return *config.modelKey;
}

// The link itself is examined, not its target, so a dangling link at the plain path makes the
// fallback read try that path instead of the variant.
bool entryExists(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::file_status s = std::filesystem::symlink_status(path, ec);
  if (!std::filesystem::status_known(s)) throw std::filesystem::filesystem_error("cannot tell whether it exists", path, ec);
  return s.type() != std::filesystem::file_type::not_found;
}

std::string getEncryptedPath(const std::filesystem::path& path) {
  // A package folder written with its trailing separator has its variant
  // beside it, not inside.
  const std::filesystem::path named = path.has_filename() ? path : path.parent_path();
  return named.string() + ".bin";
}

bool fileExistsFallbackEncrypted(const std::filesystem::path& path) {
  return entryExists(path) || entryExists(getEncryptedPath(path));
}

std::string readBinaryFileFallbackEncrypted(const std::filesystem::path& path) {
  if (entryExists(path)) return Util::readBinaryFile(path);
  const std::string variant = getEncryptedPath(path);
  if (entryExists(variant)) return readEncryptedBinaryFile(variant);
  fail(__LINE__, "Could not load file or encrypted fallback: " + path.string() + " - or - " + variant);
}

std::string readEncryptedBinaryFile(const std::filesystem::path& path) {
  const std::string file = Util::readBinaryFile(path);
  // The writer only makes whole blocks, at least one: anything else is not
  // ours, and deciphering it would run past the buffer.
  if (file.empty() || file.size() % 16 != 0)
    fail(__LINE__, "Enciphered model file is not a whole number of 16-byte blocks (" + std::to_string(file.size()) +
                       " bytes): " + path.string());
  const std::array<uint8_t, 16> k = key();
  std::vector<uint8_t> plain(file.size());
  Cipher(k.data(), k.size()).decrypt(reinterpret_cast<const uint8_t*>(file.data()), plain.data(), file.size());
  uint64_t length = 0;
  // Lowest byte first: a payload of 300 bytes begins 0x2c 0x01, read as 44 + 256.
  for (size_t i = 0; i < kLengthBytes; ++i) length |= uint64_t(plain[i]) << (8 * i);
  // Cannot wrap below zero, since the size check above leaves at least 16 bytes.
  const uint64_t available = plain.size() - kLengthBytes;
  // A wrong key deciphers to an arbitrary length, so the cap keeps the copy inside the buffer; the
  // text returned is then garbage, not an error.
  return std::string(reinterpret_cast<const char*>(plain.data()) + kLengthBytes,
                     static_cast<size_t>(length < available ? length : available));
}

void writeEncryptedBinaryFile(const std::filesystem::path& path, const std::string& data) {
  const std::array<uint8_t, 16> k = key();
  // Zero filling supplies the padding: 20 payload bytes and the 8 of length make 28, stored as 32
  // with four zeros at the end.
  std::string buffer(Cipher::getBufferSize(kLengthBytes + data.size()), '\0');
  const uint64_t length = data.size();
  for (size_t i = 0; i < kLengthBytes; ++i) buffer[i] = static_cast<char>(length >> (8 * i) & 0xff);
  data.copy(buffer.data() + kLengthBytes, data.size());
  auto* bytes = reinterpret_cast<uint8_t*>(buffer.data());
  Cipher(k.data(), k.size()).encrypt(bytes, bytes, buffer.size());
  // Takes the plain name; one already ending in .bin would get a second .bin.
  Util::writeBinaryFile(getEncryptedPath(path), buffer);
}

}  // namespace ML::CryptoUtil
