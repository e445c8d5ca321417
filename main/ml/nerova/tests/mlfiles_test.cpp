/*
 * Writes files into fresh temporary folders and reads them back, so that each check sees what
 * reached the disk. Failures are caught as text through errorOf, and each text must hold the full
 * path. The last test repeats a write under a file size limit and then looks at both the old
 * content and the folder.
 */
#include "ml/nerova/mlfiles.h"

#include <gtest/gtest.h>

#include "ml/nerova/tests/mltest.h"
#include "testing/testutil.h"

namespace {

TEST(MlFiles, BytesRoundTripAndMissingFilesAreNamed) {
  const std::filesystem::path dir = MakeTempDir("mlfiles");
  // The length is given because the text holds a zero byte, where a plain C string would end.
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

// A cached model written on a full disk: the write throws, naming the file,
// and the file that was there stays whole.
TEST(MlFiles, AFullDiskKeepsTheOldFile) {
  const std::filesystem::path dir = MakeTempDir("mlfull");
  const std::string old(3000, 'o');
  ML::Util::writeBinaryFile(dir / "m.bin", old);
  // The body gives true when the message is missing, so the expected 0 means that it was found.
  // The old 3000 bytes were written before the limit applied.
  EXPECT_EQ(WriteUnderFileSizeLimit(1000, [&] {
              return errorOf([&] { ML::Util::writeBinaryFile(dir / "m.bin", std::string(5000, 'n')); })
                         .find("could not write file: " + (dir / "m.bin").string()) == std::string::npos;
            }),
            0);
  EXPECT_EQ(ML::Util::readBinaryFile(dir / "m.bin"), old);
  // One name in the folder means that the failed write left no partial file beside the old one.
  EXPECT_EQ(FolderNames(dir.string()).size(), 1u);
}

}  // namespace
