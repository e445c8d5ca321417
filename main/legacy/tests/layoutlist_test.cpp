// The older layout list: which file it comes from, a damaged file that
// leaves it alone, saving, and the layout manager's edits of its working
// copy.
#include "legacy/layoutlist.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/base/folders.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "testing/testutil.h"

namespace {

// The answer hook's lambda captures nothing, so the box texts it records need static storage.
// SetUp empties the list, which would otherwise carry over from one test to the next.
std::vector<std::string>& Boxes() {
  static std::vector<std::string> boxes;
  return boxes;
}

// Points the global folders at a test folder, empties the shared layout list, and answers each
// dialog with OK while noting its text.
class LayoutListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = TestFolder();
    support = folder + "/support";
    std::system(("mkdir -p '" + support + "'").c_str());
    oldUser = UserFolder;
    oldSupport = SupportFolder;
    // The globals borrow the buffers of the fixture's strings, so those strings must stay
    // unchanged until TearDown puts the old pointers back.
    UserFolder = const_cast<char*>(folder.c_str());
    SupportFolder = const_cast<char*>(support.c_str());
    legacy::LayoutList().clear();
    legacy::CurrentLayoutIndex() = 0;
    Boxes().clear();
    oldAnswer = SetDialogAnswerHook([](int, const char*, const char* text) {
      Boxes().push_back(text ? text : "");
      return IDOK;
    });
  }
  void TearDown() override {
    SetDialogAnswerHook(oldAnswer);
    UserFolder = oldUser;
    SupportFolder = oldSupport;
  }
  static std::string Names() {
    std::string out;
    for (const auto& e : legacy::LayoutList()) out += e.name + ";";
    return out;
  }
  std::string folder, support;
  char *oldUser = nullptr, *oldSupport = nullptr;
  DialogAnswerHook oldAnswer = nullptr;
};

TEST_F(LayoutListTest, TheUsersFileComesFirstAndADamagedOneLeavesTheListAlone) {
  WriteTextFile(support + "/layout14.ini", "1 Factory\n    cam 0 0 1 1\n1 Second\n    top 0 0 1 1\n");
  EXPECT_TRUE(legacy::LoadLayoutList(false));  // no user file: the factory one
  EXPECT_EQ("Factory;Second;", Names());
  // The second layout is made current so that the next load, which brings a list of one, has an
  // index past the end to correct.
  legacy::CurrentLayoutIndex() = 1;
  WriteTextFile(folder + "/layout14.ini", "1 Mine\n    cam 0 0 1 1\n");
  EXPECT_TRUE(legacy::LoadLayoutList(false));
  EXPECT_EQ("Mine;", Names());
  EXPECT_EQ(0, legacy::CurrentLayoutIndex());  // past the end: back to the first
  // The first line has no count, so no layout is read at all. The load then fails without turning
  // to the factory file, although that one is readable.
  WriteTextFile(folder + "/layout14.ini", "garbage\n3 Broken\n");
  EXPECT_FALSE(legacy::LoadLayoutList(false));
  EXPECT_EQ("Mine;", Names());
  // With true the factory file is read even though a user's file exists.
  EXPECT_TRUE(legacy::LoadLayoutList(true));
  EXPECT_EQ("Factory;Second;", Names());
}

TEST_F(LayoutListTest, SavingWritesTheListAndAFailureIsReported) {
  legacy::LayoutList() = ReadLayoutText("1 Saved\n    perspect 0 0 1 1\n");
  ASSERT_TRUE(legacy::SaveLayoutList(nullptr));
  EXPECT_EQ("1 Saved\n    perspect 0 0 1 1\n", ReadTextFile(folder + "/layout14.ini"));
  // The folder does not exist, so the file cannot be written there.
  const std::string missing = folder + "/no/such";
  UserFolder = const_cast<char*>(missing.c_str());
  EXPECT_FALSE(legacy::SaveLayoutList(nullptr));
  // Exactly one box also proves that the successful save before it showed none.
  ASSERT_EQ(1u, Boxes().size());
  EXPECT_EQ(0u, Boxes()[0].find("Could not save the layouts"));
}

