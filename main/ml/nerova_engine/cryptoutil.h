// Enciphered model files. Every model path has an enciphered variant beside
// it, the path with ".bin" appended (model.pt.bin). Its plaintext is the
// payload's length (8 bytes, little-endian), the payload, and zero bytes up
// to a whole 16-byte block; it is stored AES-128-ECB enciphered with the key
// of the back end's settings file.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace ML::CryptoUtil {

// The key of the settings file; none there throws "model key not
// configured". Never logged.
std::array<uint8_t, 16> key();

std::string getEncryptedPath(const std::filesystem::path& path);
// The path or its variant exists (an entry of any kind); a file system that
// cannot answer throws its error.
bool fileExistsFallbackEncrypted(const std::filesystem::path& path);
// The plain file's bytes when it exists, else the variant's payload.
std::string readBinaryFileFallbackEncrypted(const std::filesystem::path& path);
// The payload of an enciphered file. A file whose size is not a positive
// multiple of 16 is refused; a length beyond the data gives what there is.
std::string readEncryptedBinaryFile(const std::filesystem::path& path);
// Writes the enciphered variant of the path, replacing any file there.
void writeEncryptedBinaryFile(const std::filesystem::path& path, const std::string& data);

// Whether the file system has an entry at the path (a dangling link counts);
// an error other than absence throws.
bool entryExists(const std::filesystem::path& path);

}  // namespace ML::CryptoUtil
