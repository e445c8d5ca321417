/*
 * Checks wildcard file search, file opening, attributes, file times, copying and display names
 * against real entries in temporary folders. Results are compared with what POSIX calls such as
 * stat and lstat report, or with contents read back. FindAll runs a whole search from first match
 * to close and returns a set, so the order in which a folder lists its entries does not matter.
 * The copy tests use the same search to see which files a copy leaves behind. The fixtures make
 * their folder anew for each test, so a test can change permissions or add entries without
 * touching its neighbours.
 */
#include "platform/kernel.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "testing/testutil.h"

namespace {

// Returns an empty set both for a refused search and for one that matches nothing; tests that must
// tell a failure by its handle call FindFirstFile themselves.
std::set<std::string> FindAll(const std::string& pattern) {
  std::set<std::string> names;
  WIN32_FIND_DATA data;
  HANDLE h = FindFirstFile(pattern.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return names;
  // FindFirstFile has already filled in the first match, so its name is taken before FindNextFile
  // overwrites the record.
  do names.insert(data.cFileName);
  while (FindNextFile(h, &data));
  EXPECT_EQ(FindClose(h), TRUE);
  return names;
}

// F_GETFD fails on a number that is not open, so probing 0 to 1023 counts the open descriptors
// without changing them. The count means something when compared with one taken earlier in the
// same process.
int OpenDescriptorCount() {
  int n = 0;
  for (int fd = 0; fd < 1024; fd++)
    if (fcntl(fd, F_GETFD) != -1) n++;
  return n;
}

struct WildcardCase {
  const char* name;
  const char* pattern;
  bool match;
};

// In "a*b*c" the text before the last star, "a*b", is literal and "c" must end the name. So
// "a*bXc" matches with the star standing for X, "a*bc" matches with it standing for nothing, and
// "aXbYc" fails at its second character. A question mark is literal too, and case is ignored.
TEST(FindFileMatch, OnlyTheLastStarIsAWildcard) {
  static const WildcardCase kCases[] = {
      {"shot01", "shot*", true},
      {"shot", "shot*", true},
      {"sho", "shot*", false},
      {"SHOT01", "shot*", true},
      {"a*bXc", "a*b*c", true},
      {"a*bc", "a*b*c", true},
      {"aXbYc", "a*b*c", false},
      {"a*b", "a*b*c", false},
      {"abc", "a?c", false},
      {"a?c", "a?C", true},
      {"exr", "EXR", true},
      {"exrs", "EXR", false},
      {"x", "*", true},
      {"", "*", true},
      {"", "", true},
  };
  for (const WildcardCase& c : kCases)
    EXPECT_EQ(MatchWildcard(c.name, (int)strlen(c.name), c.pattern, (int)strlen(c.pattern)), c.match)
        << c.name << " ~ " << c.pattern;
}

// The eight files include stars in their names, which POSIX allows, so that a literal star can be
// told from a wildcard. Adding a file here changes the count StarFindsEverythingWithDotEntries
// expects.
class FindFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = MakeTempDir("find");
    for (const char* name : {"a.exr", "b.Exr", "c.exr.bak", "shot01.dpx", "a*bXc.txt", "aXbYc.txt",
                             "noext", "a*bc"})
      WriteTextFile(dir + "/" + name, "data");
  }
  std::string dir;
};

TEST_F(FindFileTest, ExtensionPatternIgnoresCase) {
  EXPECT_EQ(FindAll(dir + "/*.EXR"), (std::set<std::string>{"a.exr", "b.Exr"}));
}

TEST_F(FindFileTest, PatternWithoutDotFreesTheExtension) {
  EXPECT_EQ(FindAll(dir + "/shot*"), (std::set<std::string>{"shot01.dpx"}));
  EXPECT_EQ(FindAll(dir + "/noext"), (std::set<std::string>{"noext"}));
}

