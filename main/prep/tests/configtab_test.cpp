// The motion configuration table: the text form's line kinds, lookups of
// the first entry, listing order, binary round trips in both byte orders,
// broken binaries, and the auto-track preset.
#include "prep/config/configtab.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "testing/scratch.h"

namespace {

// Rewinds so that the reader starts at the first line. The caller closes the file, which also
// deletes it.
FILE* Text(const char* text) {
  FILE* f = std::tmpfile();
  std::fputs(text, f);
  std::rewind(f);
  return f;
}

// The table is static and shared by the whole process, so it is emptied before and after each test
// to keep entries from leaking into the next one.
class ConfigTableTest : public ::testing::Test {
protected:
  void SetUp() override { ConfigTable::Clear(); }
  void TearDown() override { ConfigTable::Clear(); }
  void Read(const char* text) {
    FILE* f = Text(text);
    ConfigTable::ReadText(f);
    std::fclose(f);
  }
  // Flattens the table into strings that can be compared, in listing order: mtkl 30 under 'def'
  // becomes "6579558mtkl30.000000-", the dash standing for no text. Only the keys named here are
  // seen, so a round-trip test must use these. A configuration listed twice for a key shows the
  // first entry's value both times, which reveals a change in the order of twins.
  static std::vector<std::string> Dump() {
    std::vector<std::string> out;
    Tab<uint32_t> configs;
    for (const char* key : {"mtkl", "sbsz", "name", "mest", "kind"}) {
      ConfigTable::ListConfigs(ConfigCode(key), &configs);
      for (int i = 0; i < configs.Count(); ++i) {
        const ConfigEntry* e = ConfigTable::Find(configs[i], ConfigCode(key));
        out.push_back(std::to_string(configs[i]) + key + std::to_string(e->number) + (e->text ? e->text : "-"));
      }
    }
    return out;
  }
};

// Covers one kind of line each: a number before any config line goes to 'def', an unclosed quote
// runs to the end of its line, a quoted code is stored as a number, leading blanks are skipped and
// a key without a value adds no entry.
TEST_F(ConfigTableTest, LineKinds) {
  Read("mtkl 30\n"
       "  # comment 5\n"
       "config 'ccf2'\n"
       "sbsz 4.6\n"
       "name \"Green screen\n"
       "kind 'abcd'\n"
       "\tmest 3\n"
       "junk\n"
       "config 'longname'\n"
       "mest 2\n");
  EXPECT_EQ(ConfigTable::GetNumber(ConfigCode("def"), ConfigCode("mtkl")), 30);
  // The characters are packed with the first one highest: 'd', 'e', 'f' are 0x64, 0x65, 0x66, and
  // a three-character code leaves the top byte 0.
  EXPECT_EQ(ConfigCode("def"), 0x646566u);
  const uint32_t ccf2 = ConfigCode("ccf2");
  EXPECT_EQ(ConfigTable::GetNumber(ccf2, ConfigCode("sbsz")), 4.6);
  EXPECT_STREQ(ConfigTable::GetText(ccf2, ConfigCode("name")), "Green screen");
  EXPECT_EQ(ConfigTable::GetNumber(ccf2, ConfigCode("kind")), ConfigCode("abcd"));
  EXPECT_EQ(ConfigTable::GetNumber(ccf2, ConfigCode("mest")), 3);
  EXPECT_EQ(ConfigTable::GetNumber(ConfigCode("name"), ConfigCode("mest")), 2);  // last four characters
  EXPECT_EQ(ConfigTable::Find(ccf2, ConfigCode("junk")), nullptr);
  EXPECT_EQ(ConfigTable::GetText(ccf2, ConfigCode("sbsz")), nullptr);
  // A comment past the line's bound stays a comment: its tail sets nothing.
  Read(("# note" + std::string(600, ' ') + "sbsz 9\nmest 7\n").c_str());
  // The table was not cleared between the two texts, but the first one set sbsz only under 'ccf2',
  // so an entry under 'def' could come only from the comment's tail.
  EXPECT_EQ(ConfigTable::Find(ConfigCode("def"), ConfigCode("sbsz")), nullptr);
  // The first text ended inside another configuration, so finding 7 here also shows that each text
  // starts again at 'def'.
  EXPECT_EQ(ConfigTable::GetNumber(ConfigCode("def"), ConfigCode("mest")), 7);
}

TEST_F(ConfigTableTest, FirstOfTwinsWinsAndIsListedTwice) {
  Read("config 'a'\nmest 2\nmest 3\nconfig 'b'\nmest 1\n");
  EXPECT_EQ(ConfigTable::GetNumber(ConfigCode("a"), ConfigCode("mest")), 2);
  Tab<uint32_t> list;
  ConfigTable::ListConfigs(ConfigCode("mest"), &list);
  int a = 0;
  // Counts matches instead of checking positions, so the test does not depend on where 'b' falls
  // in the list.
  for (int i = 0; i < list.Count(); ++i) a += list[i] == ConfigCode("a");
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(a, 2);
}

TEST_F(ConfigTableTest, BinaryRoundTripsInBothByteOrders) {
  // The twin mest entries are deliberate: if writing or reading swapped them, Dump would show 9 in
  // place of 2.
  Read("config 'norm'\nmtkl 12\nname \"Normal\"\nconfig 'ccf2'\nsbsz 5\nmest 2\nmest 9\n");
  const auto before = Dump();
  std::string file = ScratchPath("configtabXXXXXX");
  char* path = file.data();
  // mkstemp fills in the name inside file's own buffer, so file must outlive path. The descriptor
  // is closed at once because WriteBinary opens by path.
  close(mkstemp(path));
  ASSERT_TRUE(ConfigTable::WriteBinary(path));
  ConfigTable::Clear();
  FILE* f = std::fopen(path, "rb");
  ConfigTable::ReadBinary(f);
  std::fclose(f);
  EXPECT_EQ(Dump(), before);

  // The same file in the other byte order.
  f = std::fopen(path, "rb");
  std::vector<uint8_t> bytes(4096);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  std::vector<uint8_t> swapped;
  // Appends n bytes in reverse, which turns one field into the other byte order.
  auto put = [&](size_t at, size_t n) { for (size_t i = 0; i < n; ++i) swapped.push_back(bytes[at + n - 1 - i]); };
  put(0, 4);
  for (size_t at = 4; at < bytes.size();) {
    // An entry is two 4-byte fields, an 8-byte one and a 4-byte text length, 20 bytes in all,
    // followed by the text.
    put(at, 4), put(at + 4, 4), put(at + 8, 8), put(at + 16, 4);
    int32_t len;
    // The length is taken from the unswapped bytes, where it is in this machine's order; memcpy is
    // used because texts of odd length leave later entries unaligned. The text itself is copied as
    // it is.
    std::memcpy(&len, &bytes[at + 16], 4);
    swapped.insert(swapped.end(), bytes.begin() + at + 20, bytes.begin() + at + 20 + len);
    at += 20 + len;
  }
  ConfigTable::Clear();
  f = std::tmpfile();
  std::fwrite(swapped.data(), 1, swapped.size(), f);
  std::rewind(f);
  ConfigTable::ReadBinary(f);
  std::fclose(f);
  EXPECT_EQ(Dump(), before);

  // Cut inside the last entry: the entries before it stay; a bad magic adds nothing.
  ConfigTable::Clear();
  f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size() - 3, f);
  std::rewind(f);
  ConfigTable::ReadBinary(f);
  std::fclose(f);
  // Three bytes are fewer than any entry has, so just one entry is lost, and every key in this
  // text is one that Dump lists.
  EXPECT_EQ(Dump().size(), before.size() - 1);
  ConfigTable::Clear();
  // One flipped bit makes the magic match neither byte order.
  bytes[0] ^= 1;
  f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  ConfigTable::ReadBinary(f);
  std::fclose(f);
  EXPECT_TRUE(Dump().empty());
  std::remove(path);
}

