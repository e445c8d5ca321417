/*
 * Checks the key table with its lookups, the polled and per-event key states, and the helpers that
 * join, split and shorten paths and names. The table tests read the rows directly up to the one
 * whose code is 0, then check that the lookup functions agree with the row order. The key state
 * tests feed modifier flags and key presses into process-wide state and clear them again, since a
 * leftover would change what a later test reads. The path tests mainly pin down edge cases: null
 * or empty parts, cut text and exact buffer sizes.
 */
#include "platform/keys.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "core/base/globals.h"
#include "platform/procutil.h"
#include "core/base/win32.h"

namespace {

// The expected content of one table row; name and vk together find it, and the other two fields
// are compared.
struct TellingRow {
  const char* name;
  int32_t vk, keyCode, character;
};

// Needs both name and code, because neither is enough: "-" stands for 109 and 189, and code 13 for
// "Return" and "Enter". The row with code 0 ends the table and is never returned.
const KeyTableRow* RowNamed(const char* name, int32_t vk) {
  for (const KeyTableRow* row = kKeyTable; row->vk != 0; row++)
    if (row->vk == vk && std::strcmp(row->name, name) == 0) return row;
  return nullptr;
}

TEST(KeyTable, TellingRowsHold) {
  static const TellingRow kRows[] = {
      {"Shift", 16, 56, 0},        {"Ctrl", 17, 59, 0},
      {"Alt", 42, 58, 0},          {"A", 65, 0, 0},
      {"Num Lock", 144, 71, 0},    {"Clear", 12, 71, 0},
      {"Delete", 8, 51, 0},        {"Del", 46, 117, 0xF728},
      {"Return", 13, 36, 3},       {"Enter", 13, 76, 3},
      {"F15", 126, 113, 0xF712},   {"Pause", 19, 113, 0xF730},
      {"Cancel", 3, 113, 0},       {"F13", 124, 105, 0xF710},
      {"Print", 44, 105, 0xF72E},  {"F14", 125, 107, 0xF711},
      {"Scroll Lock", 145, 107, 0xF72F}, {"Insert", 45, 114, 0xF727},
      {"Help", 47, 114, 0xF746},   {"F16", 127, 255, 0xF713},
      {"Select", 41, 255, 0xF741}, {"Execute", 43, 255, 0xF742},
      {"-", 109, 78, 0},           {"-", 189, 27, 0},
      {"'", 222, 39, 0},
  };
  for (const TellingRow& r : kRows) {
    const KeyTableRow* row = RowNamed(r.name, r.vk);
    // Stops the test here, as the next checks read through the pointer.
    ASSERT_NE(row, nullptr) << r.name;
    EXPECT_EQ(row->keyCode, r.keyCode) << r.name;
    EXPECT_EQ(row->character, r.character) << r.name;
  }
}

// Fixes the positions that the lookups depend on: letters at 3 to 28, digits from 29, keypad
// digits at 39 to 48, function keys at 49 to 64. A row inserted among them shifts all that follow
// and fails here.
TEST(KeyTable, OrderAndSize) {
  int n = 0;
  while (kKeyTable[n].vk != 0) n++;
  EXPECT_EQ(n, kKeyTableRows);
  EXPECT_STREQ(kKeyTable[0].name, "Shift");
  EXPECT_STREQ(kKeyTable[3].name, "A");
  EXPECT_STREQ(kKeyTable[28].name, "Z");
  EXPECT_STREQ(kKeyTable[29].name, "0");
  EXPECT_STREQ(kKeyTable[39].name, "Num 0");
  EXPECT_STREQ(kKeyTable[49].name, "F1");
  EXPECT_STREQ(kKeyTable[64].name, "F16");
  EXPECT_STREQ(kKeyTable[65].name, "Num Lock");
  EXPECT_STREQ(kKeyTable[88].name, "Help");
  EXPECT_STREQ(kKeyTable[95].name, "Scroll Lock");
  EXPECT_STREQ(kKeyTable[96].name, "Print");
  EXPECT_STREQ(kKeyTable[107].name, "'");
  // Function keys run F1 = 0xF704 upwards with Win32 codes 112 upwards.
  for (int i = 0; i < 16; i++) {
    // For i = 15 this is row 64, F16, with code 127 and character 0xF713.
    EXPECT_EQ(kKeyTable[49 + i].vk, 112 + i);
    EXPECT_EQ(kKeyTable[49 + i].character, 0xF704 + i);
  }
  for (int i = 0; i < 26; i++) EXPECT_EQ(kKeyTable[3 + i].vk, 'A' + i);
  // Win32 numbers the keypad digits from 96, so "Num 9" at row 48 has 105.
  for (int i = 0; i < 10; i++) EXPECT_EQ(kKeyTable[39 + i].vk, 96 + i);
}

TEST(KeyTable, OnlyTheTellingCodesAreShared) {
  for (const KeyTableRow* a = kKeyTable; a->vk != 0; a++) {
    // Starting after a compares each pair once and never a row with itself.
    for (const KeyTableRow* b = a + 1; b->vk != 0; b++) {
      if (a->keyCode != b->keyCode) continue;
      int code = a->keyCode;
      EXPECT_TRUE(code == 71 || code == 105 || code == 107 || code == 113 || code == 114 ||
                  code == 255)
          << a->name << " and " << b->name << " share " << code;
    }
  }
}

// Where rows share a code, the earliest wins: 113 belongs to F15, Pause and Cancel and answers
// 126, F15's code. In the other direction 13 answers "Return", not "Enter". Key code 200 is in no
// row and answers 255.
TEST(KeyTable, LookupsTakeTheFirstRow) {
  static const int32_t kFromKeyCode[][2] = {
      {113, 126}, {71, 144}, {105, 124}, {107, 125}, {114, 45}, {255, 127},
      {200, 255}, {0, 'A'},  {36, 13},   {76, 13},   {27, 189}, {78, 109}};
  for (const auto& c : kFromKeyCode) EXPECT_EQ(VirtualKeyFromKeyCode(c[0]), c[1]) << c[0];
  EXPECT_EQ(VirtualKeyCharacter(13), 3);
  EXPECT_EQ(VirtualKeyCharacter(VK_F1), 0xF704);
  EXPECT_EQ(VirtualKeyCharacter(VK_UP), 0xF700);
  EXPECT_EQ(VirtualKeyCharacter('Q'), 0);
  EXPECT_EQ(VirtualKeyCharacter(250), 0);
  EXPECT_STREQ(VirtualKeyName(13), "Return");
  EXPECT_STREQ(VirtualKeyName(42), "Alt");
  EXPECT_STREQ(VirtualKeyName(VK_NEXT), "Page Down");
  EXPECT_EQ(VirtualKeyName(250), nullptr);
  // Code 0 marks the end of the table, so a lookup must not take that last row for a match.
  EXPECT_EQ(VirtualKeyName(0), nullptr);
}

// The symbol a key types names the ANSI key that bears it: letters of
// either case, digits and the main block's marks; the keypad's keys, the
// function keys and symbols of no ANSI key are none.
TEST(KeyTable, SymbolsNameTheMainBlocksTypingKeys) {
  // 255 means no key. '-' must give 27, the main block's key, although the table also has a "-" at
  // 78, and '+' and '*' give 255.
  const struct {
    uint32_t symbol;
    int32_t keyCode;
  } cases[] = {
      {'z', 6}, {'Z', 6}, {'y', 16}, {'5', 23}, {'-', 27}, {'/', 44}, {'\\', 42}, {'`', 50},
      {'+', 255}, {'*', 255}, {0xDF, 255} /* the German sharp s */, {0, 255}, {0x44F, 255},
  };
  for (const auto& c : cases) EXPECT_EQ(KeyCodeOfSymbol(c.symbol), c.keyCode) << c.symbol;
  EXPECT_TRUE(IsTypingKeyCode(6));
  EXPECT_TRUE(IsTypingKeyCode(27));
  EXPECT_FALSE(IsTypingKeyCode(83)) << "the keypad's 1";
  EXPECT_FALSE(IsTypingKeyCode(69)) << "the keypad's +";
  EXPECT_FALSE(IsTypingKeyCode(122)) << "F1";
  EXPECT_FALSE(IsTypingKeyCode(36)) << "Return";
}

// Win32 reports a held key in the top bit of a 16-bit result, which makes it negative; hence the
// comparisons with 0. Command answers as VK_MENU and Option as VK_OPTION, and neither sets the
// other.
TEST(KeyState, AsyncReadsHardwareModifiersAndPolledKeys) {
  SetHardwareModifierFlags(kModCommand);
  EXPECT_LT(GetAsyncKeyState(VK_MENU), 0);
  EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
  SetHardwareModifierFlags(kModShift | kModControl | kModOption);
  EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);
  EXPECT_LT(GetAsyncKeyState(VK_CONTROL), 0);
  EXPECT_LT(GetAsyncKeyState(VK_OPTION), 0);
  EXPECT_EQ(GetAsyncKeyState(VK_MENU), 0);
  // Lets go of the modifiers, which would otherwise still be held for the tests that follow.
  SetHardwareModifierFlags(0);

