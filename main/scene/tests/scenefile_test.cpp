// The scene file: round trips, big-endian files, older record sizes, the
// dump, hostile files and failing saves.
#include "scene/scenefile.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "scene/memlimit.h"
#include "scene/nodetab.h"
#include "scene/scene.h"
#include "scene/tests/scenefixture.h"
#include "testing/testutil.h"

using scenefixture::Encoder;
using scenefixture::SameTree;

namespace {

// A scene using every kind of node: empty slots, nested rows, lists with
// defaults, records of several layouts, a DT_NUL datum and a 20 MiB value.
void BuildScene(Scene* db, bool big = false) {
  // Each group of edits in these tests sits between a raise and a lowering of mondoDepth. The two
  // must stay paired, so an early return added in between would leave the count raised.
  db->mondoDepth++;
  // Slot 9 is passed over, so the root has 16 slots with a gap among them. Other tests rely on
  // that count of 16, such as the big-endian one, which looks at the first byte written.
  for (int t = 0; t < 16; t++)
    if (t != 9) db->NewNodeTab(t);
  db->SetInt(2025, 0, 13);
  db->SetDouble(-0.5, 0, 14);
  db->SetString("scene name", 0, 15);
  // The eight bytes are all different, so a value read back with its bytes in the wrong order, or
  // with its halves exchanged, can't compare equal.
  int64_t stamp = 0x0123456789abcdefLL;
  db->Set(DT_LONG, &stamp, 8, 0, 71);
  db->Set(DT_NUL, nullptr, 0, 0, 80);        // a DT_NUL datum...
  db->Set(DT_NUL, "\1\2\3", 3, 0, 81);       // ...with bytes
  for (int r = 0; r < 3; r++) {
    db->NewNodeTab(3, r);
    db->SetString("Camera01", 3, r, 0);
    // The default element has -1 in its fourth field, a value no key set below has there, so a
    // default mixed up with an element shows in the comparison.
    GenKey def = {0, 0, 0, -1, 0};
    db->NewList(DT_GENKEY, &def, sizeof def, 3, r, 5);
    for (int k = 0; k < 4; k++) {
      // For r = 1 and k = 2 this gives {3.0, -0.5, 1e300, 21, 0x01020304}. The fourth field
      // differs for each key of each row, so keys that change places are noticed, and the last one
      // has four different bytes.
      GenKey key = {k * 1.5, -k * 0.25, 1e300, k * 10 + r, 0x01020304};
      db->Set(DT_GENKEY, &key, sizeof key, 3, r, 5, k);
    }
    HexKey hk = {1, 2, 3, 0.1, 0.2, 0.3, 2, 0x0700};
    db->NewList(DT_HEXKEY, &hk, sizeof hk, 3, r, 8);
    // The list has no elements yet and index 2 is set straight away, so elements 0 and 1 are given
    // no value here. The round trip covers a list filled with a gap.
    db->Set(DT_HEXKEY, &hk, sizeof hk, 3, r, 8, 2);
  }
  FOVKey fk = {0.7, 1, 3};
  db->NewList(DT_FOVKEY, &fk, sizeof fk, 1, 0);
  db->Set(DT_FOVKEY, &fk, sizeof fk, 1, 0, 1);
  ArealMap map;
  for (int i = 0; i < 109; i++) map.words[i] = i * 0x01010101;
  for (int i = 0; i < 1136; i++) map.bytes[i] = static_cast<uint8_t>(i);
  db->Set(DT_AREALMAP, &map, sizeof map, 2, 0);
  const int32_t ints[] = {1, -2, 3};
  db->Set(DT_INTARRAY, ints, sizeof ints, 2, 1);
  Blip blip = {-1, 0.5f, 0.25f, 7, 8, 0xffff, 1, 2, 3};
  db->NewList(DT_BLIP, &blip, sizeof blip, 7, 0);
  db->Set(DT_BLIP, &blip, sizeof blip, 7, 0, 0);
  db->NewList(DT_INT, nullptr, 4, 2, 2);  // an empty list
  db->NewNodeTab(4, 3);                   // rows 0-2 empty
  // The hex escape ends at the P, which is no hex digit, so the literal is four bytes: 0x89, P, N,
  // G. The length is passed as 4, so the terminating zero isn't part of the value.
  db->Set(DT_TEXTURE, "\x89PNG", 4, 4, 3, 0);
  if (big) {
    std::vector<uint8_t> tex(20 << 20);
    // i * 31 alone repeats every 256 bytes, so the second term adds one for each 4096-byte page:
    // byte 0 is 0 and byte 4096 is 1. A block put down a page or more off its place therefore
    // shows, up to 1 MiB, where the pattern starts again.
    for (size_t i = 0; i < tex.size(); i++) tex[i] = static_cast<uint8_t>(i * 31 + (i >> 12));
    db->Set(DT_TEXTURE, tex.data(), static_cast<int>(tex.size()), 4, 3, 1);
  }
  db->mondoDepth--;
}

// Each test gets a folder of its own and a fixed read limit. The helpers build on that: ReadBytes
// for trees encoded by hand, ExpectRefused for files that must not be read. HostileFileTest
// inherits both.
class SceneFileTest : public testing::Test {
protected:
  // Reads do not depend on this machine's memory.
  void SetUp() override {
    // Some tests count the files in this folder at their end, so it has to start out empty.
    dir = MakeTempDir("scenefile");
    // 4 GiB is far above any tree a test here means to read. The cast comes before the shift
    // because 4 << 30 doesn't fit in an int.
    SetSceneReadLimit(int64_t{4} << 30);
  }
  // The limit isn't held by a scene and would carry over into the next test. 0 hands the choice
  // back to the machine's own memory.
  void TearDown() override { SetSceneReadLimit(0); }
  std::string Path(const char* name) { return dir + "/" + name; }
  // Writes `raw` gzipped and reads it into `into`.
  int ReadBytes(const std::vector<uint8_t>& raw, Scene* into, const char* name = "f.qmf") {
    // The file is overwritten at each call with the same name, so a test that calls this in a loop
    // reads only its latest bytes.
    scenefixture::WriteRaw(Path(name), scenefixture::Gzip(raw));
    return into->ReadFile(Path(name).c_str());
  }
  // Reads a hostile file into a scene that holds a tree already: the read
  // must fail cleanly and leave that tree as it was.
  void ExpectRefused(const std::vector<uint8_t>& fileBytes, const char* errorPart) {
    Scene db;
    BuildScene(&db);
    // The copy is made before the read, since the read works on db itself and afterwards there
    // would be nothing to compare with. It is separate from the scene, so it is deleted by hand
    // below. The checks in between are EXPECTs, which don't return, so the delete is reached even
    // when one fails.
    NodeTab* before = static_cast<NodeTab*>(db.root->Clone());
    scenefixture::WriteRaw(Path("bad.qmf"), fileBytes);
    EXPECT_EQ(db.ReadFile(Path("bad.qmf").c_str()), 0);
    EXPECT_NE(std::strstr(SceneReadErrorText(), errorPart), nullptr) << SceneReadErrorText();
    std::string why;
    EXPECT_TRUE(SameTree(before, db.root, &why)) << why;
    delete before;
  }
  std::string dir;
};

TEST_F(SceneFileTest, RoundTripKeepsEverything) {
  // Both rounds use the same path, so the second one also saves over the file of the first.
  for (int force : {0, 1}) {
    Scene db;
    BuildScene(&db, true);
    ASSERT_EQ(Scene::WriteFile(&db, Path("a.qmf").c_str(), force), 1) << IoErrorText();
    EXPECT_STREQ(IoErrorText(), "");
    Scene back;
    ASSERT_EQ(back.ReadFile(Path("a.qmf").c_str()), 1) << SceneReadErrorText();
    std::string why;
    EXPECT_TRUE(SameTree(db.root, back.root, &why)) << why;
    EXPECT_EQ(back.GetType(0, 80), DT_NUL);
    EXPECT_EQ(back.GetLen(0, 81), 3);
    // GetType gives DT_NUL for an empty slot as well as for the datum in slot 80, so the type
    // alone can't tell the two apart.
    EXPECT_EQ(back.GetType(0, 79), DT_NUL);  // an empty slot
    // A read list's capacity equals its count; its growth step is 32.
    auto* keys = static_cast<ListHdr*>(back.GetNode(3, 0, 5));
    // BuildScene set keys 0 to 3, hence a count of 4. Code that adds to a list just read must
    // expect it to be full already.
    EXPECT_EQ(keys->Capacity(), 4);
    EXPECT_EQ(keys->Growth(), 32);
  }
}

// A read on another thread that fails keeps its reason to itself: this
// thread's last read, which went well, still says nothing.
TEST_F(SceneFileTest, EachThreadKeepsItsOwnLastError) {
  Scene good;
  BuildScene(&good);
  ASSERT_EQ(Scene::WriteFile(&good, Path("good.qmf").c_str(), 1), 1) << IoErrorText();
  Scene back;
  ASSERT_EQ(back.ReadFile(Path("good.qmf").c_str()), 1);
  // These bytes go to disk as they are, without gzip, so the read fails at the container before
  // any tree is looked at.
  scenefixture::WriteRaw(Path("bad.qmf"), {'n', 'o', 't', ' ', 'a', ' ', 's', 'c', 'e', 'n', 'e'});
  std::string theirs;
  std::thread other([&] {
    Scene db;
    EXPECT_EQ(db.ReadFile(Path("bad.qmf").c_str()), 0);
    // The text is copied into a string while the thread still runs, so the check below doesn't
    // depend on storage that belongs to a finished thread. The join comes before theirs is read,
    // so the two threads don't race on it.
    theirs = SceneReadErrorText();
  });
  other.join();
  EXPECT_NE(theirs, "");
  EXPECT_STREQ(SceneReadErrorText(), "");
  EXPECT_STREQ(IoErrorText(), "");
}

TEST_F(SceneFileTest, StoredModeWritesEveryByte) {
  Scene db;
  BuildScene(&db);
  ASSERT_EQ(Scene::WriteFile(&db, Path("a.qmf").c_str(), 0), 1);
  // The encoder builds the expected bytes apart from the writer. The count from SceneBytesWritten
  // is of tree bytes before gzip, not of the file's size on disk, and so is compared with the
  // encoder's output.
  Encoder enc(false);
  enc.Node(db.root);
  EXPECT_EQ(SceneBytesWritten(), static_cast<int64_t>(enc.out.size()));
  EXPECT_EQ(scenefixture::Gunzip(scenefixture::ReadRaw(Path("a.qmf"))), enc.out);
}

TEST_F(SceneFileTest, BigEndianFileReadsInHostOrder) {
  Scene db;
  BuildScene(&db);
  Encoder enc(true);
  enc.Node(db.root);
  // This checks the test's own input: 16 as a big-endian integer is 00 00 00 10, so the first byte
  // must be 0. The read below is given nothing but the bytes and has to find the byte order from
  // them.
  ASSERT_EQ(enc.out[0], 0);  // 16 slots: reads as 0x10000000 here
  Scene back;
  ASSERT_EQ(ReadBytes(enc.out, &back), 1) << SceneReadErrorText();
  std::string why;
  EXPECT_TRUE(SameTree(db.root, back.root, &why)) << why;
}

TEST_F(SceneFileTest, OlderRecordSizesAreWidened) {
  // The root has three slots, one for each record that is widened: 12 to 16 bytes, 164 to 168 and
  // 100 to 104. Both byte orders are run, because swapping has to follow the short layout of the
  // file and not the wide one in memory.
  for (bool be : {false, true}) {
    Encoder e(be);
    e.I32(3);
    // A list of 12-byte FOV keys, default element included.
    e.I32(DT_LIS);
    // After its tag a list holds the element type, the element length, the count, the default
    // element and then the elements. A count of 2 is therefore followed by three records, here 36
    // bytes.
    e.I32(DT_FOVKEY);
    e.I32(12);
    e.I32(2);
    const uint8_t fov[3][12] = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {21}, {31}};
    for (auto& k : fov) e.Record(DT_FOVKEY, k, 12);
    // A 164-byte coarse record.
    e.I32(DT_COARSECOEF);
    e.I32(164);
    uint8_t coarse[164];
    for (int i = 0; i < 164; i++) coarse[i] = static_cast<uint8_t>(i + 1);
    // The leading integer is written through I32, so it follows the file's byte order and can be
    // checked in both rounds. The first four bytes of coarse are left out: 4 + 160 makes the 164
    // bytes announced.
    e.I32(0x0a0b0c0d);
    e.Bytes(coarse + 4, 160);  // the doubles' bytes, in any order
    // A 100-byte old transform key.
    e.I32(DT_OLDTRANSFORMKEY);
    e.I32(100);
    uint8_t otk[100] = {};
    otk[96] = 9;
    // Twelve doubles and one integer make 96 + 4 = 100 bytes. They are written field by field so
    // that each gets the file's byte order. The 9 at offset 96 must come back as state.
    for (int i = 0; i < 12; i++) e.Record(DT_DBL, otk + 8 * i, 8);
    e.Record(DT_INT, otk + 96, 4);
    Scene back;
    ASSERT_EQ(ReadBytes(e.out, &back), 1) << SceneReadErrorText();
    auto* list = static_cast<ListHdr*>(back.GetNode(0));
    ASSERT_EQ(list->Elem_Len(), 16);
    ASSERT_EQ(list->Count(), 2);
    // The 12 bytes of the file come first and the 4 added bytes are zero. The default element is
    // widened in the same way as the others.
    EXPECT_EQ(std::memcmp(list->Default(), fov[0], 12), 0);
    EXPECT_EQ(std::memcmp(list->Default() + 12, "\0\0\0\0", 4), 0);
    // Elem counts from 0 and leaves the default out, so Elem(1) is fov[2], the record that starts
    // with 31.
    EXPECT_EQ(list->Elem(1)[0], 31);
    EXPECT_EQ(std::memcmp(list->Elem(1) + 12, "\0\0\0\0", 4), 0);
    ASSERT_EQ(back.GetLen(1), 168);
    auto* cc = static_cast<const uint8_t*>(back.GetDatumPtr(DT_COARSECOEF, 168, 1));
    int32_t head;
    std::memcpy(&head, cc, 4);
    EXPECT_EQ(head, 0x0a0b0c0d);
    ASSERT_EQ(back.GetLen(2), 104);
    OldTransformKey k;
    back.Get(DT_OLDTRANSFORMKEY, &k, 104, 2);
    EXPECT_EQ(k.state, 9);
    // keyTypes lies in the four bytes that the 100-byte record lacks, so it reads as 0.
    EXPECT_EQ(k.keyTypes, 0);
    // The 160 bytes were written as they stand in both rounds, so they are compared only where the
    // file has the host's order. They start at offset 8 and not 4, because the wide record puts
    // four bytes after the leading integer: 4 + 4 + 160 = 168.
    if (!be) {
      EXPECT_EQ(std::memcmp(cc + 8, coarse + 4, 160), 0);
    }
  }
}