// Works on a copy in a scratch folder, because Load writes its binary into the folder it is given.
TEST_F(ConfigTableTest, ShippedFileHasItsConfigurationAndLoadWritesTheBinary) {
  const std::string folder = MakeScratchDir("configdir");
  const char* dir = folder.c_str();
  const std::string txt = std::string(dir) + "/config.txt", bin = std::string(dir) + "/config.bin";
  FILE* in = std::fopen(QM_CONFIG_TXT, "r");
  ASSERT_NE(in, nullptr);
  FILE* out = std::fopen(txt.c_str(), "w");
  for (int c; (c = std::fgetc(in)) != EOF;) std::fputc(c, out);
  std::fclose(in);
  std::fclose(out);
  ConfigTable::Load(dir);
  Tab<uint32_t> offered;
  ConfigTable::ListConfigs(ConfigCode("tfcc"), &offered);
  // Fatal on a mismatch, since both elements are indexed below.
  ASSERT_EQ(offered.Count(), 2);
  const char* first = ConfigTable::GetText(offered[0], ConfigCode("name"));
  // Chosen by name, so the listing order of the two does not matter.
  const uint32_t normal = first && std::strcmp(first, "Normal") == 0 ? offered[0] : offered[1];
  EXPECT_EQ(ConfigTable::GetNumber(normal, ConfigCode("mest")), 2);
  EXPECT_EQ(ConfigTable::GetNumber(normal, ConfigCode("schx")), 0.1);
  EXPECT_STREQ(ConfigTable::GetText(normal, ConfigCode("name")), "Normal");
  // New objects take a listed configuration, so the lists show it, and it
  // sets nothing: they track as an object without one does.
  const uint32_t inUse = static_cast<uint32_t>(ConfigInUse());
  EXPECT_TRUE(inUse == offered[0] || inUse == offered[1]);
  EXPECT_NE(inUse, normal);
  EXPECT_STREQ(ConfigTable::GetText(inUse, ConfigCode("name")), "Default");
  // Lookups need a key, so finding whatever keys a configuration sets means walking every bucket.
  for (int b = 0; b < ConfigTable::kBuckets; ++b)
    for (int i = 0; i < ConfigTable::Store().Bucket(b).Count(); ++i) {
      const ConfigEntry& e = ConfigTable::Store().Bucket(b)[i];
      if (e.config == inUse) {
        EXPECT_TRUE(e.key == ConfigCode("tfcc") || e.key == ConfigCode("ccft") || e.key == ConfigCode("name"))
            << "the configuration in use sets key " << e.key;
      }
    }
  // Without the text the compiled copy gives the same table.
  const auto before = Dump();
  ConfigTable::Clear();
  // With the text gone, the second Load can only use the binary that the first one wrote. Both
  // files must be removed before rmdir, which refuses a folder that is not empty.
  std::remove(txt.c_str());
  ConfigTable::Load(dir);
  EXPECT_EQ(Dump(), before);
  std::remove(bin.c_str());
  rmdir(dir);
}

