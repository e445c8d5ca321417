// The session's window operations against a synthetic window tree.
#include <gtest/gtest.h>

#include "assistant/link/tests/windowtree.h"

namespace {

using Windows = WindowTree;

TEST_F(Windows, TheNearestControlRightOfALabelInItsRow) {
  EXPECT_EQ(w.face->WindowRightOf(Atom(kLabel)), Atom(kNear))
      << "not the farther one, nor one whose middle lies on the label's edge, nor the label";
  EXPECT_EQ(StackDepth(), 0u);
  EXPECT_EQ(w.face->WindowRightOf(Atom(kFar)), nullptr) << "nothing right of the last";
  EXPECT_EQ(w.face->WindowRightOf(nullptr), nullptr);
}

TEST_F(Windows, AWindowThatVanishedHasNothingBesideIt) {
  RCLAtom* label = Atom(kLabel);
  tree.windows[kLabel].alive = false;
  EXPECT_EQ(w.face->WindowRightOf(label), nullptr);
  EXPECT_EQ(StackDepth(), 0u) << "its null handle is not left behind";
}

TEST_F(Windows, CaptionsAreLookedUpInTheModalDialogFirst) {
  EXPECT_EQ(w.face->FindWindowByName("ok"), Atom(kDialogOk));
  EXPECT_EQ(w.face->FindWindowByName("FRAME RATE:"), Atom(kLabel)) << "no ampersand, cut at the tab";
  EXPECT_EQ(w.face->FindWindowByID(1), Atom(kDialogOk));
  tree.popup = -1;
  EXPECT_EQ(w.face->FindWindowByName("OK"), Atom(kMainOk));
  EXPECT_EQ(w.face->FindWindowByName("Frame Rate:"), nullptr) << "without the dialog only the main window";
  EXPECT_EQ(StackDepth(), 0u);
}

TEST_F(Windows, AnUnmatchedChildIsTheNullWindowAnUnmatchedTopLookupNone) {
  EXPECT_EQ(w.face->ChildByName(Atom(kDialog), "Cancel"), Stock(kStockNullWindow));
  EXPECT_EQ(w.face->FindWindowByName("Cancel"), nullptr);
  EXPECT_EQ(w.face->ChildByID(Atom(kDialog), 1002), Atom(kFar));
  EXPECT_EQ(w.face->ChildByID(Atom(kDialog), 4), Stock(kStockNullWindow));
  // Another kind of atom is pushed as the null window.
  EXPECT_EQ(w.face->ChildByName(w.NewWord("dialog"), "OK"), Stock(kStockNullWindow));
  EXPECT_EQ(StackDepth(), 0u);
}

// A link lost in the walk answered every question with 0: sibling after
// sibling for ever. The walk ends with the link.
TEST_F(Windows, ALinkLostInTheWalkEndsIt) {
  onLine = [this](const std::string& line) {
    if (line.find("NEXTWINDOW1") != std::string::npos) main.Hang();
  };
  w.face->WindowRightOf(Atom(kLabel));
  EXPECT_FALSE(w.face->IsConnected());
}

}  // namespace