// A coarse record of any size but the two known ones becomes 168 zero
// bytes, a longer one included.
TEST_F(SceneFileTest, OddCoarseRecordsBecomeZeros) {
  // The sizes cover nothing at all, a short record and two long ones. The bytes are 0x7f, so any
  // of them that were kept would show against the zeros.
  for (int len : {0, 20, 200, 4000}) {
    Encoder e(false);
    e.I32(2);
    e.I32(DT_COARSECOEF);
    e.I32(len);
    e.Bytes(std::string(static_cast<size_t>(len), '\x7f').data(), static_cast<size_t>(len));
    e.I32(DT_LIS);
    e.I32(DT_COARSECOEF);
    e.I32(len);
    e.I32(2);
    // Three records follow: the default and the two elements. For len = 0 none do, and the list
    // must still come back with two elements of 168 bytes.
    e.Bytes(std::string(static_cast<size_t>(len) * 3, '\x7f').data(), static_cast<size_t>(len) * 3);
    Scene back;
    ASSERT_EQ(ReadBytes(e.out, &back), 1) << len << ": " << SceneReadErrorText();
    const std::string zeros(168, '\0');
    ASSERT_EQ(back.GetLen(0), 168);
    EXPECT_EQ(std::memcmp(back.GetDatumPtr(DT_COARSECOEF, 168, 0), zeros.data(), 168), 0) << len;
    auto* list = static_cast<ListHdr*>(back.GetNode(1));
    ASSERT_EQ(list->Elem_Len(), 168);
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(std::memcmp(list->Default(), zeros.data(), 168), 0) << len;
    EXPECT_EQ(std::memcmp(list->Elem(1), zeros.data(), 168), 0) << len;
  }
}

