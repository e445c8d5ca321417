// The key map editor's assignments, save and listing.
#include "ui/keyedit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ui/keymgr.h"
#include "ui/tests/keymaptest.h"

namespace {

// Runs key assignments, saves and the printed listing against a key manager that starts from the
// factory map, and reads message boxes back as text. SetUp builds km from a key file in the test's
// temporary folder and then empties the box list, so a test counts only the boxes it raises
// itself. gBoxes is the one vector that the base class's dialog hook fills, so it has to be
// cleared between uses.
std::vector<std::string>& gBoxes = RecordedBoxes();

class KeyEdit : public KeyMapTest {
 protected:
  KeyEdit() : KeyMapTest("keyedit") {}
  void SetUp() override {
    // The base comes first: it makes the folder that the path needs and installs the hook that
    // catches boxes raised while km is built.
    KeyMapTest::SetUp();
    path = folder + "/keybd14.ini";
    km.BuildKeyContexts(path.c_str(), {}, {}, {});
    gBoxes.clear();
  }
  std::string Listing() {
    FILE* f = std::tmpfile();
    WriteKeyListing(km, f, nullptr);
    // After the writes the file position is the listing's length, so it sizes the buffer before
    // the rewind; the resize below keeps just the bytes read back.
    std::string s(static_cast<size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    s.resize(std::fread(&s[0], 1, s.size(), f));
    std::fclose(f);
    return s;
  }
  static int Count(const std::string& s, const std::string& part) {
    int n = 0;
    // Moving on by one character also counts overlapping matches: "aa" is found twice in "aaa".
    for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
    return n;
  }
  KeyMgr km;
  std::string path;
};

TEST_F(KeyEdit, TheEnterKeyCannotBeAssignedOtherKeysAreAndNoneClears) {
  const int before = km.bindings.Count();
  EXPECT_FALSE(AssignKey(&km, 13 | kKeyShift, -1, "Save", nullptr));
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], "The ENTER key cannot be assigned");
  EXPECT_EQ(km.bindings.Count(), before);

  EXPECT_TRUE(AssignKey(&km, 'K' | kKeyShift | kKeyCommand, -1, "Save", nullptr));
  ASSERT_NE(km.FindKeyBinding('K' | kKeyShift | kKeyCommand, -1), nullptr);
  EXPECT_STREQ(km.FindKeyBinding('K' | kKeyShift | kKeyCommand, -1), "Save");
  for (const char* clear : {"NONE", "none", ""}) {
    // Each pass binds the key anew, so every spelling has a binding to clear.
    AssignKey(&km, 'K' | kKeyShift | kKeyCommand, -1, "Save", nullptr);
    EXPECT_TRUE(AssignKey(&km, 'K' | kKeyShift | kKeyCommand, -1, clear, nullptr));
    EXPECT_EQ(km.FindKeyBinding('K' | kKeyShift | kKeyCommand, -1), nullptr) << clear;
  }
  // Clearing in another context leaves the binding.
  AssignKey(&km, 'K' | kKeyShift | kKeyCommand, -1, "Save", nullptr);
  AssignKey(&km, 'K' | kKeyShift | kKeyCommand, -2, "NONE", nullptr);
  EXPECT_NE(km.FindKeyBinding('K' | kKeyShift | kKeyCommand, -1), nullptr);
}

TEST_F(KeyEdit, AFailedSaveIsReported) {
  EXPECT_TRUE(SaveKeyMap(km, path.c_str(), nullptr));
  EXPECT_TRUE(gBoxes.empty());
  const std::string bad = folder + "/no such folder/keybd14.ini";
  EXPECT_FALSE(SaveKeyMap(km, bad.c_str(), nullptr));
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_NE(gBoxes[0].find("Could not save the keyboard map"), std::string::npos);
}

TEST_F(KeyEdit, FactoryMapSavedBeforeIsTheFileAfterAResetWithoutSave) {
  ASSERT_TRUE(SaveKeyMap(km, path.c_str(), nullptr));
  AssignKey(&km, 'K' | kKeyShift | kKeyCommand, -1, "Save", nullptr);
  ASSERT_TRUE(SaveKeyMap(km, path.c_str(), nullptr));
  const std::string saved = ReadTextFile(path);
  // The reset changes the map in memory alone: the file keeps the saved binding while km has lost
  // it.
  km.ResetKeyMapToFactory();
  EXPECT_EQ(ReadTextFile(path), saved);
  EXPECT_EQ(km.FindKeyBinding('K' | kKeyShift | kKeyCommand, -1), nullptr);
}

TEST_F(KeyEdit, TheListingOfAnUnchangedMapHasNoChanges) {
  const std::string s = Listing();
  EXPECT_EQ(s.rfind("Quillmere Keyboard Map - By Action.\n\n", 0), 0u);
  // Three form feeds, each on a line of its own, part the listing into four sections.
  EXPECT_EQ(Count(s, "\n\f\n"), 3);
  EXPECT_NE(s.find("\nKeys mappings removed from factory settings:\nNone.\n"
                   "Keys mappings added to factory settings:\nNone.\n"),
            std::string::npos);
  EXPECT_NE(s.find("\n\f\nAvailable commands:\n"), std::string::npos);
  EXPECT_TRUE(gBoxes.empty());
}

TEST_F(KeyEdit, TheListingShowsAChangedKeyAsRemovedAndAdded) {
  Str del;
  km.KeyText(0x2E, &del);
  AssignKey(&km, 0x2E, -1, "Save", nullptr);
  const std::string s = Listing();
  const size_t removed = s.find("Keys mappings removed from factory settings:\n");
  const size_t added = s.find("Keys mappings added to factory settings:\n");
  const size_t commands = s.find("Available commands:");
  ASSERT_LT(removed, added);
  ASSERT_LT(added, commands);
  const std::string line = [&](const char* action) {
    std::string l = action;
    // The action's column is 36 wide, filled with dots: "Delete" takes 6 letters and 30 dots. The
    // context "Main" follows with 16 dots, then a blank and the key's text.
    l.resize(36, '.');
    return l + std::string("Main").append(16, '.') + " " + del.Text() + "\n";
  }("Delete");
  // The search stays between the two headings, so a line listed under the wrong one does not pass.
  EXPECT_NE(s.substr(removed, added - removed).find(line), std::string::npos) << s.substr(removed, 400);
  std::string savedLine = "Save";
  savedLine.resize(36, '.');
  savedLine += std::string("Main").append(16, '.') + " " + del.Text() + "\n";
  EXPECT_NE(s.substr(added, commands - added).find(savedLine), std::string::npos);
}

}  // namespace
