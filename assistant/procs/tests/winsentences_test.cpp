// The shipped rules' sentences that reach the main program's windows,
// menus, panels and rooms, typed as a user types them, against the
// synthetic main program.
#include "assistant/procs/tests/sentences.h"

namespace {

using Lines = std::vector<std::string>;

TEST_F(Sentences, TheMainProgramIsThere) {
  EXPECT_EQ(Type("is quillmere open"), Lines{"yes"});
  EXPECT_EQ(Type("is quillmere not open"), Lines{"no"});
}

TEST_F(Sentences, AFieldBesideItsLabelIsFoundSetAndRead) {
  Type("set the field beside `Frame Rate:` so that its text becomes `30`");
  {
    std::lock_guard<std::mutex> hold(guard);
    EXPECT_EQ(tree.windows[kNear].title, "30");
  }
  EXPECT_EQ(Type("what is the text of the field beside `Frame Rate:`"), Lines{"30"});
}

// The words of an action whose reply nobody reads went out only with some
// later command: the event ends their line.
TEST_F(Sentences, AnActionRunsAtTheEndOfItsEvent) {
  tree.windows[kFar] = {"", "Chekr", 1002, 130, 12, 180, 28, kDialog};
  tree.Add({"Auto", "Static", 0, 90, 10, 125, 30, kDialog});
  Type("set the field in the popup beside `Auto` so that its state becomes checked");
  Type("hide the popup");
  std::lock_guard<std::mutex> hold(guard);
  EXPECT_EQ(tree.windows[kFar].state, 1);
  EXPECT_EQ(tree.done, (Lines{"CLICKBUTTON1 " + std::to_string(kFar), "HIDEWINDOW1 " + std::to_string(kDialog)}));
}

TEST_F(Sentences, ButtonsMenusAndRooms) {
  tree.menu = {{"&Open...\tCtrl+O", 40010}};
  Type("click on the popup's `OK`");
  Type("choose `open...`");
  Type("switch to panel 4");
  EXPECT_EQ(Done(), (Lines{"CLICKBUTTON1 " + std::to_string(kDialogOk), "PCLICKMENUID1 40010", "SETCURPANEL1 4"}));
  EXPECT_EQ(Type("what room is this"), Lines{"no definition for the room"});
}

// The room of a panel in no room: the main program refuses it, and the
// chat says so in words.
TEST_F(Sentences, TheRoomOfAPanelInNoRoomIsSaidNotToBeThere) {
  {
    std::lock_guard<std::mutex> hold(guard);
    tree.refused = {"SETROOMBYPAN1 6"};
  }
  EXPECT_EQ(Type("switch to the room of panel 6"),
            Lines{"That panel is in no room, so the room was not changed."});
  EXPECT_EQ(Type("switch to the room of panel 3"), Lines{"ok."});
  EXPECT_EQ(Done(), Lines{"SETROOMBYPAN1 3"});
}

// Answers that name what is true of this program: a second launch points
// to the menu the program quits from, a panel number past the program's
// panels is no panel (nothing is sent), and a "say" sentence leaves no
// result for the next sentence to take up.
TEST_F(Sentences, AnswersNameWhatIsThere) {
  const Typed kCases[] = {
      {"launch quillmere", {"quillmere is open: Quit Quillmere in its Quillmere menu closes it, if desired."}},
      {"switch to the room of panel 987", {"There is no panel of that number."}},
      {"switch to the room of panel 16", {"There is no panel of that number."}},
      {"say 3 times 4 plus 5", {"17"}},
      {"what is the last result times 2", {"no result available for that command"}},
  };
  ExpectSaid(kCases);
  EXPECT_EQ(Done(), Lines{}) << "a panel past the program's is not asked for";
}

// "edit preferences" opens the program's preferences, as their menu item
// does; it names no procedure of the user's to edit.
TEST_F(Sentences, EditPreferencesOpensThePreferences) {
  tree.menu = {{"Edit &Preferences", 40126}};
  for (const char* typed : {"edit preferences", "edit the preferences"}) {
    Done();
    EXPECT_EQ(Type(typed), Lines{"ok."}) << typed;
    EXPECT_EQ(Done(), Lines{"PCLICKMENUID1 40126"}) << typed;
  }
}

}  // namespace