TEST_F(FindFileTest, EarlierStarsAreLiteral) {
  // The pattern has no dot, so the ".txt" of "a*bXc.txt" does not count against it; "aXbYc.txt"
  // stays out because its X is not a star.
  EXPECT_EQ(FindAll(dir + "/a*b*c"), (std::set<std::string>{"a*bXc.txt", "a*bc"}));
  // With ".*" the extension may also be absent: "a*bc" has none and is still found.
  EXPECT_EQ(FindAll(dir + "/a*b*c.*"), (std::set<std::string>{"a*bXc.txt", "a*bc"}));
  EXPECT_EQ(FindAll(dir + "/*.t?t"), std::set<std::string>{});
}

TEST_F(FindFileTest, StarFindsEverythingWithDotEntries) {
  std::set<std::string> all = FindAll(dir + "/*");
  // Eight files from SetUp plus "." and ".." make ten.
  EXPECT_EQ(all.size(), 10u);
  EXPECT_TRUE(all.count(".") && all.count(".."));
  EXPECT_EQ(FindAll(dir + "/*.*"), all);
}

TEST_F(FindFileTest, FindDataDescribesTheEntry) {
  WriteTextFile(dir + "/sized.bin", std::string(1234, 'z'));
  mkdir((dir + "/sub.d").c_str(), 0755);
  WIN32_FIND_DATA data;
  HANDLE h = FindFirstFile((dir + "/sized.bin").c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.nFileSizeLow, 1234u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_EQ(data.dwFileAttributes, 0u);
  struct stat st;
  ASSERT_EQ(stat((dir + "/sized.bin").c_str(), &st), 0);
  // The expected time keeps the nanoseconds and is compared in both 32-bit halves, so a search
  // that rounded to whole seconds would fail whenever the file's time has a fraction.
  uint64_t mtime = FileTimeFromPosix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, static_cast<DWORD>(mtime));
  EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, static_cast<DWORD>(mtime >> 32));
  EXPECT_FALSE(FindNextFile(h, &data));
  EXPECT_EQ(data.cFileName[0], '\0');  // cleared even at the end
  FindClose(h);
  h = FindFirstFile((dir + "/sub.d").c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes, (DWORD)FILE_ATTRIBUTE_DIRECTORY);
  FindClose(h);
}

