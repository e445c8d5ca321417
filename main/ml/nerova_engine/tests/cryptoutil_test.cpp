#include "ml/nerova_engine/cryptoutil.h"

#include <cstdio>
#include <cstdlib>

#include "ml/nerova/mlfiles.h"
#include "ml/nerova_engine/cipher.h"
#include "ml/nerova_engine/tests/enginefixture.h"

namespace {

using ML::CryptoUtil::readBinaryFileFallbackEncrypted;
using ML::CryptoUtil::writeEncryptedBinaryFile;

std::string hexOf(const uint8_t* bytes, size_t n) {
  std::string hex;
  char two[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    hex += two;
  }
  return hex;
}

TEST(Cipher, Fips197AppendixC1) {
  const uint8_t key[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  uint8_t block[32];
  for (int i = 0; i < 16; ++i) block[i] = block[16 + i] = static_cast<uint8_t>(i * 0x11);
  Cipher cipher(key, sizeof key);
  cipher.encrypt(block, block, 32);
  EXPECT_EQ(hexOf(block, 16), "69c4e0d86a7b0430d8cdb78070b4c55a");
  EXPECT_EQ(hexOf(block + 16, 16), hexOf(block, 16)) << "each block on its own (ECB)";
  cipher.decrypt(block, block, 32);
  EXPECT_EQ(hexOf(block, 16), "00112233445566778899aabbccddeeff");
  EXPECT_EQ(Cipher::getBufferSize(0), 0u);
  EXPECT_EQ(Cipher::getBufferSize(17), 32u);
}

using Encrypted = EngineTest;

// OpenSSL's own tool is the oracle of the file format: the length, the
// payload, then zeros to the block.
TEST_F(Encrypted, FilesDecipherWithOpensslToLengthPayloadAndZeros) {
  for (size_t n : {0, 8, 9}) {
    const std::string payload(n, 'p');
    const std::filesystem::path model = dir / ("model" + std::to_string(n) + ".pt");
    writeEncryptedBinaryFile(model, payload);
    const std::filesystem::path variant = dir / ("model" + std::to_string(n) + ".pt.bin");
    const size_t expected = n <= 8 ? 16 : 32;
    ASSERT_EQ(std::filesystem::file_size(variant), expected) << n;
    const std::string plain = (dir / "plain").string();
    const std::string command = "openssl enc -d -aes-128-ecb -nopad -K " + std::string(kTestKeyHex) + " -in '" +
                                variant.string() + "' -out '" + plain + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string out = ML::Util::readBinaryFile(plain);
    ASSERT_EQ(out.size(), expected);
    std::string length(8, '\0');
    length[0] = static_cast<char>(n);
    EXPECT_EQ(out.substr(0, 8), length);
    EXPECT_EQ(out.substr(8, n), payload);
    EXPECT_EQ(out.substr(8 + n), std::string(expected - 8 - n, '\0'));
    EXPECT_EQ(readBinaryFileFallbackEncrypted(model), payload);
  }
}

TEST_F(Encrypted, PlainFileBeatsTheVariantAndNeitherIsAnError) {
  const std::filesystem::path model = dir / "m.pt";
  writeEncryptedBinaryFile(model, "secret");
  ML::Util::writeBinaryFile(model, "plain");
  EXPECT_EQ(readBinaryFileFallbackEncrypted(model), "plain");
  std::filesystem::remove(model);
  EXPECT_EQ(readBinaryFileFallbackEncrypted(model), "secret");
  const std::filesystem::path none = dir / "none.pt";
  EXPECT_NE(errorOf([&] { readBinaryFileFallbackEncrypted(none); })
                .find("Could not load file or encrypted fallback: " + none.string() + " - or - " + none.string() +
                      ".bin"),
            std::string::npos);
  EXPECT_EQ(ML::CryptoUtil::getEncryptedPath(dir / "m.mlpackage/"), (dir / "m.mlpackage.bin").string());
}

TEST_F(Encrypted, FilesThatAreNotWholeBlocksAreRefused) {
  const std::filesystem::path model = dir / "cut.pt";
  writeEncryptedBinaryFile(model, std::string(40, 'x'));
  const std::string whole = ML::Util::readBinaryFile(dir / "cut.pt.bin");
  for (size_t size : {size_t(0), size_t(7), size_t(33), whole.size() - 1}) {
    ML::Util::writeBinaryFile(dir / "cut.pt.bin", whole.substr(0, size));
    EXPECT_NE(errorOf([&] { readBinaryFileFallbackEncrypted(model); }).find("not a whole number of 16-byte blocks"),
              std::string::npos)
        << size;
  }
  // A length beyond the data gives what there is, padding included.
  ML::Util::writeBinaryFile(dir / "cut.pt.bin", whole.substr(0, 32));
  EXPECT_EQ(readBinaryFileFallbackEncrypted(model), std::string(24, 'x'));
}

TEST_F(Encrypted, KeyMustBeConfiguredAndIsNeverShown) {
  writeConfig("{}");
  EXPECT_NE(errorOf([&] { writeEncryptedBinaryFile(dir / "k.pt", "x"); }).find("model key not configured"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "k.pt.bin"));
  const std::string almost = std::string(kTestKeyHex).substr(0, 31) + "g";
  writeConfig("{\"model_key_hex\": \"" + almost + "\"}");
  const std::string why = errorOf([&] { writeEncryptedBinaryFile(dir / "k.pt", "x"); });
  EXPECT_NE(why.find("\"model_key_hex\" is not 32 hex digits"), std::string::npos) << why;
  EXPECT_EQ(why.find(almost.substr(0, 16)), std::string::npos) << "the key leaked: " << why;
  EXPECT_TRUE(logger.taken().empty());
}

TEST_F(Encrypted, ToolEnciphersWithTheSettingsFile) {
  ML::Util::writeBinaryFile(dir / "net.pt", "torchscript bytes");
  const std::string command =
      std::string(NEROVA_ENCRYPT) + " '" + (dir / "nerova_engine.json").string() + "' '" + (dir / "net.pt").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::filesystem::remove(dir / "net.pt");
  EXPECT_EQ(readBinaryFileFallbackEncrypted(dir / "net.pt"), "torchscript bytes");
}

}  // namespace