// Gzip with a deflate level for each part of the bytes: 0 gives stored
// blocks, others compressed ones that may refer back into stored data.
std::vector<uint8_t> GzipLevels(const std::vector<uint8_t>& raw, std::vector<int> levels) {
  // Each part below gets a single deflate call, with no loop to empty the buffer, so the buffer
  // must hold the whole output from the start, headers of extra blocks included.
  std::vector<uint8_t> out(compressBound(raw.size()) + 1024);
  z_stream z{};
  // 15 asks for the 32 KiB window, and the 16 added to it makes zlib write a gzip header and
  // trailer in place of its own.
  deflateInit2(&z, levels[0], Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  // The 1 rounds up so that the parts together reach the end. Ten bytes at four levels give a part
  // of 3, and the lengths 3, 3, 3 and 1.
  size_t part = raw.size() / levels.size() + 1;
  for (size_t i = 0; i < levels.size(); i++) {
    // The level is changed before the next part is handed over, so that part is compressed wholly
    // at its own level. The stream itself goes on, and with it the window of earlier bytes.
    if (i) deflateParams(&z, levels[i], Z_DEFAULT_STRATEGY);
    // With fewer bytes than levels, later parts start at or past the end and get length 0. Testing
    // for that first keeps the unsigned subtraction from wrapping round.
    size_t at = i * part, n = at >= raw.size() ? 0 : std::min(part, raw.size() - at);
    z.next_in = const_cast<uint8_t*>(raw.data() + at);
    z.avail_in = static_cast<uInt>(n);
    // Only the last part may finish the stream, since that writes the trailer. After it nothing
    // more could be added.
    deflate(&z, i + 1 == levels.size() ? Z_FINISH : Z_NO_FLUSH);
  }
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Stored blocks are copied past inflate; files that mix them with
// compressed blocks, either way round, read the same.
TEST_F(SceneFileTest, StoredAndCompressedBlocksMixed) {
  Scene db;
  BuildScene(&db, true);
  Encoder enc(false);
  enc.Node(db.root);
  for (std::vector<int> levels : std::vector<std::vector<int>>{
           {0}, {6}, {0, 6}, {6, 0}, {0, 6, 0, 6}, {1, 0, 0, 9}}) {
    scenefixture::WriteRaw(Path("m.qmf"), GzipLevels(enc.out, levels));
    Scene back;
    ASSERT_EQ(back.ReadFile(Path("m.qmf").c_str()), 1) << levels.size() << ": " << SceneReadErrorText();
    std::string why;
    EXPECT_TRUE(SameTree(db.root, back.root, &why)) << levels.size() << ": " << why;
  }
}

TEST_F(SceneFileTest, VectorListOfSixteenBytesHoldsPoints) {
  // Elements marked DT_VECTOR but 16 bytes long come back as DT_POINT. This holds for a file in
  // host order; the same list in a big-endian file is refused, as the BigEndianVectorOfSixteen
  // case shows.
  Encoder e(false);
  e.I32(1);
  e.I32(DT_LIS);
  e.I32(DT_VECTOR);
  e.I32(16);
  e.I32(1);
  Point p = {1, 2};
  e.Bytes(&p, 16);
  e.Bytes(&p, 16);
  Scene back;
  ASSERT_EQ(ReadBytes(e.out, &back), 1);
  EXPECT_EQ(back.GetType(0, 0), DT_POINT);
  Point q;
  back.Get(DT_POINT, &q, 16, 0, 0);
  EXPECT_EQ(q.y, 2);
}

// Variable-size types may be empty: such values and lists read as they are.
TEST_F(SceneFileTest, EmptyVariableSizeValuesAreKept) {
  Encoder e(false);
  e.I32(6);
  for (int type : {DT_STR, DT_INTARRAY, DT_TEXTURE, DT_KEYSEL}) {
    e.I32(type);
    e.I32(0);
  }
  // A tag of 0 in the file means an empty slot, so a DT_NUL datum is written with a tag of its
  // own. Here it has length 0 and must still read as a value.
  e.I32(kTagNulDatum);
  e.I32(0);
  e.I32(DT_LIS);
  e.I32(DT_TEXALPHA);
  // With elements of 0 bytes neither the default nor the three elements take up room, so the file
  // ends right after the count. The count must survive although no data backs it.
  e.I32(0);
  e.I32(3);
  Scene back;
  ASSERT_EQ(ReadBytes(e.out, &back), 1) << SceneReadErrorText();
  for (int slot = 0; slot < 5; slot++) EXPECT_EQ(back.GetLen(slot), 0) << slot;
  auto* list = static_cast<ListHdr*>(back.GetNode(5));
  EXPECT_EQ(list->Count(), 3);
  EXPECT_EQ(list->Elem_Len(), 0);
}

// A tree that fits the limit reads; the same tree past it is refused, and
// the limit follows the machine when no test sets it.
TEST_F(SceneFileTest, ReadLimitCountsTheTree) {
  Scene db;
  BuildScene(&db);
  Encoder e(false);
  e.Node(db.root);
  // Twice the tree's size must be enough and half of it must not. The wide margin keeps the test
  // from fixing what exactly the reader charges for each node.
  SetSceneReadLimit(db.root->MemSize() * 2);
  Scene back;
  EXPECT_EQ(ReadBytes(e.out, &back), 1) << SceneReadErrorText();
  SetSceneReadLimit(db.root->MemSize() / 2);
  Scene refused;
  EXPECT_EQ(ReadBytes(e.out, &refused), 0);
  EXPECT_NE(std::strstr(SceneReadErrorText(), "Scene file too large for memory"), nullptr)
      << SceneReadErrorText();
  // From here on the limit comes from the machine. It may be at most half its memory, which leaves
  // the rest for everything besides the tree.
  SetSceneReadLimit(0);
  EXPECT_LE(SceneReadLimit(), MachineMemory() / 2);
  EXPECT_GT(SceneReadLimit(), 0);
  EXPECT_GT(MachineMemory(), int64_t{64} << 20);
}

// The physical size stands unless the text is a whole positive number below it. Text that only
// starts with digits counts as no limit: "12abc" gives 16 GiB and not 12 bytes, and "0" doesn't
// forbid all memory.
TEST(MemoryLimit, ControlGroupLimitWhenSmaller) {
  const int64_t phys = int64_t{16} << 30;
  struct Case {
    const char* text;
    int64_t want;
  } cases[] = {
      {"max\n", phys},                     // version 2, no limit
      {"2147483648\n", int64_t{2} << 30},  // version 2 or 1, a limit
      {"9223372036854771712\n", phys},     // version 1, no limit
      {"68719476736", phys},               // larger than the machine
      {"", phys},
      {"0", phys},
      {"12abc", phys},
      {nullptr, phys},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MemoryLimitFrom(phys, c.text), c.want) << (c.text ? c.text : "null");
}

// A 2.3 MB file of 200 million empty tables, read in a process limited to
// 4 GB of address space: refused as too large, where the tree's own nodes
// used to reach the out-of-memory handler and its abort.
TEST_F(SceneFileTest, TablesPastAnAddressLimitAreRefused) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer maps more than the limit";
#endif
  SetSceneReadLimit(0);  // the process's own limits, not the fixture's
  const std::string p = Path("tables.qmf");
  {
    constexpr int32_t kTables = 200000000;
    gzFile gz = gzopen(p.c_str(), "wb9");
    ASSERT_NE(gz, nullptr);
    // The root has one slot, which holds a table of kTables slots. Each of those is a table in
    // turn, written as a tag and a count of 0.
    const int32_t head[] = {1, DT_NOD, kTables};
    gzwrite(gz, head, sizeof head);
    // The buffer is 1 << 20 integers, so one write carries 524288 tables of 8 bytes, or 4 MiB. The
    // 200 million take 382 writes, the last one shorter. Unpacked they make 1.6 GB.
    std::vector<int32_t> run(1 << 20);
    for (size_t i = 0; i < run.size(); i += 2) run[i] = DT_NOD, run[i + 1] = 0;  // a tag, no slots
    for (int32_t done = 0; done < kTables;) {
      const int32_t n = std::min<int32_t>(kTables - done, static_cast<int32_t>(run.size() / 2));
      ASSERT_EQ(gzwrite(gz, run.data(), static_cast<unsigned>(n) * 8), n * 8);
      done += n;
    }
    ASSERT_EQ(gzclose(gz), Z_OK);
  }
  struct stat st;
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_LT(st.st_size, 3 << 20);
  // The address limit applies to a whole process and couldn't be raised again without privilege,
  // so the read runs in a child. It also lets the parent see an abort as an exit by signal.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct rlimit rl = {rlim_t{4} << 30, rlim_t{4} << 30};
    setrlimit(RLIMIT_AS, &rl);
    struct rlimit noCore = {0, 0};  // a failing child leaves no 4 GB core
    setrlimit(RLIMIT_CORE, &noCore);
    // The child calls the tree reader directly and gets the reason as a value as well as a text,
    // so it can tell too large from other failures.
    SceneReadError why;
    Str text;
    NodeTab* tree = ReadSceneTreeFile(p.c_str(), &why, &text);
    // 0 means refused for the expected reason and 3 anything else. _exit ends the child without
    // running the exit handlers and destructors it inherited from the test program.
    _exit(!tree && why == SceneReadError::kTooLarge && std::strstr(text.Text(), "too large for memory") ? 0 : 3);
  }
  int status = 0;
  // 2400 waits of 100 ms are four minutes. The loop stops early once waitpid returns something
  // other than 0, and status is then filled in.
  for (int waited = 0; waited < 2400 && waitpid(child, &status, WNOHANG) == 0; waited++)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // A child that was collected in the loop makes this call return -1 and leave status alone. 0
  // comes back only for a child that is still running, which is then killed and collected.
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the read ran past four minutes";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A tree the reader would refuse is never written: tables nested deeper
// than the reader takes, a value of a size its type never has (made behind
// the path interface's back). The last good file stays.
TEST_F(SceneFileTest, SaveRefusesWhatTheReaderRefuses) {
  const std::string p = Path("kept.qmf");
  NodeTab good;
  ASSERT_EQ(WriteSceneTree(&good, p.c_str(), "wb0"), 1);
  // The raw bytes are kept, not the tree, so even a rewrite with the same contents but different
  // bytes would be caught.
  const auto before = scenefixture::ReadRaw(p);
  const struct {
    const char* what;
    std::function<void(NodeTab*)> build;
    const char* text;
  } kCases[] = {
      {"deep",
       [](NodeTab* root) {
         NodeTab* t = root;
         // 70 tables go below the root, past the 64 the message names. EnsureSlot comes first
         // because a new table has no slot 0 to assign to.
         for (int d = 0; d < 70; d++) {
           t->EnsureSlot(0);
           auto* child = new NodeTab;
           t->Slot(0) = child;
           t = child;
         }
       },
       "the scene can't be saved: its tables are nested more than 64 deep"},
      {"short int",
       [](NodeTab* root) {
         root->EnsureSlot(0);
         // The datum is built directly with two bytes where an integer has four. The writer has to
         // check sizes itself, since a value can reach it without going through Set.
         root->Slot(0) = new Datum(DT_INT, nullptr, 2);
       },
       "the scene can't be saved: a value of type 3 has 2 bytes"},
  };
  for (const auto& c : kCases) {
    NodeTab root;
    c.build(&root);
    EXPECT_EQ(WriteSceneTree(&root, p.c_str(), "wb0"), 0) << c.what;
    EXPECT_STREQ(IoErrorText(), c.text);
    EXPECT_EQ(scenefixture::ReadRaw(p), before) << c.what;
  }
}

TEST_F(SceneFileTest, DumpOfARow) {
  Scene db;
  db.mondoDepth++;
  db.NewNodeTab(0);
  db.NewNodeTab(0, 0);
  db.SetString("hello", 0, 0, 1);
  db.SetInt(5, 0, 1);
  // The five values differ so that the expected line shows which fields are printed: 4 appears
  // after the F and 5 as ty. The list's default is equal to the element but isn't dumped, hence
  // one element line for cnt=1.
  GenKey key = {1, 2, 3, 4, 5};
  db.NewList(DT_GENKEY, &key, sizeof key, 0, 2);
  db.Set(DT_GENKEY, &key, sizeof key, 0, 2, 0);
  db.mondoDepth--;
  ASSERT_EQ(db.DumpFile(Path("dump.txt").c_str()), 1);
  EXPECT_EQ(ReadTextFile(Path("dump.txt")),
            "NODE TABLE:\n"
            "0\tNODE TABLE:\n"
            "0\t0\tNODE TABLE:\n"
            "0\t0\t0\t null node ptr\n"
            "0\t0\t1\tstring hello\n"
            "0\t1\tint 5\n"
            "0\t2\tLIST(ty=24, len=32, cnt=1),\n"
            "0\t2\t0\tgen key 1,2,3 @ F4 (ty 5)\n");
}

// ------------------------------------------------------------ hostile files

std::vector<uint8_t> Tree(std::function<void(Encoder&)> body) {
  Encoder e(false);
  body(e);
  return e.out;
}

// The file is a function and not a byte vector, so its bytes are built when the case runs.
// Otherwise all the files, some tens of megabytes before gzip, would be made while the cases are
// being registered.
struct Hostile {
  const char* name;
  std::function<std::vector<uint8_t>()> file;  // the bytes on disk
  const char* error;                            // part of the error text
  int64_t limit = 0;                            // the read limit, when not the fixture's
};

class HostileFileTest : public SceneFileTest, public testing::WithParamInterface<Hostile> {};

TEST_P(HostileFileTest, RefusedAndSceneUntouched) {
  // SetUp has put the fixture's limit in place by now, so a case's own limit must be set here,
  // before the read. TearDown clears it again.
  if (GetParam().limit) SetSceneReadLimit(GetParam().limit);
  ExpectRefused(GetParam().file(), GetParam().error);
}

constexpr int64_t kSmallLimit = 32 << 20;

// Root -> one table of `rows` rows, each of `cols` empty tables: 8 bytes
// of file per table, and about 60 bytes of memory.
std::vector<uint8_t> ManyEmptyTables(int rows, int cols) {
  // With 1000 rows of 1000 columns the tree is 4 + 8 + 1000 * 8 + 1000000 * 8 = 8008012 bytes. At
  // about 60 bytes a table it needs some 60 MB, well past the 32 MiB limit it is read with.
  return Tree([&](Encoder& e) {
    e.I32(1);
    e.I32(DT_NOD);
    e.I32(rows);
    for (int r = 0; r < rows; r++) {
      e.I32(DT_NOD);
      e.I32(cols);
      for (int c = 0; c < cols; c++) {
        e.I32(DT_NOD);
        e.I32(0);
      }
    }
  });
}

// One datum or one list whose record has `size` bytes.
std::vector<uint8_t> OneDatum(int type, int size) {
  return Tree([&](Encoder& e) {
    e.I32(1);
    e.I32(type);
    e.I32(size);
    // All the bytes that the size announces are really there, so the read must fail for the size
    // itself and not because the file ends early.
    e.Bytes(std::string(static_cast<size_t>(size), '\x5a').data(), static_cast<size_t>(size));
  });
}
std::vector<uint8_t> OneList(int type, int len, int count) {
  return Tree([&](Encoder& e) {
    e.I32(1);
    e.I32(DT_LIS);
    e.I32(type);
    e.I32(len);
    e.I32(count);
    // One record more than count, for the default element. OneList(DT_VTXTRKLINK, 8, 2) thus
    // writes 24 bytes after the header.
    std::string bytes(static_cast<size_t>(len) * (count + 1), '\x5a');
    e.Bytes(bytes.data(), bytes.size());
  });
}

// The first vector is taken by value, so the bytes are added to a copy of the caller's.
std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<uint8_t> Gz(std::vector<uint8_t> raw) { return scenefixture::Gzip(raw); }

// A good file of stored blocks, as the writer's default mode makes.
std::vector<uint8_t> StoredFile() {
  Scene db;
  BuildScene(&db);
  Encoder e(false);
  e.Node(db.root);
  return GzipLevels(e.out, {0});
}

std::vector<uint8_t> GoodFile() {
  Scene db;
  BuildScene(&db);
  Encoder e(false);
  e.Node(db.root);
  return Gz(e.out);
}

// Each case spoils one thing and leaves the rest well formed, so the expected text shows which
// check refused it. The names become part of the test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Faults, HostileFileTest,
    testing::Values(
        // Faults in a file of stored blocks, the writer's default.
        Hostile{"StoredTruncated",
                [] {
                  auto f = StoredFile();
                  f.resize(f.size() / 2);
                  return f;
                },
                "ends"},
        Hostile{"StoredTruncatedTrailer",
                [] {
                  auto f = StoredFile();
                  // A gzip file ends with 8 bytes, four of checksum and four of length. Cutting 3
                  // leaves the compressed data whole and damages only this trailer.
                  f.resize(f.size() - 3);
                  return f;
                },
                "gzip trailer"},
        Hostile{"StoredBadCrc",
                [] {
                  auto f = StoredFile();
                  // Counted from the end, bytes 8 to 5 are the checksum and 4 to 1 the length.
                  // This one is in the checksum, while the flip at size - 2 in the next case is in
                  // the length.
                  f[f.size() - 6] ^= 0x40;
                  return f;
                },
                "incorrect data check"},
        Hostile{"StoredBadLength",
                [] {
                  auto f = StoredFile();
                  f[f.size() - 2] ^= 0x01;
                  return f;
                },
                "incorrect length check"},
        Hostile{"StoredBadBlockLength",
                [] {
                  auto f = StoredFile();
                  // The gzip header made here is 10 bytes. Then come one byte of block type, two
                  // of length and two of the length's complement, so offset 13 is the first byte
                  // of the complement.
                  f[10 + 3] ^= 0x01;  // the first block's check of its length
                  return f;
                },
                "invalid stored block lengths"},
        Hostile{"StoredBytesAfterGzip", [] { return Concat(StoredFile(), {'j'}); },
                "after its gzip data"},
        Hostile{"NotGzip", [] { return std::vector<uint8_t>{16, 0, 0, 0, 0, 0, 0, 0}; },
                "no gzip data"},
        Hostile{"EmptyFile", [] { return std::vector<uint8_t>{}; }, "no gzip data"},
        Hostile{"TruncatedGzip",
                [] {
                  auto f = GoodFile();
                  f.resize(f.size() / 2);
                  return f;
                },
                "ends"},
        Hostile{"TruncatedTrailer",
                [] {
                  auto f = GoodFile();
                  f.resize(f.size() - 3);
                  return f;
                },
                "gzip trailer"},
        Hostile{"BadCrc",
                [] {
                  auto f = GoodFile();
                  f[f.size() - 6] ^= 0x40;
                  return f;
                },
                "damaged"},
        Hostile{"ShortRoot",
                [] {
                  // Two bytes are fewer than the four of the root's slot count, so the data runs
                  // out within the first integer.
                  return Gz({16, 0});
                },
                "ends"},
        Hostile{"HugeCount",
                [] {
                  return Gz(Tree([](Encoder& e) {
                    e.I32(1);
                    e.I32(DT_NOD);
                    // The count promises two thousand million slots and no data follows. The error
                    // expected is that the file ends, not one about memory.
                    e.I32(0x7fffffff);
                  }));
                },
                "ends"},
        Hostile{"NegativeCount",
                [] {
                  return Gz(Tree([](Encoder& e) {
                    e.I32(1);
                    e.I32(DT_NOD);
                    e.I32(-3);
                  }));
                },
                "-3 slots"},
        Hostile{"HugeListCount",
                [] {
                  return Gz(Tree([](Encoder& e) {
                    // 1000 bytes times 0x7fffffff elements is about 2.1e12, which overflows 32
                    // bits, so the product has to be taken in a wider type. Only the default
                    // element is in the file.
                    e.I32(1); e.I32(DT_LIS); e.I32(DT_TEXTURE); e.I32(1000); e.I32(0x7fffffff);
                    e.Bytes(std::string(1000, 'x').data(), 1000);
                  }));
                },
                "larger than any scene"},
        Hostile{"HugeDatumSize",
                [] {
                  return Gz(Tree([](Encoder& e) {
                    e.I32(1);
                    e.I32(DT_TEXTURE);
                    e.I32(0x7ffffff0);
                    e.I32(1);
                  }));
                },
                "ends"},
        Hostile{"NegativeSize",
                [] {
                  return Gz(Tree([](Encoder& e) {
                    e.I32(1);
                    e.I32(DT_STR);
                    e.I32(-1);
                  }));
                },
                "-1 bytes"},
        Hostile{"NegativeElemLen",
                [] {
                  return Gz(Tree([](Encoder& e) {
                    e.I32(1);
                    e.I32(DT_LIS);
                    e.I32(DT_INT);
                    e.I32(-4);
                    e.I32(1);
                  }));
                },
                "elements of -4 bytes"},
        Hostile{"BadRecordSize",
                [] {
                  return Gz(Tree([](Encoder& e) { e.I32(1); e.I32(DT_GENKEY); e.I32(20); e.Bytes("01234567890123456789", 20); }));
                },
                "type 24 has 20 bytes"},
        Hostile{"BadListRecordSize",
                [] {
                  return Gz(Tree([](Encoder& e) {
                    // 14 is neither the 12 of an old key nor the 16 of a current one. The count is
                    // 0, so the element size must be checked even for a list with no elements.
                    e.I32(1); e.I32(DT_LIS); e.I32(DT_FOVKEY); e.I32(14); e.I32(0);
                    e.Bytes("01234567890123", 14);
                  }));
                },
                "type 11 has 14 bytes"},
        Hostile{"BigEndianVectorOfSixteen",
                [] {
                  Encoder e(true);
                  e.I32(1);  // reads as 0x01000000 here
                  e.I32(DT_LIS);
                  e.I32(DT_VECTOR);
                  e.I32(16);
                  e.I32(0);
                  e.Bytes("0123456789abcdef", 16);
                  return Gz(e.out);
                },
                "type 6 has 16 bytes"},
        Hostile{"ManyEmptyWideRecords",
                [] {
                  // Coarse records of 0 bytes turn into 168 zero bytes each. This 20-byte tree
                  // would therefore ask for 0x7fffffff * 168, about 3.6e11 bytes, so the size to
                  // check is the one in memory and not the one in the file.
                  return Gz(Tree([](Encoder& e) { e.I32(1); e.I32(DT_LIS); e.I32(DT_COARSECOEF); e.I32(0); e.I32(0x7fffffff); }));
                },
                "larger than any scene"},
        Hostile{"BadTag",
                [] {
                  return Gz(Tree([](Encoder& e) {
                    e.I32(1);
                    e.I32(-7);
                  }));
                },
                "tag -7"},
        Hostile{"DeepNesting",
                [] {
                  return Gz(Tree([](Encoder& e) {
                    // Each pass writes a table of one slot and the tag of the table inside it, so
                    // 100000 levels take only 800 KB. The depth has to be stopped by a count as
                    // the reader goes down.
                    for (int i = 0; i < 100000; i++) { e.I32(1); e.I32(DT_NOD); }
                    e.I32(0);
                  }));
                },
                "nested more than"},
        Hostile{"TrailingData",
                [] {
                  // The first two integers are a complete tree, a root with one empty slot. The
                  // third is left over, and a reader that stopped at the end of the tree wouldn't
                  // notice it.
                  return Gz(Tree([](Encoder& e) { e.I32(1); e.I32(0); e.I32(0); }));
                },
                "more data after"},
        // Bytes after the gzip member: junk, zero padding, a second member.
        Hostile{"BytesAfterGzip",
                [] {
                  return Concat(GoodFile(), {'j', 'u', 'n', 'k'});
                },
                "after its gzip data"},
        Hostile{"ZerosAfterGzip", [] { return Concat(GoodFile(), std::vector<uint8_t>(4096, 0)); },
                "after its gzip data"},
        Hostile{"EmptySecondMember", [] { return Concat(GoodFile(), Gz({})); },
                "after its gzip data"},
        Hostile{"SecondMember",
                [] {
                  return Concat(GoodFile(), Gz({0, 0, 0, 0}));
                },
                "after its gzip data"},
        // Small files that make much more memory than the limit.
        Hostile{"ManySmallNodes", [] { return Gz(ManyEmptyTables(1000, 1000)); },
                "too large for memory", kSmallLimit},
        Hostile{"ManyEmptySlots",
                [] {
                  return Gz(Tree([](Encoder& e) {
                    e.I32(1);
                    e.I32(DT_NOD);
                    // 8388608 empty slots take four zero bytes each in the file, 32 MiB that gzip
                    // shrinks to very little. In memory a pointer for each slot makes 64 MiB on a
                    // 64-bit machine, twice the limit.
                    e.I32(8 << 20);
                    e.Bytes(std::vector<uint8_t>(size_t{32} << 20).data(), size_t{32} << 20);
                  }));
                },
                "too large for memory", kSmallLimit},
        Hostile{"LargeZeroValue",
                [] {
                  return Gz(Tree([](Encoder& e) {
                    e.I32(1);
                    e.I32(DT_TEXTURE);
                    e.I32(48 << 20);
                    e.Bytes(std::vector<uint8_t>(size_t{48} << 20).data(), size_t{48} << 20);
                  }));
                },
                "too large for memory", kSmallLimit},
        Hostile{"ManyConjuredRecords",
                [] {
                  return Gz(Tree([](Encoder& e) {
                    e.I32(1);
                    e.I32(DT_LIS);
                    e.I32(DT_COARSECOEF);
                    e.I32(0);
                    // 300000 records of 168 bytes are 50.4 MB, over the 32 MiB limit, from
                    // elements that take no bytes in the file. The count isn't absurd in itself,
                    // so a different check answers than in ManyEmptyWideRecords.
                    e.I32(300000);
                  }));
                },
                "more than the file can hold", kSmallLimit},
        // Records of fixed-size types with another size: a getter would
        // assert on them later.
        Hostile{"ShortInt", [] { return Gz(OneDatum(DT_INT, 2)); }, "type 3 has 2 bytes"},
        Hostile{"EmptyDouble", [] { return Gz(OneDatum(DT_DBL, 0)); }, "type 4 has 0 bytes"},
        Hostile{"EmptyChar", [] { return Gz(OneDatum(DT_CHAR, 0)); }, "type 22 has 0 bytes"},
        Hostile{"ShortLong", [] { return Gz(OneDatum(DT_LONG, 4)); }, "type 32 has 4 bytes"},
        Hostile{"LongFloat", [] { return Gz(OneDatum(DT_FLOAT, 8)); }, "type 34 has 8 bytes"},
        Hostile{"ShortHexKey", [] { return Gz(OneDatum(DT_HEXKEY, 48)); }, "type 35 has 48 bytes"},
        Hostile{"ShortStrokeHeader", [] { return Gz(OneDatum(DT_STROKEHDR, 60)); },
                "type 30 has 60 bytes"},
        Hostile{"EmptyIntElements", [] { return Gz(OneList(DT_INT, 0, 5)); }, "type 3 has 0 bytes"},
        Hostile{"ShortLinkElements", [] { return Gz(OneList(DT_VTXTRKLINK, 8, 2)); },
                "type 29 has 8 bytes"},
        Hostile{"ShortTripleLinkElements", [] { return Gz(OneList(DT_TRIPLELINK, 28, 2)); },
                "type 31 has 28 bytes"}),
    [](const testing::TestParamInfo<Hostile>& info) { return info.param.name; });