  // Each pair is a virtual key and the hardware key code behind it, as in the table: 222, the
  // apostrophe, is key code 39.
  static const int32_t kPolled[][2] = {{VK_SPACE, 49}, {'C', 8}, {'Z', 6}, {222, 39}};
  for (const auto& p : kPolled) {
    EXPECT_EQ(GetAsyncKeyState(p[0]), 0);
    SetHardwareKeyState(p[1], true);
    // The cast allows an exact comparison: 0x8000 alone means held, with the low bit, which Win32
    // uses for a press since the last call, left clear.
    EXPECT_EQ(static_cast<uint16_t>(GetAsyncKeyState(p[0])), 0x8000u) << p[0];
    SetHardwareKeyState(p[1], false);
    EXPECT_EQ(GetAsyncKeyState(p[0]), 0);
  }
  // 'A' is never polled, even while held.
  SetHardwareKeyState(0, true);
  // Key code 0 is the A key, which was just marked as held, yet the answer stays 0.
  EXPECT_EQ(GetAsyncKeyState('A'), 0);
  SetHardwareKeyState(0, false);
  SetHardwareKeyState(-1, true);   // ignored
  SetHardwareKeyState(500, true);  // ignored
  EXPECT_EQ(GetAsyncKeyState(999), 0);
}

