#include "core/base/utils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/dlgstr.h"
#include "core/base/str.h"
#include "testing/testutil.h"

namespace {

const FontCharEntry* FindCode(int code) {
  for (const FontCharEntry& e : FontCharMap)
    if (e.code == code) return &e;
  return nullptr;
}

TEST(FontCharMapTest, LoadsDecodesAndSorts) {
  ClearFontCharMap();
  std::string path = MakeTempDir("fontmap") + "/font_map.txt";
  WriteTextFile(path,
                "\xEF\xBB\xBF"
                "3042 e38182\r\n"
                "41 41\n"
                "not a line\n"
                "\n"
                "20 0020\n"  // the zero byte is dropped
                "e9 c3a9\n");
  EXPECT_EQ(LoadFontCharMap(path.c_str()), 4);
  ASSERT_EQ(FontCharMap.Count(), 4);
  for (int i = 1; i < FontCharMap.Count(); ++i) EXPECT_LT(FontCharMap[i - 1].code, FontCharMap[i].code);

  struct Case {
    int code;
    const char* text;
  } cases[] = {{0x41, "A"}, {0x3042, "\xE3\x81\x82"}, {0x20, " "}, {0xE9, "\xC3\xA9"}};
  for (const Case& c : cases) {
    const FontCharEntry* e = FindCode(c.code);
    ASSERT_NE(e, nullptr) << c.code;
    EXPECT_STREQ(e->text, c.text);
  }
  ClearFontCharMap();
  EXPECT_EQ(LoadFontCharMap((path + ".missing").c_str()), 0);
}

// The map files come with a language's font set, from the user's script
// folders: a broken line is passed over, it never stops the program.
TEST(FontCharMapTest, OddHexDigitsArePassedOver) {
  ClearFontCharMap();
  std::string path = MakeTempDir("oddmap") + "/odd_map.txt";
  WriteTextFile(path, "41 414\n42 42\n43 4\n");
  EXPECT_EQ(LoadFontCharMap(path.c_str()), 1);
  ASSERT_EQ(FontCharMap.Count(), 1);
  EXPECT_EQ(FontCharMap[0].code, 0x42);
  EXPECT_STREQ(FontCharMap[0].text, "B");
  ClearFontCharMap();
  EXPECT_EQ(FontCharMap.Count(), 0);
}

TEST(StopwatchTest, InitZeroes) {
  Stopwatch sw = {1, 2, 3};
  StopwatchInit(&sw);
  EXPECT_EQ(sw.start, 0u);
  EXPECT_EQ(sw.total, 0u);
  EXPECT_EQ(sw.last, 0u);
}

TEST(StrTableTest, RegisteredInOrderAtLoad) {
  const char* expected[] = {"xmltools", "dialog_translations", "tamsel_args", "tamsel_titles"};
  int found = 0;
  for (StrTableNode* n = StrTableRegistry; n && found < 4; n = n->next) {
    if (std::strcmp(n->name, expected[found]) == 0) ++found;
  }
  EXPECT_EQ(found, 4);
  const StrTablePair* titles = FindStrTable("tamsel_titles");
  ASSERT_NE(titles, nullptr);
  bool abc = false;
  for (const StrTablePair* p = titles; p->key; ++p)
    abc |= std::strcmp(p->key, "abcimport") == 0 && std::strcmp(p->value, "Alembic ABC Scene Import") == 0;
  EXPECT_TRUE(abc);
  EXPECT_EQ(FindStrTable("no such table"), nullptr);
}

TEST(StrTableTest, RegisterPushesAtHead) {
  static const StrTablePair kPairs[] = {{"k", "v"}, {nullptr, nullptr}};
  static StrTableNode node = {"test_table", kPairs, nullptr};
  StrTableNode* before = StrTableRegistry;
  RegisterStrTable(&node);
  EXPECT_EQ(StrTableRegistry, &node);
  EXPECT_EQ(node.next, before);
  EXPECT_EQ(FindStrTable("test_table"), kPairs);
  StrTableRegistry = before;
}

TEST(MacAddressTest, ParsesIfconfigOutput) {
  const char* output =
      "lo0: flags=8049<UP,LOOPBACK,RUNNING,MULTICAST> mtu 16384\n"
      "\tinet 127.0.0.1 netmask 0xff000000\n"
      "en0: flags=8863<UP,BROADCAST,SMART,RUNNING,SIMPLEX,MULTICAST> mtu 1500\n"
      "\tether 3c:22:fb:01:02:03\n"
      "\tstatus: inactive\n"
      "bridge0: flags=8863<UP,BROADCAST,SMART,RUNNING,SIMPLEX,MULTICAST> mtu 1500\n"
      "\tether 82:aa:bb:cc:dd:ee\n"
      "\tstatus: active\n"
      "en1: flags=8863<UP,BROADCAST,SMART,RUNNING,SIMPLEX,MULTICAST> mtu 1500\n"
      "\tether a4:83:e7:0a:bc:de\n"
      "\tinet 192.168.1.20 netmask 0xffffff00 broadcast 192.168.1.255\n"
      "\tstatus: active\n";
  char out[32] = "";
  EXPECT_EQ(ParseIfconfigForMAC(output, out), 1);
  EXPECT_STREQ(out, "A4-83-E7-0A-BC-DE");

  struct Case {
    const char* text;
  } none[] = {
      {""},
      {"en0: flags=1<UP> mtu 1500\n\tether 3c:22:fb:01:02:03\n\tstatus: inactive\n"},
      {"enx: flags=1<UP> mtu 1500\n\tether 3c:22:fb:01:02:03\n\tstatus: active\n"},
      {"en2: flags=1<UP> mtu 1500\n\tether 3c:22\n\tstatus: active\n"},
  };
  for (const Case& c : none) {
    char miss[32] = "";
    EXPECT_EQ(ParseIfconfigForMAC(c.text, miss), 0) << c.text;
  }
}

void WriteInterface(const std::string& root, const char* name, const char* type, const char* state,
                    const char* address) {
  std::string dir = root + "/" + name;
  mkdir(dir.c_str(), 0777);
  WriteTextFile(dir + "/type", std::string(type) + "\n");
  WriteTextFile(dir + "/operstate", std::string(state) + "\n");
  WriteTextFile(dir + "/address", std::string(address) + "\n");
}

TEST(MacAddressTest, PicksFirstUpEthernetInterfaceInNameOrder) {
  std::string root = MakeTempDir("net");
  WriteInterface(root, "lo", "772", "unknown", "00:00:00:00:00:00");
  WriteInterface(root, "wlan0", "1", "up", "11:22:33:44:55:66");
  WriteInterface(root, "eth1", "1", "up", "aa:bb:cc:dd:ee:0f");
  WriteInterface(root, "eth0", "1", "down", "01:02:03:04:05:06");
  WriteInterface(root, "dummy", "1", "up", "garbage");
  char out[32] = "";
  EXPECT_EQ(GetMACAddressFrom(root.c_str(), out), 1);
  EXPECT_STREQ(out, "AA-BB-CC-DD-EE-0F");

  std::string empty = MakeTempDir("nonet");
  EXPECT_EQ(GetMACAddressFrom(empty.c_str(), out), 0);
  EXPECT_EQ(GetMACAddressFrom((root + "/missing").c_str(), out), 0);
}

TEST(DlgStrTest, MissingWindowsEmptyTheOutput) {
  Str out("stale");
  GetDlgItemStr(nullptr, 5, &out);
  EXPECT_TRUE(out.IsEmpty());
  out = "stale";
  GetListItemStr(nullptr, 0, -1, &out);
  EXPECT_TRUE(out.IsEmpty());
  out = "stale";
  GetComboItemStr(nullptr, 3, 2, &out);
  EXPECT_TRUE(out.IsEmpty());
  out = "stale";
  GetClassNameStr(nullptr, &out);
  EXPECT_TRUE(out.IsEmpty());
  Str text("x");
  SetDlgItemStr(nullptr, 1, &text);  // nothing to do, nothing breaks
}

}  // namespace