TEST_F(ConfigTableTest, PresetCopiesOnlyDefinedKeys) {
  QilI scene(1);
  // The scene is made while the table is still empty, so the values checked below come from the
  // explicit preset call and not from the camera's creation.
  const int cam = NewScene(&scene).row;
  scene.mondoDepth++;
  Read("config 'ccf2'\nsbsz 4.6\nbdns 0.002\nMtkc 250.5\n");
  scene.SetInt(static_cast<int>(ConfigCode("ccf2")), A_OBJ, cam, ObjF::AutoTrackConfig);
  const int shot = scene.GetInt(A_OBJ, cam, ObjF::Shot);
  // Remembered before the preset runs: the text has no sdns, so this field must come through
  // unchanged.
  const double small = scene.GetDouble(A_SHOT, shot, ShotF::Detector, DetF::SmallBlipDensity);
  ApplyAutoTrackPreset(&scene, cam);
  // The integer field takes 4.6 rounded to 5, not truncated to 4.
  EXPECT_EQ(scene.GetInt(A_SHOT, shot, ShotF::Detector, DetF::SmallBlipSize), 5);
  EXPECT_EQ(scene.GetDouble(A_SHOT, shot, ShotF::Detector, DetF::BigBlipDensity), 0.002);
  EXPECT_EQ(scene.GetInt(A_OBJ, cam, ObjF::AutoTrackLimits, 1), 250);  // halves to even
  EXPECT_EQ(scene.GetDouble(A_SHOT, shot, ShotF::Detector, DetF::SmallBlipDensity), small);
  scene.mondoDepth--;
}

TEST_F(ConfigTableTest, NewCamerasTakeTheConfigurationInUseAndItsPreset) {
  // No 'glob' entry: configuration 0, and the upgrade's fallbacks.
  EXPECT_EQ(ConfigInUse(), 0);
  EXPECT_EQ(ConfigInUseNumber("sdns", 0.002), 0.002);
  // The dcor entry of 'glob' names the configuration in use. It has sdns but no bdns, so the first
  // lookup returns the table's 0.004 and the second its fallback.
  Read("config 'glob'\ndcor 'ccf2'\nconfig 'ccf2'\nsbsz 7\nsdns 0.004\nMtkc 90\n");
  EXPECT_EQ(ConfigInUse(), static_cast<int>(ConfigCode("ccf2")));
  EXPECT_EQ(ConfigInUseNumber("sdns", 0.002), 0.004);
  EXPECT_EQ(ConfigInUseNumber("bdns", 0.001), 0.001);
  QilI scene(1);
  // Must follow the Read: the camera takes its configuration and preset values as it is created,
  // with no preset call in this test.
  const int cam = NewScene(&scene).row;
  const int shot = scene.GetInt(A_OBJ, cam, ObjF::Shot);
  EXPECT_EQ(scene.GetInt(A_OBJ, cam, ObjF::AutoTrackConfig), static_cast<int>(ConfigCode("ccf2")));
  EXPECT_EQ(scene.GetInt(A_SHOT, shot, ShotF::Detector, DetF::SmallBlipSize), 7);
  EXPECT_EQ(scene.GetInt(A_OBJ, cam, ObjF::AutoTrackLimits, 1), 90);
}

}  // namespace