// Event flags and hardware flags are kept apart: GetKeyState follows the first, GetAsyncKeyState
// the second. The end of the test holds Shift in the hardware alone and must still read 0.
TEST(KeyState, KeyStateReadsTheEventsModifiersOnly) {
  SetEventModifierFlags(kModShift);
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  EXPECT_EQ(GetKeyState(VK_CONTROL), 0);
  SetEventModifierFlags(kModShift | kModControl | kModOption | kModCommand);
  for (int32_t vk : {VK_SHIFT, VK_CONTROL, VK_MENU, VK_OPTION})
    EXPECT_EQ(static_cast<uint16_t>(GetKeyState(vk)), 0x8000u) << vk;  // no toggle bit
  // Keys other than modifiers read 0, and the hardware does not count.
  SetHardwareKeyState(49, true);
  EXPECT_EQ(GetKeyState(VK_SPACE), 0);
  SetHardwareKeyState(49, false);
  SetEventModifierFlags(0);
  SetHardwareModifierFlags(kModShift);
  EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
  SetHardwareModifierFlags(0);
}

struct MakePathCase {
  const char *dir, *name, *ext, *out;
};

// The drive is passed as "C:" but never appears in the result. A trailing backslash on the
// directory becomes a slash when a name follows, and stays when the name is empty. Null parts
// count as empty, and the extension gets a dot only if it has none.
TEST(ProcUtil, MakePath) {
  static const MakePathCase kCases[] = {
      {"a\\", "b", "txt", "a/b.txt"},
      {"a", "b", ".txt", "a/b.txt"},
      {"a/", "b", "", "a/b"},
      {"a\\", "", "txt", "a\\.txt"},
      {"", "b", "txt", "b.txt"},
      {nullptr, "b", nullptr, "b"},
      {"dir", nullptr, nullptr, "dir"},
      {nullptr, nullptr, nullptr, ""},
  };
  for (const MakePathCase& c : kCases) {
    // Filled beforehand, so that the case with only null parts shows that an empty text was really
    // written.
    char out[64] = "garbage";
    _makepath(out, sizeof out, "C:", c.dir, c.name, c.ext);
    EXPECT_STREQ(out, c.out);
  }
}

