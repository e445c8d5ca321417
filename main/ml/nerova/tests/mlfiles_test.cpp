#include "ml/nerova/mlfiles.h"

#include <gtest/gtest.h>

#include "ml/nerova/tests/mltest.h"
#include "testing/testutil.h"

namespace {

TEST(MlFiles, BytesRoundTripAndMissingFilesAreNamed) {
  const std::filesystem::path dir = MakeTempDir("mlfiles");
  const std::string bytes("a\0b\r\n\xff", 6);
  ML::Util::writeBinaryFile(dir / "x.bin", bytes);
  EXPECT_EQ(ML::Util::readBinaryFile(dir / "x.bin"), bytes);
  ML::Util::writeBinaryFile(dir / "x.bin", "");  // replaced, not appended
  EXPECT_EQ(ML::Util::readBinaryFile(dir / "x.bin"), "");
  EXPECT_NE(errorOf([&] { ML::Util::readTextFile(dir / "none"); })
                .find("Could not read file (for reading):" + (dir / "none").string()),
            std::string::npos);
  EXPECT_NE(errorOf([&] { ML::Util::writeTextFile(dir / "no" / "such", "x"); })
                .find("could not open file (for writing): " + (dir / "no" / "such").string()),
            std::string::npos);
}

}  // namespace