legacy::LayoutEditor Editor(const char* text) {
  legacy::LayoutEditor e;
  e.working = ReadLayoutText(text);
  e.selectedPane = 0;
  return e;
}

TEST_F(LayoutListTest, SplittingDeletingAndRetypingPanes) {
  auto e = Editor("1 One\n    cam 0 0 1 1\n");
  e.DeletePane();  // the last pane stays
  ASSERT_EQ(1u, e.Layout()->panes.size());
  // False cuts the pane into left and right halves, true into upper and lower ones.
  e.SplitPane(false);
  ASSERT_EQ(2u, e.Layout()->panes.size());
  EXPECT_EQ(0.5, e.Layout()->panes[0].right);
  EXPECT_EQ(0.5, e.Layout()->panes[1].left);
  EXPECT_EQ(5, e.Layout()->panes[1].kind);  // a second camera may not be: "Front"
  e.selectedPane = 1;
  EXPECT_TRUE(e.SetPaneKind(1));
  e.SplitPane(true);
  EXPECT_EQ(1, e.Layout()->panes[2].kind);  // "Top" repeats
  EXPECT_FALSE(e.SetPaneKind(0));           // the camera is taken
  EXPECT_EQ(1, e.Layout()->panes[1].kind);
  // A right click puts back what was read, after the splits too.
  e.RestoreSaved();
  // The first pane's right edge was halved to 0.5 and returns to the 1 it was read with.
  EXPECT_EQ(1.0, e.Layout()->panes[0].right);
  e.selectedPane = 2;
  e.DeletePane();
  // The last of three panes was selected and deleted, so the selection moves back onto one that
  // still exists.
  EXPECT_EQ(1, e.selectedPane);
  e.working.resize(1);
  e.DeleteLayout();
  // The only remaining layout cannot be deleted.
  EXPECT_EQ(1u, e.working.size());
}

TEST_F(LayoutListTest, AGutterDragIsRefusedBelowATenthButThePaneMayGrowAgain) {
  auto e = Editor("2 Two\n    cam 0 0 0.5 1\n    top 0.5 0 1 1\n");
  // On a canvas 200 wide the gutter lies at x = 100. A point one pixel off still finds it; one at
  // 150 finds none.
  EXPECT_EQ(1, e.Gutters(200, 100, 101, 50));
  EXPECT_EQ(0, e.Gutters(200, 100, 150, 50));
  // The drag starts from this point, so it is set on the gutter's position before moving.
  e.last = {100, 50};
  EXPECT_TRUE(e.DragTo(200, 100, {160, 50}, false, false));
  // 160 of 200 pixels is 0.8, and both panes that share the gutter move together. The right one
  // keeps 40 pixels, above the limit of 20.
  EXPECT_DOUBLE_EQ(0.8, e.Layout()->panes[0].right);
  EXPECT_DOUBLE_EQ(0.8, e.Layout()->panes[1].left);
  EXPECT_FALSE(e.DragTo(200, 100, {190, 50}, false, false));  // 10 pixels: under a tenth of 200
  EXPECT_DOUBLE_EQ(0.8, e.Layout()->panes[0].right);
  e.last = {160, 50};
  // 15 pixels remain, under a tenth but above 8.
  EXPECT_TRUE(e.DragTo(200, 100, {185, 50}, false, true));  // Control: down to 8 pixels
  e.last = {185, 50};
  // The narrow pane grows from 15 to 80 pixels, so its being under the limit beforehand does not
  // block the drag.
  EXPECT_TRUE(e.DragTo(200, 100, {120, 50}, false, false));  // growing back
  EXPECT_DOUBLE_EQ(0.6, e.Layout()->panes[0].right);
}

}  // namespace