// The longest parts _splitpath gives, joined into a buffer of the usual
// 260 bytes: cut and terminated, nothing written past the size.
TEST(ProcUtil, MakePathStaysInsideItsBuffer) {
  std::string dir(259, 'd'), name(255, 'n'), ext(255, 'e');
  struct Case {
    size_t size;
    const char* want;  // null: the first size - 1 bytes of the full join
  } cases[] = {{260, nullptr}, {1, ""}, {2, "d"}, {800, nullptr}};
  // 259 + 1 + 255 + 1 + 255 = 771 characters. Size 260 keeps the first 259, which are all 'd';
  // size 800 holds the whole text.
  std::string full = dir + "/" + name + "." + ext;
  for (const Case& c : cases) {
    // Sixteen extra bytes behind the stated size act as a guard; any that is no longer '#' shows a
    // write past the end.
    std::vector<char> buf(c.size + 16, '#');
    _makepath(buf.data(), c.size, nullptr, dir.c_str(), name.c_str(), ext.c_str());
    std::string want = c.want ? c.want : full.substr(0, std::min(full.size(), c.size - 1));
    EXPECT_EQ(std::string(buf.data()), want) << c.size;
    for (size_t i = c.size; i < buf.size(); ++i) ASSERT_EQ(buf[i], '#') << c.size;
  }
}

struct SplitPathCase {
  const char *path, *drive, *dir, *name, *ext;
};

// Only a letter before the colon makes a drive, so "1:x" is all name. The directory keeps its last
// separator, of either kind. The extension starts at the last dot after that separator and
// includes it, which turns ".hidden" into an extension with an empty name.
TEST(ProcUtil, SplitPath) {
  static const SplitPathCase kCases[] = {
      {"C:dir/sub/file.tar.gz", "C:", "dir/sub/", "file.tar", ".gz"},
      {"/a/b.c/file", "", "/a/b.c/", "file", ""},
      {"a\\b\\c.txt", "", "a\\b\\", "c", ".txt"},
      {"file", "", "", "file", ""},
      {".hidden", "", "", "", ".hidden"},
      {"1:x", "", "", "1:x", ""},
      {"", "", "", "", ""},
  };
  for (const SplitPathCase& c : kCases) {
    // Room for the longest parts with their terminators; the drive needs a letter, a colon and the
    // terminator.
    char drive[3], dir[260], name[256], ext[256];
    _splitpath(c.path, drive, dir, name, ext);
    EXPECT_STREQ(drive, c.drive) << c.path;
    EXPECT_STREQ(dir, c.dir) << c.path;
    EXPECT_STREQ(name, c.name) << c.path;
    EXPECT_STREQ(ext, c.ext) << c.path;
  }
  char name[256];
  // Outputs passed as null are skipped, so a caller can ask for one part alone.
  _splitpath("x/y.z", nullptr, nullptr, name, nullptr);
  EXPECT_STREQ(name, "y");
}