// Truncations and bit flips of a good file, before and after compression:
// each must read or fail, never crash.
TEST_F(SceneFileTest, DamagedCopiesNeverCrash) {
  Scene db;
  BuildScene(&db);
  Encoder enc(false);
  enc.Node(db.root);
  const std::vector<uint8_t> raw = enc.out;
  const std::vector<uint8_t> gz = scenefixture::Gzip(raw);
  // The fixed seed gives the same 300 damaged files at each run, so a failure can be repeated.
  std::mt19937 rng(7);
  int refused = 0;
  for (int i = 0; i < 300; i++) {
    std::vector<uint8_t> f;
    switch (i % 3) {
      case 0: {  // cut the uncompressed tree
        // The remainder is below raw.size(), so at least one byte is missing, and the cut may
        // leave nothing at all.
        std::vector<uint8_t> cut(raw.begin(), raw.begin() + rng() % raw.size());
        f = scenefixture::Gzip(cut);
        break;
      }
      case 1: {  // flip bits of the tree
        std::vector<uint8_t> flipped = raw;
        for (int k = 0; k < 4; k++) flipped[rng() % flipped.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        f = scenefixture::Gzip(flipped);
        break;
      }
      default:  // flip bits of the compressed file
        f = gz;
        // The first 10 bytes are the gzip header, where a flip in the time stamp, say, changes
        // nothing that is read. The flips are kept to the data and the trailer.
        f[10 + rng() % (f.size() - 10)] ^= static_cast<uint8_t>(1u << (rng() % 8));
        break;
    }
    scenefixture::WriteRaw(Path("d.qmf"), f);
    Scene back;
    if (!back.ReadFile(Path("d.qmf").c_str())) {
      refused++;
      // A flipped bit may land in a plain value and give a file that still reads, so success is
      // allowed. A failure must leave a reason and an empty root, without a half-read tree.
      EXPECT_STRNE(SceneReadErrorText(), "");
      EXPECT_EQ(back.root->Count(), 0);
    }
  }
  // The 100 cut trees each lack bytes they need and are refused on that ground. A count above 100
  // therefore takes at least one refusal among the flipped files too.
  EXPECT_GT(refused, 100);
}

// ------------------------------------------------------------ saving

TEST_F(SceneFileTest, OpenFailureText) {
  Scene db;
  BuildScene(&db);
  const std::string p = Path("missing/a.qmf");
  EXPECT_EQ(Scene::WriteFile(&db, p.c_str(), 0), 0);
  EXPECT_EQ(std::string(IoErrorText()), "couldn't open " + p + " for writing: No such file or directory");
}

TEST_F(SceneFileTest, FailingWritesNeverDamageTheLastGoodFile) {
  Scene old;
  BuildScene(&old);
  const std::string path = Path("keep.qmf");
  ASSERT_EQ(Scene::WriteFile(&old, path.c_str(), 0), 1);
  Scene db;
  BuildScene(&db);
  db.mondoDepth++;
  // The two scenes differ in this string alone, which lets the comparison tell whether the path
  // holds the old scene or the new one.
  db.SetString("changed", 0, 15);
  db.mondoDepth--;
  int64_t n = 1;
  for (;; n++) {
    // Each round makes a later step of the save fail, one further than the last, until n lies past
    // the final step and the save succeeds. That ends the loop. The setting is cleared at once so
    // that it can't affect anything else.
    SetSceneWriteFailAt(n);
    int ok = Scene::WriteFile(&db, path.c_str(), 1);
    SetSceneWriteFailAt(0);
    Scene back;
    ASSERT_EQ(back.ReadFile(path.c_str()), 1);
    std::string why;
    if (ok) {
      EXPECT_TRUE(SameTree(db.root, back.root, &why)) << why;
      break;
    }
    EXPECT_TRUE(SameTree(old.root, back.root, &why)) << n << ": " << why;
    const std::string head = "couldn't write " + path + ": No space left on device (writing ";
    // rfind with position 0 can only match at the start, so this tests that the text begins with
    // head. What follows depends on how far the save got.
    EXPECT_EQ(std::string(IoErrorText()).rfind(head, 0), 0u) << IoErrorText();
    if (n == 1) {
      // The first write is the root's slot count, a 4-byte integer with nothing before it.
      EXPECT_EQ(std::string(IoErrorText()), head + "4 bytes after 0); the file is as it was");
    }
  }
  EXPECT_GT(n, 50);
  // No temporary file is left behind.
  DIR* d = opendir(dir.c_str());
  int files = 0;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') files++;
  closedir(d);
  EXPECT_EQ(files, 1);
}

// The names in a folder, dot files included.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = readdir(d))
    if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
  closedir(d);
  return names;
}

