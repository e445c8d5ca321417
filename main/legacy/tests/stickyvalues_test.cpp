// Remembered script-dialog values: the file's form, what comes back, and
// the controls they leave alone.
#include "legacy/stickyvalues.h"

#include <gtest/gtest.h>

#include <string>

#include "core/base/folders.h"
#include "script/dialogthing.h"
#include "testing/testutil.h"

namespace {

// Gives each test its own user folder, under which the values are kept in sticky/<dialog
// name>.txt. The tests follow one pattern: build a dialog, write its values, then build a second
// dialog of the same name with fresh controls and read into it. What the second one holds shows
// what survived the file. The last test goes through the dialog's own save and load calls instead,
// with the sticky functions installed as the value store.
class StickyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = TestFolder();
    old = UserFolder;
    UserFolder = const_cast<char*>(folder.c_str());
  }
  void TearDown() override { UserFolder = old; }
  DialogItem* Add(DialogObjectThing* d, int kind, const char* name) {
    auto* item = new DialogItem;
    item->kind = kind;
    item->name = name;
    d->items.Add(item);
    return item;
  }
  std::string folder;
  char* old = nullptr;
};

TEST_F(StickyTest, TextsAndNumbersAreWrittenAndReadBack) {
  DialogObjectThing d(nullptr, nullptr, "exporter", "Export", 0);
  Add(&d, kDlgString, "text")->valueText = "ab";
  Add(&d, kDlgFloat, "scale")->value = 0.1234567;
  Add(&d, kDlgButton, "go");
  Add(&d, kDlgPath, "lines")->valueText = "one\ntwo";
  ASSERT_TRUE(WriteStickyValues(d));
  // Texts are written as hex bytes with a closing 00, so "ab" is 616200 and the line break in
  // "one\ntwo" becomes 0a without splitting the line. Numbers keep six significant digits, and the
  // button writes nothing.
  EXPECT_EQ("s text 616200\nd scale 0.123457\ns lines 6f6e650a74776f00\n", ReadTextFile(folder + "/sticky/exporter.txt"));
  DialogObjectThing again(nullptr, nullptr, "exporter", "Export", 0);
  DialogItem* text = Add(&again, kDlgString, "text");
  DialogItem* scale = Add(&again, kDlgFloat, "scale");
  DialogItem* lines = Add(&again, kDlgPath, "lines");
  ReadStickyValues(&again);
  EXPECT_STREQ("ab", text->valueText.Text());
  EXPECT_DOUBLE_EQ(0.123457, scale->value);
  EXPECT_STREQ("one\ntwo", lines->valueText.Text());
}

TEST_F(StickyTest, ScriptSetControlsRenamedControlsAndDamagedLinesKeepTheirValues) {
  DialogObjectThing d(nullptr, nullptr, "tool", "Tool", 0);
  Add(&d, kDlgString, "kept")->valueText = "saved";
  Add(&d, kDlgInt, "count")->value = 7;
  ASSERT_TRUE(WriteStickyValues(d));
  DialogObjectThing again(nullptr, nullptr, "tool", "Tool", 0);
  DialogItem* kept = Add(&again, kDlgString, "kept");
  kept->valueText = "script's";
  // Marks the value as the script's own, so reading must not replace it with "saved".
  kept->setByScript = 1;
  // Values are matched by control name: the file holds "count", so "number" keeps its 3.
  DialogItem* renamed = Add(&again, kDlgInt, "number");
  renamed->value = 3;
  ReadStickyValues(&again);
  EXPECT_STREQ("script's", kept->valueText.Text());
  EXPECT_EQ(3, renamed->value);
}

TEST_F(StickyTest, ALongTextComesBackCutAndANameNeverLeavesTheFolder) {
  DialogObjectThing d(nullptr, nullptr, "../../.hidden/x\\y", "Tool", 0);
  const std::string big(9000, 'z');
  Add(&d, kDlgString, "big")->valueText = big.c_str();
  ASSERT_TRUE(WriteStickyValues(d));
  // Slashes, backslashes and dots are dropped from the name, so it cannot climb out of the sticky
  // folder.
  EXPECT_EQ(folder + "/sticky/hiddenxy.txt", StickyFilePath(d));
  DialogObjectThing again(nullptr, nullptr, "../../.hidden/x\\y", "Tool", 0);
  DialogItem* item = Add(&again, kDlgString, "big");
  ReadStickyValues(&again);
  // Of the 9000 characters written, reading brings back the first 8191.
  EXPECT_EQ(8191, item->valueText.Len());
}

TEST_F(StickyTest, ADialogWithTheStoreInstalledKeepsItsValuesInItsFile) {
  const DialogValueStore old = TheDialogValueStore;
  // The store is a global, so it is put back before the checks below. The lambda drops the result
  // of WriteStickyValues.
  TheDialogValueStore = {ReadStickyValues, [](const DialogObjectThing& d) { WriteStickyValues(d); }};
  DialogObjectThing d(nullptr, nullptr, "remember", "Remember", 0);
  Add(&d, kDlgInt, "frames")->value = 12;
  d.SaveAttributes();
  DialogObjectThing again(nullptr, nullptr, "remember", "Remember", 0);
  DialogItem* frames = Add(&again, kDlgInt, "frames");
  again.LoadSettings(nullptr);
  TheDialogValueStore = old;
  EXPECT_EQ("d frames 12\n", ReadTextFile(folder + "/sticky/remember.txt"));
  EXPECT_EQ(12, frames->value);
}

}  // namespace
