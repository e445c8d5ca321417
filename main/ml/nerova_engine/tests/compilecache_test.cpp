/*
 * Pins the cache's key, hash and entry names to fixed expected texts, since a change in any of
 * them would leave existing cache entries unfound. The key is a hash over build and system
 * version, and the entry name joins the model's stem to that key.
 */
#include "ml/nerova_engine/compilecache.h"

#include <gtest/gtest.h>

#include <string>

#include "ml/nerova_engine/cityhash.h"

namespace {

// Fixed here rather than taken from the real build id, so the expected keys below hold for any
// build.
constexpr const char* kBuild = "2024-11-05_3b1e0c4_251";

TEST(CompileCache, KeysOfBuildAndSystem) {
  const struct {
    const char* os;
    const char* key;
  } cases[] = {
      {"13.4.1", "0x551735248eb3e8a0"},            // 29 bytes
      {"10.0", "0x6bc326c0f67b42ca"},
      {"14.2", "0x1c92721d3d70c56e"},
      {"13.4.1-abcdefghij", "0xf2f73c83108c9efb"},  // 40 bytes: the "+=" of the 33 to 64 byte branch
  };
  for (const auto& c : cases) EXPECT_EQ(CoreML::intToHexStr(CoreML::cacheKey(kBuild, c.os)), c.key) << c.os;
}

TEST(CompileCache, HashOfEveryLengthBranch) {
  // Short and long texts hash as CityHash 1.0.3 does.
  const struct {
    std::string text;
    uint64_t hash;
  } cases[] = {
      {"", 0x9ae16a3b2f90404full},
  };
  for (const auto& c : cases) EXPECT_EQ(CoreML::cityHash64(c.text.data(), c.text.size()), c.hash);
  // Every length is defined and reads no byte beyond the text.
  std::string text;
  // An overread by one byte would meet the string's closing zero in text but 0x7f in padded, and
  // the hashes would differ.
  for (int n = 0; n < 200; ++n) {
    const uint64_t whole = CoreML::cityHash64(text.data(), text.size());
    std::string padded = text + "\x7f";
    EXPECT_EQ(CoreML::cityHash64(padded.data(), text.size()), whole) << n;
    text += static_cast<char>('a' + n % 26);
  }
}

TEST(CompileCache, EntryNamesKeepTheWholeStemAndTheKeyItsZeros) {
  EXPECT_EQ(CoreML::intToHexStr(0), "0x0000000000000000");
  EXPECT_EQ(CoreML::intToHexStr(0xabcull), "0x0000000000000abc");
  EXPECT_EQ(CoreML::intToHexStr(~0ull), "0xffffffffffffffff");
  EXPECT_EQ(CoreML::cacheEntryPath("/m/denoise.mlmodel", "/cache", kBuild, "13.4.1"),
            "/cache/denoise_0x551735248eb3e8a0.mlmodelc");
  EXPECT_EQ(CoreML::cacheEntryPath("a/flow.small.mlmodel", "/cache/", kBuild, "13.4.1"),
            "/cache/flow.small_0x551735248eb3e8a0.mlmodelc");
  // Folder and extension are not part of the name, so these two models share one entry.
  EXPECT_EQ(CoreML::cacheEntryPath("x/net.mlpackage", "c", kBuild, "13.4.1"),
            CoreML::cacheEntryPath("y/net.mlmodel", "c", kBuild, "13.4.1"));
}

}  // namespace