// The scene read back from `path` is `db`'s tree.
void ExpectHolds(const std::string& path, Scene* db) {
  Scene back;
  // A failed ASSERT here leaves only this helper. The calling test goes on, though it is marked as
  // failed.
  ASSERT_EQ(back.ReadFile(path.c_str()), 1) << SceneReadErrorText();
  std::string why;
  EXPECT_TRUE(SameTree(db->root, back.root, &why)) << why;
}

TEST_F(SceneFileTest, SaveKeepsTheModeAndOwnerOfTheFileReplaced) {
  Scene db;
  BuildScene(&db);
  const std::string path = Path("private.qmf");
  for (mode_t mode : {0600, 0640, 0604}) {
    ASSERT_EQ(Scene::WriteFile(&db, path.c_str(), 0), 1) << IoErrorText();
    chmod(path.c_str(), mode);
    // Giving a file to another owner takes root's rights, so that half of the test runs only as
    // root. The mode is checked for any user.
    if (geteuid() == 0) {
      ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(Scene::WriteFile(&db, path.c_str(), 1), 1) << IoErrorText();
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    if (geteuid() == 0) {
      EXPECT_EQ(st.st_uid, 65534u);
      EXPECT_EQ(st.st_gid, 65534u);
    }
  }
  // A new file gets the usual mode (outside the user folder, where it is
  // the user's alone).
  const std::string fresh = MakeScratchDir("scenefile") + "/new.qmf";
  // The process's umask would otherwise decide the result. With 022 a file created as 0666 comes
  // out as 0644. The old mask is put back after the save.
  mode_t mask = umask(022);
  ASSERT_EQ(Scene::WriteFile(&db, fresh.c_str(), 0), 1);
  umask(mask);
  struct stat st;
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(SceneFileTest, SaveThroughALinkWritesItsTarget) {
  Scene old, db;
  BuildScene(&old);
  BuildScene(&db);
  db.mondoDepth++;
  db.SetString("changed", 0, 15);
  db.mondoDepth--;
  mkdir(Path("real").c_str(), 0777);
  ASSERT_EQ(Scene::WriteFile(&old, Path("real/shot.qmf").c_str(), 0), 1);
  struct Case {
    const char* link;
    const char* points;  // as the link holds it
    const char* target;
  } cases[] = {
      {"rel.qmf", "real/shot.qmf", "real/shot.qmf"},
      {"chain.qmf", "rel.qmf", "real/shot.qmf"},
      {"dangling.qmf", "real/later.qmf", "real/later.qmf"},  // a link to a file not there yet
  };
  // The order of the cases matters, since chain.qmf points to rel.qmf, which the round before has
  // made.
  for (const Case& c : cases) {
    ASSERT_EQ(symlink(c.points, Path(c.link).c_str()), 0);
    ASSERT_EQ(Scene::WriteFile(&db, Path(c.link).c_str(), 0), 1) << IoErrorText();
    struct stat st;
    // lstat looks at the link itself, where stat would follow it. A save that replaced the link by
    // a plain file would be caught here.
    ASSERT_EQ(lstat(Path(c.link).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.link;
    ExpectHolds(Path(c.target), &db);
    // The target is set back to the old scene. Without this the next case would find the changed
    // scene there already and pass even if its save had written somewhere else.
    ASSERT_EQ(Scene::WriteFile(&old, Path(c.target).c_str(), 0), 1);
  }
  // An absolute link.
  ASSERT_EQ(symlink(Path("real/shot.qmf").c_str(), Path("abs.qmf").c_str()), 0);
  ASSERT_EQ(Scene::WriteFile(&db, Path("abs.qmf").c_str(), 0), 1) << IoErrorText();
  ExpectHolds(Path("real/shot.qmf"), &db);
}

TEST_F(SceneFileTest, LongNamesSave) {
  Scene db;
  BuildScene(&db);
  // 255 bytes is the usual limit for one file name on Linux. A save that goes through a temporary
  // file can't simply add a suffix to names this long. The lengths include the four characters of
  // ".qmf".
  for (size_t length : {200, 240, 250, 255}) {
    std::string name = std::string(length - 4, 'n') + ".qmf";
    ASSERT_EQ(Scene::WriteFile(&db, Path(name.c_str()).c_str(), 0), 1)
        << length << ": " << IoErrorText();
    ExpectHolds(Path(name.c_str()), &db);
    // Saving over it again works the same.
    ASSERT_EQ(Scene::WriteFile(&db, Path(name.c_str()).c_str(), 1), 1)
        << length << ": " << IoErrorText();
  }
  // Names lists dot files too, so four entries for four lengths also means that no temporary file
  // stayed behind.
  EXPECT_EQ(Names(dir).size(), 4u);
}

// A save killed half-way leaves its temporary file; the next save of the
// same scene removes it, and leaves other files alone.
TEST_F(SceneFileTest, TemporariesOfAKilledSaveGoAtTheNextSave) {
  Scene db;
  // The 20 MiB value makes each save take long enough to be caught in the middle.
  BuildScene(&db, true);
  const std::string path = Path("shot.qmf");
  ASSERT_EQ(Scene::WriteFile(&db, path.c_str(), 0), 1);
  // This name has the form of a temporary file, but for a scene called other.qmf. The cleanup must
  // go by the scene's own name and not remove whatever looks temporary.
  WriteTextFile(Path(".other.qmf.tmp-123456"), "someone else's");
  auto isTemp = [](const std::string& n) {
    return n != "shot.qmf" && n != ".other.qmf.tmp-123456";
  };
  bool left = false;
  // A kill can fall just after the save has put its file in place, so one attempt may leave
  // nothing. Up to 20 are made, and the first that leaves a temporary file ends the loop.
  for (int attempt = 0; attempt < 20 && !left; attempt++) {
    pid_t child = fork();
    if (child == 0) {
      for (;;) Scene::WriteFile(&db, path.c_str(), 0);
    }
    // Kill it while its temporary file is there.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      bool temp = false;
      for (const std::string& n : Names(dir)) temp |= isTemp(n);
      if (temp) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The delay grows from 0 to 19 ms over the attempts, so the kills fall at different points of
    // the save.
    std::this_thread::sleep_for(std::chrono::milliseconds(attempt));
    kill(child, SIGKILL);
    // The child is gone once this returns, so the folder can't change any more while it is listed.
    waitpid(child, nullptr, 0);
    for (const std::string& n : Names(dir)) left |= isTemp(n);
  }
  ASSERT_TRUE(left) << "no save was killed with its temporary file there";
  ASSERT_EQ(Scene::WriteFile(&db, path.c_str(), 0), 1);
  std::vector<std::string> names = Names(dir);
  std::sort(names.begin(), names.end());
  // Sorted, the dot file comes first, since '.' is before 's' in ASCII. The killed save's file
  // must be gone and the other scene's still there.
  EXPECT_EQ(names, (std::vector<std::string>{".other.qmf.tmp-123456", "shot.qmf"}));
  ExpectHolds(path, &db);
}

}  // namespace