TEST(ProcUtil, SplitPathCutsLongParts) {
  std::string longDir(400, 'd'), longName(400, 'n'), longExt(400, 'e');
  std::string path = longDir + "/" + longName + "." + longExt;
  char drive[3], dir[260], name[256], ext[256];
  _splitpath(path.c_str(), drive, dir, name, ext);
  EXPECT_EQ(std::strlen(dir), 259u);
  EXPECT_EQ(std::strlen(name), 255u);
  // The dot counts towards the 255, so 254 of the 400 letters remain.
  EXPECT_EQ(std::strlen(ext), 255u);
  EXPECT_EQ(ext[0], '.');
}

// The size goes in as the buffer's capacity and comes out as the name's full length, even when the
// text was cut. It must therefore be set again before each call.
TEST(ProcUtil, ShortHostName) {
  char buf[64];
  int32_t size = sizeof buf;
  EXPECT_EQ(ShortHostName("studio.local", buf, &size), 6);
  EXPECT_STREQ(buf, "studio");
  EXPECT_EQ(size, 6);
  // A small buffer gets a cut, terminated name; the size still tells the length.
  char small[4];
  size = sizeof small;
  EXPECT_EQ(ShortHostName("studio.local", small, &size), 6);
  EXPECT_STREQ(small, "stu");
  EXPECT_EQ(size, 6);
  // With no buffer and size 0 the call only measures.
  size = 0;
  EXPECT_EQ(ShortHostName("host", nullptr, &size), 4);
  EXPECT_EQ(size, 4);
  size = sizeof buf;
  EXPECT_EQ(ShortHostName("", buf, &size), 0);
  size = sizeof buf;
  EXPECT_GT(GetComputerName(buf, &size), 0);
  EXPECT_EQ(std::strchr(buf, '.'), nullptr);
}

TEST(ProcUtil, ModulePathCutsAfterTheBundle) {
  const char* exe = "/opt/Quillmere/Quillmere.app/Contents/MacOS/quillmere";
  char buf[128];
  // The cut falls right after ".app", at 28 characters. In the path with ".apprc" the letters are
  // followed by more of the name, so that is no bundle and all 20 characters are kept.
  EXPECT_EQ(ModulePath(exe, true, buf, sizeof buf), 28);
  EXPECT_STREQ(buf, "/opt/Quillmere/Quillmere.app");
  EXPECT_EQ(ModulePath(exe, false, buf, sizeof buf), (int32_t)std::strlen(exe));
  EXPECT_STREQ(buf, exe);
  EXPECT_EQ(ModulePath("/home/u/.apprc/bin/q", true, buf, sizeof buf), 20);
  // Too small: an empty text, even when the bundle path alone would fit.
  char small[20] = "x";
  EXPECT_EQ(ModulePath(exe, false, small, sizeof small), 0);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(ModulePath(exe, true, small, 28), 0);
  // 28 characters and the terminator fill 29 bytes exactly, so this is the smallest size that
  // works for the cut path.
  EXPECT_EQ(ModulePath(exe, true, buf, 29), 28);
}

TEST(ProcUtil, ModuleFileNameIsThisExecutable) {
  char buf[4096];
  int32_t len = GetModuleFileName(reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(-1)), buf,
                                  sizeof buf);
  ASSERT_GT(len, 0);
  EXPECT_EQ(buf[0], '/');
  // Ties the test to the name of its own executable; renaming the build target means changing this
  // text too.
  EXPECT_NE(std::strstr(buf, "platform_keys_test"), nullptr);
}

TEST(ProcUtil, SceneAndFreeHeld) {
  EXPECT_EQ(GetScene(), TheSceneInterface);
  void* slot = std::malloc(16);
  // Takes the address of the slot and frees what it holds but leaves the slot's value alone. The
  // caller must reset it, as below, or a second call would free the same block twice.
  FreeHeld(&slot);
  EXPECT_NE(slot, nullptr);  // the slot is not cleared
  slot = nullptr;
  FreeHeld(&slot);
  FreeHeld(nullptr);
}

}  // namespace