// A failed search gives the caller no handle to close, so the search itself must release whatever
// it opened on the folder.
TEST_F(FindFileTest, NoMatchLeavesNoHandleOpen) {
  int before = OpenDescriptorCount();
  WIN32_FIND_DATA data;
  EXPECT_EQ(FindFirstFile((dir + "/*.cin").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST_F(FindFileTest, RefusedPaths) {
  WIN32_FIND_DATA data;
  EXPECT_EQ(FindFirstFile("*.exr", &data), INVALID_HANDLE_VALUE);  // no "/"
  EXPECT_EQ(FindFirstFile((dir + "/missing/*").c_str(), &data), INVALID_HANDLE_VALUE);
  // The folder part is 1 + 1022 = 1023 characters long.
  std::string longFolder = "/" + std::string(1022, 'x');
  EXPECT_EQ(FindFirstFile((longFolder + "/*").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(FindNextFile(INVALID_HANDLE_VALUE, &data), FALSE);
  EXPECT_EQ(FindClose(nullptr), FALSE);
  EXPECT_EQ(FindClose(INVALID_HANDLE_VALUE), FALSE);
}

// Each found name with whether it came back as a folder.
std::map<std::string, bool> FindTypes(const std::string& pattern, bool namesOnly) {
  std::map<std::string, bool> types;
  WIN32_FIND_DATA data;
  std::memset(&data, 0xff, sizeof data);  // what a names-only search leaves out must come back zero
  HANDLE h = namesOnly ? FindFirstFileNames(pattern.c_str(), &data) : FindFirstFile(pattern.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return types;
  do {
    // Tested for equality, not for one bit: attributes left at the 0xff filling would otherwise
    // pass for a folder.
    types[data.cFileName] = data.dwFileAttributes == FILE_ATTRIBUTE_DIRECTORY;
    if (namesOnly) {
      // The OR is zero only if both fields are.
      EXPECT_EQ(data.nFileSizeLow | data.ftLastWriteTime.dwLowDateTime, 0u);
    }
  } while (FindNextFile(h, &data));
  FindClose(h);
  return types;
}

// Links are typed by what they name and a broken one is left out, as the
// full search does; a FIFO is found without being opened.
TEST_F(FindFileTest, NamesOnlyFindsTheSameEntriesAndTypes) {
  mkdir((dir + "/sub.d").c_str(), 0755);
  ASSERT_EQ(symlink((dir + "/sub.d").c_str(), (dir + "/tosub").c_str()), 0);
  ASSERT_EQ(symlink((dir + "/a.exr").c_str(), (dir + "/toa.exr").c_str()), 0);
  ASSERT_EQ(symlink((dir + "/gone").c_str(), (dir + "/broken.exr").c_str()), 0);
  // A plain blocking open of a FIFO waits for a writer, and there is none here, so a search that
  // opened entries that way would hang.
  ASSERT_EQ(mkfifo((dir + "/pipe.exr").c_str(), 0600), 0);
  std::map<std::string, bool> full = FindTypes(dir + "/*", false);
  EXPECT_EQ(FindTypes(dir + "/*", true), full);
  // Fixed expectations as well, since two searches that were wrong in the same way would still
  // agree. A missing name makes at() throw, which fails the test too.
  EXPECT_TRUE(full.at("sub.d") && full.at("tosub") && !full.at("toa.exr") && !full.at("pipe.exr"));
  EXPECT_FALSE(full.count("broken.exr"));
  EXPECT_EQ(FindTypes(dir + "/*.exr", true), FindTypes(dir + "/*.exr", false));
  WIN32_FIND_DATA data;
  EXPECT_EQ(FindFirstFileNames((dir + "/*.cin").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(FindFirstFileNames("*.exr", &data), INVALID_HANDLE_VALUE);
}

// No entry's status can be read in a folder that is readable but not
// searchable: both searches skip every entry. Permissions do not bind
// root, so as root this skips (it runs again as an unprivileged user).
TEST_F(FindFileTest, UnsearchableFolderFindsNoEntryEitherWay) {
  if (geteuid() == 0) {
    GTEST_SKIP() << "permissions do not bind root";
  }
  // Read without execute permission lets the names be listed but makes stat on them fail.
  ASSERT_EQ(chmod(dir.c_str(), 0444), 0);
  WIN32_FIND_DATA data;
  EXPECT_EQ(FindFirstFile((dir + "/*.exr").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(FindFirstFileNames((dir + "/*.exr").c_str(), &data), INVALID_HANDLE_VALUE);
  // Gives back write and search permission, without which the files inside could not be removed.
  // The checks above are EXPECTs, so a failure there still reaches this line.
  chmod(dir.c_str(), 0755);
}

TEST(FindFileRoot, EmptyFolderPartIsTheRoot) {
  EXPECT_TRUE(FindAll("/*").count("tmp"));
}

TEST(Files, CreateFileDispositions) {
  std::string dir = MakeTempDir("create");
  std::string path = dir + "/f.txt";
  EXPECT_EQ(CreateFile(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  HANDLE h = CreateFile(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The descriptor still belongs to the handle: the test writes through it and leaves closing to
  // CloseHandle.
  int fd = FileDescriptorOf(h);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "hello", 5), 5);
  EXPECT_EQ(CloseHandle(h), 1);
  // A created file never gets execute or set-id bits.
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07111, 0u);
  // CREATE_NEW opens an existing file unchanged; TRUNCATE_EXISTING empties.
  h = CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  // Windows fails CREATE_NEW when the file exists; here it succeeds, so callers cannot use it to
  // detect a name already taken.
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_EQ(ReadTextFile(path), "hello");
  h = CreateFile(path.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, 0, nullptr);
  CloseHandle(h);
  EXPECT_EQ(ReadTextFile(path), "");
  EXPECT_EQ(FileDescriptorOf(nullptr), -1);
}

TEST(Files, Attributes) {
  std::string dir = MakeTempDir("attr");
  std::string path = dir + "/f";
  WriteTextFile(path, "x");
  // A plain writable file reports 0, not FILE_ATTRIBUTE_NORMAL, so 0 is a valid answer and failure
  // needs the separate INVALID_FILE_ATTRIBUTES.
  EXPECT_EQ(GetFileAttributes(path.c_str()), 0u);
  chmod(path.c_str(), 0444);
  EXPECT_EQ(GetFileAttributes(path.c_str()), (DWORD)FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(GetFileAttributes(dir.c_str()), (DWORD)FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributes((dir + "/none").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(Files, FileTimesAndComparison) {
  EXPECT_EQ(FileTimeFromPosix(0, 0), kFileTimeEpochOffset);
  // A tick is 100 ns: one second is 10000000 ticks, and 250 ns is 2.5 ticks, cut to 2.
  EXPECT_EQ(FileTimeFromPosix(1, 250), kFileTimeEpochOffset + 10000002ull);
  std::string dir = MakeTempDir("times");
  WriteTextFile(dir + "/f", "x");
  HANDLE h = CreateFile((dir + "/f").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  FILETIME creation{}, access{}, write{};
  EXPECT_EQ(GetFileTime(h, &creation, &access, &write), TRUE);
  EXPECT_EQ(GetFileTime(h, nullptr, nullptr, &write), TRUE);
  EXPECT_GT(write.dwHighDateTime, 0u);
  CloseHandle(h);
  EXPECT_EQ(GetFileTime(nullptr, nullptr, nullptr, &write), FALSE);
  EXPECT_EQ(GetFileTime(INVALID_HANDLE_VALUE, nullptr, nullptr, &write), FALSE);

  uint64_t t0 = FileTimeFromPosix(1700000000, 0), t1 = FileTimeFromPosix(1700000001, 0);
  FILETIME a{static_cast<DWORD>(t0), static_cast<DWORD>(t0 >> 32)};
  FILETIME b{static_cast<DWORD>(t1), static_cast<DWORD>(t1 >> 32)};
  // As 64-bit values these are 0x1FFFFFFFF and 0x200000000, one tick apart, though the earlier one
  // has the larger low word.
  FILETIME hiLowWord{0xFFFFFFFFu, 1}, hiHighWord{0, 2};
  EXPECT_EQ(CompareFileTime(&a, &a), 0);
  EXPECT_EQ(CompareFileTime(&a, &b), -1);
  EXPECT_EQ(CompareFileTime(&b, &a), 1);
  EXPECT_EQ(CompareFileTime(&hiLowWord, &hiHighWord), -1);  // high words first, unsigned
  // Read as signed, 0x80000000 would be negative and the order would turn round.
  FILETIME lowBig{0x80000000u, 5}, lowSmall{1, 5};
  EXPECT_EQ(CompareFileTime(&lowBig, &lowSmall), 1);
}

class CopyFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = MakeTempDir("copy");
    source = dir + "/source.bin";
    destination = dir + "/dest.bin";
    // Several blocks and a partial one.
    payload.resize(8192 * 3 + 17);
    // As 31 is odd, the low byte passes through all 256 values, zero included, so a copy that
    // treated the data as text and stopped at a zero byte would be caught.
    for (size_t i = 0; i < payload.size(); i++) payload[i] = static_cast<char>(i * 31 + 7);
    WriteTextFile(source, payload);
  }
  // Only the expected files: no temporary copy left behind.
  std::vector<std::string> Entries() {
    // The set is sorted, so the lists the tests expect must be in byte order, "dest.bin" before
    // "source.bin".
    std::set<std::string> all = FindAll(dir + "/*");
    all.erase(".");
    all.erase("..");
    return {all.begin(), all.end()};
  }
  std::string dir, source, destination, payload;
};

TEST_F(CopyFileTest, CopiesToANewFile) {
  EXPECT_EQ(CopyFile(source.c_str(), destination.c_str(), TRUE), TRUE);
  EXPECT_EQ(ReadTextFile(destination), payload);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"dest.bin", "source.bin"}));
}

TEST_F(CopyFileTest, OverwritesWritableFileUnlessFailIfExists) {
  WriteTextFile(destination, "old");
  EXPECT_EQ(CopyFile(source.c_str(), destination.c_str(), TRUE), FALSE);
  EXPECT_EQ(ReadTextFile(destination), "old");
  EXPECT_EQ(CopyFile(source.c_str(), destination.c_str(), FALSE), TRUE);
  EXPECT_EQ(ReadTextFile(destination), payload);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"dest.bin", "source.bin"}));
}

TEST_F(CopyFileTest, RefusesReadOnlyDestinationAndFolders) {
  WriteTextFile(destination, "old");
  chmod(destination.c_str(), 0444);
  // The folder itself is writable, so replacing the file by a rename would be possible; the copy
  // must refuse because of the file's own mode.
  EXPECT_EQ(CopyFile(source.c_str(), destination.c_str(), FALSE), FALSE);
  EXPECT_EQ(ReadTextFile(destination), "old");
  std::string folder = dir + "/folder";
  mkdir(folder.c_str(), 0755);
  EXPECT_EQ(CopyFile(source.c_str(), folder.c_str(), FALSE), FALSE);
  EXPECT_EQ(GetFileAttributes(folder.c_str()), (DWORD)FILE_ATTRIBUTE_DIRECTORY);
}

// The old contents must survive until the source has been read: a copy that emptied the
// destination on opening it would lose "old" here.
TEST_F(CopyFileTest, FailedReadKeepsTheOldDestination) {
  WriteTextFile(destination, "old");
  // A folder opens for reading but every read fails.
  EXPECT_EQ(CopyFile(dir.c_str(), destination.c_str(), FALSE), FALSE);
  EXPECT_EQ(ReadTextFile(destination), "old");
  EXPECT_EQ(CopyFile((dir + "/missing").c_str(), destination.c_str(), FALSE), FALSE);
  EXPECT_EQ(ReadTextFile(destination), "old");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"dest.bin", "source.bin"}));
}

TEST_F(CopyFileTest, ExistingDestinationKeepsItsPermissions) {
  WriteTextFile(destination, "old");
  chmod(destination.c_str(), 0640);
  EXPECT_EQ(CopyFile(source.c_str(), destination.c_str(), FALSE), TRUE);
  struct stat st;
  ASSERT_EQ(stat(destination.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Renaming a finished copy over the link's own path would turn the link into a regular file and
// leave the target at "old". Hence both the target's contents and, with lstat, the link itself are
// checked.
TEST_F(CopyFileTest, WritesThroughALinkedDestination) {
  std::string target = dir + "/target.bin", link = dir + "/link.bin";
  WriteTextFile(target, "old");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(CopyFile(source.c_str(), link.c_str(), FALSE), TRUE);
  EXPECT_EQ(ReadTextFile(target), payload);
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

}  // namespace

// The main window's title shows a shot by the name the file manager gives
// its image file, not by the whole path.
TEST(Files, DisplayNameOfAPath) {
  std::string dir = MakeTempDir("display");
  WriteTextFile(dir + "/clip.0001.exr", "x");
  WriteTextFile(dir + "/caf\xC3\xA9.dpx", "x");
  mkdir((dir + "/plates").c_str(), 0755);
  struct Case {
    std::string path;
    int size;
    std::string shown;
  } cases[] = {
      {dir + "/clip.0001.exr", 256, "clip.0001.exr"},
      {dir + "/plates", 256, "plates"},
      {dir + "/missing.mov", 256, dir + "/missing.mov"},  // nothing to ask: the path stays
      {dir + "/caf\xC3\xA9.dpx", 5, "caf"},                 // cut before the two-byte character
      {"", 256, ""},
  };
  for (const Case& c : cases) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s", c.path.c_str());
    // The buffer is both input and output, the path being replaced by the name. With size 5, "caf"
    // takes three bytes and the next character two, leaving no room for the terminator, so the
    // whole character is dropped, not half of it.
    GetDisplayName(buffer, c.size);
    EXPECT_EQ(std::string(buffer), c.shown) << c.path;
  }
}
