// The preset manager window, driven with real messages to its dialog and
// view while its modal loop runs.
#include "prefs/dialogs/wfpmgr.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/base/fileutil.h"
#include "platform/commdlg.h"
#include "platform/controls.h"
#include "platform/gdi.h"
#include "platform/menu.h"
#include "platform/menu_pvt.h"
#include "platform/tests/accessvalue.h"
#include "platform/tests/xinput.h"
#include "platform/window.h"
#include "prefs/tests/mgrtest.h"
#include "platform/geometry.h"
#include "prefs/wfpreset.h"
#include "scene/qili.h"
#include "scene/dialogs/namedlg.h"
#include "ui/mousefilter.h"
#include "ui/tests/icontest.h"
#include "ui/tests/mousetrail.h"

namespace {

// Height of one row in pixels. The tests aim by arithmetic on it: the middle of row 3 is 3 * kRow
// + kRow / 2 = 56, so a change of the view's row height has to be made here too.
constexpr int kRow = 16;

// Drives the manager from inside its modal loop. Open installs a driver that is called with each
// dialog as it opens; Run builds on Open, roots the left pane at the user source and ends the
// dialog itself. The static helpers turn presets into view coordinates and mouse gestures into the
// messages a window would get.
class PresetManager : public MgrTest {
 protected:
  void SetUp() override {
    MgrTest::SetUp();
    // User/A (a1, a2), User/B.
    a = AddPreset(User(), "A");
    a1 = AddPreset(a, "a1");
    a2 = AddPreset(a, "a2");
    b = AddPreset(User(), "B");
    // Counted after the presets above were added, so a test can compare against it to see whether
    // the manager itself left undo steps behind.
    baseUndo = TheWFPStore->undoable.Count();
  }
  // Runs the manager with its left pane rooted at the user source; `drive`
  // acts on it and ends the dialog.
  void Run(const std::function<void(WFPMgr*, HWND dlg, HWND view)>& drive) {
    // Runs drive inside Open's callback. A failed ASSERT in drive returns from drive alone, so the
    // command below still ends the modal loop and the test does not hang.
    Open([&](HWND dlg) {
      WFPMgr* m = TheWFPMgr;
      ASSERT_NE(m, nullptr);
      // Set directly, not by navigating, so the pane's history gets no entry from it. A test of
      // the root that the manager chose or remembered must therefore use Open.
      m->leftRoot = User()->uid;
      // Reset before drive runs, so that drive may set IDCANCEL for its own run without the choice
      // carrying over to the next one.
      endWith = IDOK;
      drive(m, dlg, m->view);
      SendMessage(dlg, WM_COMMAND, endWith, 0);
    });
  }
  // Opens the manager, hands its dialog to `atManager` (which ends it) and
  // the other dialogs to `nested`; fails unless the manager opened once.
  void Open(const std::function<void(HWND dlg)>& atManager) {
    int opened = 0;
    // The driver sees the manager and the dialogs opened from it alike, and tells them apart by
    // id. It holds references to this call's locals, which is why it is cleared as soon as the
    // manager has closed.
    MgrDriver() = [&](HWND dlg, int id) {
      if (id != kPresetManagerDialog) {
        if (nested) nested(dlg, id);
        return;
      }
      ++opened;
      atManager(dlg);
    };
    OpenPresetManager(nullptr, MainWindow);
    MgrDriver() = nullptr;
    // A manager that never opened would run none of the checks in atManager and the test would
    // pass empty; the count turns that into a failure.
    EXPECT_EQ(opened, 1) << "the preset manager did not open";
  }
  // The user source's rows (A, its children when exposed, B, then the
  // presets the store made) start at the top of the view.
  static LPARAM At(int x, int y) { return MAKELPARAM(x, y); }
  // The tip that a mouse resting at a point of the view shows: the move,
  // the cursor there, and the tip timer.
  static std::string TipAt(WFPMgr* m, HWND view, int x, int y) {
    // The window class is registered once for the process, however many tests ask for tips.
    static bool registered = false;
    if (!registered) RegisterToolTipClass();
    registered = true;
    // Static because TheTipCursor takes a plain function: the lambda below can capture nothing and
    // reaches the point only through static storage. It is set anew at each call, in screen
    // coordinates.
    static POINT cursor;
    cursor = POINT{x, y};
    ClientToScreen(view, &cursor);
    TheTipCursor = [](POINT* pt) -> BOOL {
      *pt = cursor;
      return TRUE;
    };
    SendMessage(view, WM_MOUSEMOVE, 0, At(x, y));
    // The timer message is sent by hand, so the tip is decided at once instead of after a wait.
    // State 2 together with a tip window counts as a shown tip; anything else reads as "(none)".
    SendMessage(view, WM_TIMER, kTipTimer, 0);
    return m->state == 2 && m->tipWindow ? std::string(m->text.Text()) : std::string("(none)");
  }
  // Press and release at one point. The modifier keys go with both messages, while MK_LBUTTON is
  // left out of the release, when the button is already up.
  static void Click(HWND view, int x, int y, WPARAM keys = 0) {
    SendMessage(view, WM_LBUTTONDOWN, MK_LBUTTON | keys, At(x, y));
    SendMessage(view, WM_LBUTTONUP, keys, At(x, y));
  }
  // The press carries no modifier, because a Ctrl press would change the selection instead of
  // picking up the row; the keys count from the first move on. The pointer arrives in two moves,
  // first one pixel below the target and then on it, so the last move and the release share the
  // same point.
  static void Drag(HWND view, POINT from, POINT to, WPARAM keys) {
    SendMessage(view, WM_LBUTTONDOWN, MK_LBUTTON, At(from.x, from.y));
    SendMessage(view, WM_MOUSEMOVE, MK_LBUTTON | keys, At(to.x, to.y + 1));
    SendMessage(view, WM_MOUSEMOVE, MK_LBUTTON | keys, At(to.x, to.y));
    SendMessage(view, WM_LBUTTONUP, keys, At(to.x, to.y));
  }
  // Joins the names of the direct children with commas and no trailing one; a preset without
  // children gives "".
  static std::string Names(WFPreset* p) {
    std::string s;
    for (int i = 0; i < p->ChildCount(); ++i)
      s += std::string(i ? "," : "") + p->Child(i)->name.Text();
    return s;
  }
  // Rebuilds the left pane's rows and gives the middle of the preset's first row: row 2 is at 2 *
  // 16 + 8 = 40. The value ignores the scroll position and goes stale when a preset above is
  // exposed, added or deleted, so ask again after such a change. It also leaves m->rows holding
  // the left pane's rows.
  static int RowY(WFPMgr* m, WFPreset* p) {
    m->BuildRows(1);
    for (int i = 0; i < m->rows.Count(); ++i)
      if (m->FindPreset(m->rows[i]) == p) return i * kRow + kRow / 2;
    ADD_FAILURE() << "no row for " << p->name.Text();
    // A point above the view, so that a click which follows the failure hits no row.
    return -100;
  }
  WFPreset *a = nullptr, *a1 = nullptr, *a2 = nullptr, *b = nullptr;
  int baseUndo = 0;
  int endWith = IDOK;                     // how Run ends the dialog
  std::function<void(HWND, int)> nested;  // the dialogs Run's manager opens
};

// Cancel goes first because it must leave the tree as it was; the second pass then makes the same
// edits on the same tree and keeps them with OK.
TEST_F(PresetManager, CancelTakesBackEveryChangeAndOkKeepsThem) {
  for (int ok = 0; ok < 2; ++ok) {
    // The rename command opens the name dialog, and the driver passes it here while the manager is
    // still inside that command. It is answered at once, so the edits after the command find B
    // already renamed.
    nested = [&](HWND dlg, int id) {
      if (id != kNameDialog) return;
      SetDlgItemText(dlg, kNameEdit, "Renamed");
      SendMessage(dlg, WM_COMMAND, IDOK, 0);
    };
    Open([&](HWND dlg) {
      WFPMgr* m = TheWFPMgr;
      m->leftRoot = User()->uid;
      HWND view = m->view;
      Click(view, 30, RowY(m, b));                   // select B
      SendMessage(view, WM_COMMAND, kCmdRename, 0);  // rename it
      // x 3 falls into the disclosure box, which fills the first 16 pixels of a top-level row; x
      // 30 falls on the name and selects. A2 has a row to click only after this exposure.
      Click(view, 3, RowY(m, a));                    // expose A
      Click(view, 30, RowY(m, a2));
      SendMessage(view, WM_KEYDOWN, VK_DELETE, 0);  // delete a2
      EXPECT_EQ(Names(a), "a1");
      Click(view, 30, RowY(m, a));                   // select A
      SendMessage(view, WM_COMMAND, kCmdLocked, 0);  // lock it
      SendMessage(dlg, WM_COMMAND, ok ? IDOK : IDCANCEL, 0);
    });
    if (ok) {
      EXPECT_STREQ(b->name.Text(), "Renamed");
      EXPECT_EQ(a->locked, 1);
      EXPECT_EQ(Names(a), "a1");
      EXPECT_GT(TheWFPStore->undoable.Count(), baseUndo);
    } else {
      EXPECT_STREQ(b->name.Text(), "B");
      EXPECT_EQ(a->locked, 0);
      EXPECT_EQ(Names(a), "a1,a2");
      // Cancel must also take the session's steps off the undo list, not merely reverse their
      // effects.
      EXPECT_EQ(TheWFPStore->undoable.Count(), baseUndo);
    }
    // However the dialog ended, the store must hold no open transaction and the global manager
    // pointer must be cleared, or the next opening would start from leftover state.
    EXPECT_EQ(TheWFPStore->holding, 0);
    EXPECT_EQ(TheWFPMgr, nullptr);
  }
}

// Shift means opposite things by target: onto another parent a plain drag copies and Shift moves,
// while within the same parent a plain drag reorders and Shift copies. Each case is cancelled, so
// the next one starts from the same tree.
TEST_F(PresetManager, DropKindsFollowTheKeys) {
  // a1 dragged onto row B (another parent), or between a1 and a2 (its own).
  static const struct {
    WPARAM keys;
    bool ownParent;
    const char* inA;
    const char* inB;
    bool link;
  } kCases[] = {
      {0, false, "a1,a2", "a1", false},          // copy
      {MK_CONTROL, false, "a1,a2", "a1", true},  // link
      {MK_SHIFT, false, "a2", "a1", false},      // move
      {0, true, "a2,a1", "", false},             // reorder within the parent
      {MK_SHIFT, true, "a1,a2,a1", "", false},   // copy within the parent
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "keys " << c.keys << (c.ownParent ? " own parent" : ""));
    Run([&](WFPMgr* m, HWND dlg, HWND view) {
      // A1 and a2 need rows of their own before their positions can be asked for.
      m->SetExposed(a, true);
      POINT from{30, RowY(m, a1)};
      // Below a2: the boundary after the last child of A.
      POINT to = c.ownParent ? POINT{30, RowY(m, a2) + kRow / 2 - 1} : POINT{30, RowY(m, b)};
      // For the own-parent cases the target is the last pixel of a2's row: if a2 is row 3, its
      // middle is 56 and the target 63, the nearest point to the boundary below it that still lies
      // in that row.
      Drag(view, from, to, c.keys);
      EXPECT_EQ(Names(a), c.inA);
      EXPECT_EQ(Names(b), c.inB);
      // The name checks above do not stop the test, so the child count guards the access to child
      // 0 when a drop has failed.
      if (!c.ownParent && b->ChildCount()) {
        EXPECT_EQ(b->Child(0)->IsLink(), c.link);
      }
      endWith = IDCANCEL;
    });
    // Confirms that Cancel undid the drop, which the next case relies on.
    EXPECT_EQ(Names(a), "a1,a2");
    EXPECT_EQ(Names(b), "");
  }
}

TEST_F(PresetManager, DropsRefusedIntoItselfAndOntoTheStoreRoot) {
  Run([&](WFPMgr* m, HWND, HWND view) {
    // A onto its own child: refused, nothing changes.
    m->SetExposed(a, true);
    Drag(view, POINT{30, RowY(m, a)}, POINT{30, RowY(m, a1)}, 0);
    EXPECT_EQ(Names(a), "a1,a2");
    // The top of the store: above the first source is the store root. The
    // store keeps its root locked; the drop must be refused without that too.
    TheWFPStore->root.locked = 0;
    // Root 0 shows the sources themselves as rows, and with no exposure left each takes one row.
    // That puts the user source at index 2, its middle at y = 40.
    m->leftRoot = 0;
    m->exposure.Clear();
    const int sources = TheWFPStore->NSource();
    SendMessage(view, WM_LBUTTONDOWN, MK_LBUTTON, At(30, 2 * kRow + 8));  // User
    // The release is not sent through Drag, because dropIndex has to be read while the drag is
    // still running. The end point y = 1 is the upper edge of row 0, where a line above the first
    // source would be drawn.
    SendMessage(view, WM_MOUSEMOVE, MK_LBUTTON, At(30, 9));
    SendMessage(view, WM_MOUSEMOVE, MK_LBUTTON, At(30, 1));
    EXPECT_EQ(m->dropIndex, -1) << "no insertion line among the sources";
    SendMessage(view, WM_LBUTTONUP, 0, At(30, 1));
    EXPECT_EQ(TheWFPStore->NSource(), sources);
    // Put back because the root belongs to the store, not to this manager.
    TheWFPStore->root.locked = 1;
  });
}

// The target under B has the same name as the dragged preset. Such a drop replaces the contents:
// the child "old" goes, and a1, a2 and the value "v" arrive, without a second "A" appearing inside
// the target.
TEST_F(PresetManager, DropOntoSameNameAndTypeReplacesItsContents) {
  WFPreset* other = AddPreset(b, "A");
  AddPreset(other, "old");
  // Changes to the store are made between Begin and Accept; the text given to Accept becomes the
  // label of the undo step.
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  a->AppendValue(WFValue::NewDbl("v", 3));
  TheWFPStore->Accept("value");
  Run([&](WFPMgr* m, HWND, HWND view) {
    m->SetExposed(b, true);
    // Right of the disclosure boxes of both rows.
    Drag(view, POINT{80, RowY(m, a)}, POINT{80, RowY(m, other)}, 0);
    EXPECT_EQ(Names(other), "a1,a2");
    ASSERT_EQ(other->ValueCount(), 1);
    EXPECT_STREQ(other->Value(0)->name, "v");
  });
}

// The rows' tips are read by resting the mouse in the view, the buttons' tips by sending the
// dialog the request a tooltip sends. Both are checked as whole strings, so the order of the parts
// and the "\r" between them count.
TEST_F(PresetManager, TooltipsOfRowsAndOfTheUndoButton) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  a->SetDescription("first");
  WFPreset* link = WFPreset::NewLinkTo(b);
  link->SetName("L");
  User()->InsertChild(link, -1);
  TheWFPStore->Accept("Make things");
  Run([&](WFPMgr* m, HWND dlg, HWND view) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    // The preset renamed is a1 while the label says "Rename B": the Undo tip checked below must
    // come from the label given to Accept, not from the change itself.
    a1->SetName("a1x");
    TheWFPStore->Accept("Rename B");
    auto tipAt = [&](int y) { return TipAt(m, view, 30, y); };
    EXPECT_EQ(tipAt(RowY(m, a)),
              "Full preset name: /User/A\rType: Folder\rSource: User\rDescription: first");
    EXPECT_EQ(tipAt(RowY(m, link)),
              "Full preset name: /User/L\rType: Folder\rSource: User\rLink to: /User/B");
    EXPECT_EQ(tipAt(kRow * 60), "(none)");

    // The buttons' tips are asked of the dialog, as their tooltips ask.
    auto ask = [&](int id, std::string* text, std::string* extra) {
      // Mimics a tooltip's request: both text pointers start at the asker's own buffers. The
      // dialog answers by pointing them at heap strings, which the asker then owns, hence the two
      // frees after the texts have been copied.
      NMTTDISPINFO req{};
      char extraBuffer[80] = {};
      HWND button = GetDlgItem(dlg, id);
      req.hdr = NMHDR{button, reinterpret_cast<uintptr_t>(button), kTipGetDispInfo};
      req.lpszText = req.szText;
      req.lParam = reinterpret_cast<LPARAM>(extraBuffer);
      SendMessage(dlg, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&req));
      // If the pointer still led to szText, nothing would have been allocated and the free below
      // would be given an address inside a local variable. The ASSERT leaves the lambda before
      // that.
      ASSERT_NE(req.lpszText, req.szText) << "answered with heap strings";
      ASSERT_NE(req.lpszText, nullptr);
      *text = req.lpszText;
      *extra = reinterpret_cast<char*>(req.lParam);
      free(req.lpszText);
      free(reinterpret_cast<char*>(req.lParam));
    };
    std::string text, extra;
    ask(kMgrUndo, &text, &extra);
    EXPECT_EQ(text, "Undo Rename B");
    EXPECT_EQ(extra, "Undo Rename B");
    ask(kMgrRedo, &text, &extra);
    EXPECT_EQ(text, "Nothing to redo");  // nothing to redo: the shared text
    EXPECT_EQ(extra, "Nothing to redo");
  });
}

TEST_F(PresetManager, UnloadAsksForLibrariesOnlyAndActionsReturnToTheirTitle) {
  Str error;
  TheWFPStore->noUndo = 1;
  // The result is the index of the new source, and here also the number of sources before it.
  // After the unload NSource() must therefore be lib again.
  const int lib = TheWFPStore->AddSource("Lib", (user + "/lib.json").c_str(), &error);
  TheWFPStore->noUndo = 0;
  std::string caption, text;
  // Records what the message box asked and answers OK. An empty caption later shows that no box
  // appeared at all.
  BoxAnswer() = [&](const char* c, const char* t) {
    caption = c;
    text = t;
    return IDOK;
  };
  Run([&](WFPMgr* m, HWND dlg, HWND) {
    HWND actions = GetDlgItem(dlg, kMgrActionsList);
    // Action 10 unloads the displayed source. For a standard source it must end in one alert sound
    // and no question; in both cases the list returns to item 0, its title.
    const int alerts = PresetAlertCount;
    m->displaySource = WFSRC_USER;
    SendMessage(actions, CB_SETCURSEL, 10, 0);
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(kMgrActionsList, kActionsPicked),
                reinterpret_cast<LPARAM>(actions));
    EXPECT_EQ(PresetAlertCount, alerts + 1);
    EXPECT_EQ(caption, "");
    EXPECT_EQ(SendMessage(actions, CB_GETCURSEL, 0, 0), 0);

    m->displaySource = lib;
    SendMessage(actions, CB_SETCURSEL, 10, 0);
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(kMgrActionsList, kActionsPicked),
                reinterpret_cast<LPARAM>(actions));
    EXPECT_EQ(caption, "About to delete preset source library.");
    EXPECT_EQ(text,
              "This will unload the source library, possibly affecting other presets that might "
              "refer to preferences in it. It won't delete the file itself. Proceed?");
    EXPECT_EQ(TheWFPStore->NSource(), lib);
    // The source list has one entry ahead of the sources, so it counts one more than the store:
    // lib sources give lib + 1 entries.
    EXPECT_EQ(SendMessage(GetDlgItem(dlg, kMgrSourceList), CB_GETCOUNT, 0, 0), lib + 1);
    EXPECT_EQ(SendMessage(actions, CB_GETCURSEL, 0, 0), 0);
  });
  EXPECT_EQ(TheWFPStore->NSource(), lib);
}

TEST_F(PresetManager, SelectionUndoesWithTheStoreAndNotForALaterManager) {
  Run([&](WFPMgr* m, HWND dlg, HWND view) {
    Click(view, 30, RowY(m, a));
    Click(view, 30, RowY(m, b), MK_CONTROL);
    ASSERT_EQ(m->selection.Count(), 2);
    Click(view, 30, kRow * 60);  // empty area: "Clear selection"
    EXPECT_EQ(m->selection.Count(), 0);
    SendMessage(dlg, WM_COMMAND, kMgrUndo, 0);
    ASSERT_EQ(m->selection.Count(), 2);
    EXPECT_EQ(m->GetSelectedPreset(0), a);
    EXPECT_EQ(m->GetSelectedPreset(1), b);
    SendMessage(dlg, WM_COMMAND, kMgrRedo, 0);
    EXPECT_EQ(m->selection.Count(), 0);
    // Leaves the selection of A and B in place and its steps on the store's undo list, which the
    // second manager below will meet.
    SendMessage(dlg, WM_COMMAND, kMgrUndo, 0);
  });
  // The store's history outlives the window. Undoing a step that the closed manager recorded must
  // not reach into the selection of the one now open.
  Run([&](WFPMgr* m, HWND, HWND) {
    const int before = m->selection.Count();
    TheWFPStore->Undo(0);  // a selection step of the first manager
    EXPECT_EQ(m->selection.Count(), before);
  });
}

TEST_F(PresetManager, WindowStateComesBackAtTheNextOpening) {
  Run([&](WFPMgr* m, HWND dlg, HWND view) {
    m->SetExposed(a, true);
    Click(view, 30, RowY(m, a1));
    SendMessage(dlg, WM_COMMAND, kMgrPresetsRadio, 0);
  });
  // Open and not Run: Run would set leftRoot itself and so hide whether the manager restored it.
  Open([&](HWND dlg) {
    WFPMgr* m = TheWFPMgr;
    EXPECT_EQ(m->bothPresets, 1);
    EXPECT_EQ(m->leftRoot, User()->uid);
    EXPECT_TRUE(m->IsExposed(a));
    ASSERT_EQ(m->selection.Count(), 1);
    EXPECT_EQ(m->GetSelectedPreset(0), a1);
    SendMessage(dlg, WM_COMMAND, IDOK, 0);
  });
}

// Undo and Redo, and Back, Fwd and Up of both panes, show their icons of the
// shared icon sheet; their texts stay their names.
TEST_F(PresetManager, TheHistoryAndUndoButtonsShowTheirIcons) {
  Run([&](WFPMgr*, HWND dlg, HWND) {
    // The same three cells serve both panes; the name is checked as well, because a button that
    // shows an icon still needs its text.
    const struct {
      int id, cell;
      const char* name;
    } kButtons[] = {
        {kMgrUndo, kIconUndo, "Undo"},          {kMgrRedo, kIconRedo, "Redo"},
        {kMgrLeftBack, kIconBackwards, "Back"}, {kMgrLeftFwd, kIconForwards, "Fwd"},
        {kMgrLeftUp, kIconUp, "Up"},            {kMgrRightBack, kIconBackwards, "Back"},
        {kMgrRightFwd, kIconForwards, "Fwd"},   {kMgrRightUp, kIconUp, "Up"},
    };
    for (const auto& k : kButtons) EXPECT_TRUE(ShowsSheetIcon(dlg, k.id, k.cell, k.name));
  });
}

// Works on a manager without a window, since the pane history needs only its lists and roots. Pane
// 1 is the left pane.
TEST_F(PresetManager, PaneHistoryKeepsOrCutsItsForwardPart) {
  WFPMgr m(nullptr);
  PaneHistory pane = m.Pane(1);
  PaneNavigateTo(pane, a->uid);
  PaneNavigateTo(pane, a1->uid);
  PaneNavigateBack(pane);
  // The history is now start, A, a1 with the position on A. Going to a1 matches the next entry, so
  // the position moves forward and the count stays at 3.
  PaneNavigateTo(pane, a1->uid);  // the entry after: only moves
  EXPECT_EQ(m.leftHistory.Count(), 3);
  PaneNavigateBack(pane);
  PaneNavigateTo(pane, b->uid);  // another: cuts
  // The count alone cannot show the cut: a1 was dropped and B appended, which gives 3 again. The
  // check of entry 2 tells the two apart.
  EXPECT_EQ(m.leftHistory.Count(), 3);
  EXPECT_EQ(m.leftHistory[2], b->uid);
  m.leftRoot = User()->uid;
  PaneNavigateUp(pane);  // from a source root: the store root
  EXPECT_EQ(m.leftRoot, TheWFPStore->root.uid);
}

// The menu item has three looks: plain when nothing or only unlocked presets are selected, checked
// when the selection is locked, and grayed when locked and unlocked presets are mixed.
TEST_F(PresetManager, LockedItemStateFollowsTheSelection) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  b->SetLocked(1);
  TheWFPStore->Accept("lock B");
  Run([&](WFPMgr* m, HWND, HWND view) {
    auto state = [&] {
      // The item's state is brought up to date by this call and not by the clicks, so it has to
      // come before each reading.
      m->UpdateContextMenu();
      MENUITEMINFO info{};
      info.cbSize = sizeof info;
      info.fMask = MIIM_STATE;
      GetMenuItemInfo(m->contextMenu, kCmdLocked, FALSE, &info);
      return info.fState & (MFS_GRAYED | MFS_CHECKED);
    };
    EXPECT_EQ(state(), 0u) << "nothing selected";
    Click(view, 30, RowY(m, a));
    EXPECT_EQ(state(), 0u);
    Click(view, 30, RowY(m, b), MK_CONTROL);
    EXPECT_EQ(state(), static_cast<UINT>(MFS_GRAYED)) << "mixed";
    Click(view, 30, RowY(m, b));
    EXPECT_EQ(state(), static_cast<UINT>(MFS_CHECKED));
    // Nothing selected: choosing it changes nothing.
    Click(view, 30, kRow * 60);
    SendMessage(view, WM_COMMAND, kCmdLocked, 0);
    EXPECT_EQ(a->locked, 0);
  });
}

TEST_F(PresetManager, PasteLinksPointBackAtTheCopiedPresets) {
  Run([&](WFPMgr* m, HWND, HWND view) {
    m->SetExposed(a, true);
    Click(view, 30, RowY(m, a1));
    SendMessage(view, WM_COMMAND, kCmdCopy, 0);
    // Copying clears the selection. The single selection found after the paste is therefore the
    // pasted link, not a leftover of the copy.
    EXPECT_EQ(m->selection.Count(), 0);
    Click(view, 30, RowY(m, b));
    SendMessage(view, WM_COMMAND, kCmdPasteLinks, 0);
    ASSERT_EQ(b->ChildCount(), 1);
    // The pasted child is a link whose target is the copied preset itself, not a duplicate of it.
    EXPECT_EQ(b->Child(0)->ResolveLink(), a1);
    ASSERT_EQ(m->selection.Count(), 1);
    EXPECT_EQ(m->GetSelectedPreset(0), b->Child(0));
    // Two targets: only the alert sound.
    Click(view, 30, RowY(m, b));
    // With two presets selected a paste has no single place to go: it must sound the alert and
    // leave B with its one child.
    Click(view, 30, RowY(m, a), MK_CONTROL);
    ASSERT_EQ(m->selection.Count(), 2);
    const int alerts = PresetAlertCount;
    SendMessage(view, WM_COMMAND, kCmdPaste, 0);
    EXPECT_EQ(PresetAlertCount, alerts + 1);
    EXPECT_EQ(b->ChildCount(), 1);
  });
}

TEST_F(PresetManager, ValuesAreSelectedAndTheUnselectedDeleted) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  for (const char* v : {"v0", "v1", "v2", "v3"}) b->AppendValue(WFValue::NewDbl(v, 1));
  TheWFPStore->Accept("values");
  Run([&](WFPMgr* m, HWND dlg, HWND view) {
    Click(view, 30, RowY(m, b));
    // Twenty pixels past the split lies within the value names. The values' rows are counted from
    // the top of the view like the presets' rows, so the clicks at y = 24 and y = 56 select v1 and
    // v3.
    const int x = m->SplitX() + 20;  // the value-name column
    Click(view, x, 1 * kRow + 8);
    Click(view, x, 3 * kRow + 8, MK_CONTROL);
    EXPECT_TRUE(m->IsValuesPresetSelected());
    char header[256];
    GetDlgItemText(dlg, kMgrRightHeader, header, sizeof header);
    EXPECT_STREQ(header, "Values: /User/B");
    // Deletes v0 and v2. The value selection must end up empty, since the indexes 1 and 3 it held
    // no longer name the values they were made for.
    SendMessage(view, WM_COMMAND, kCmdDeleteUnselectedValues, 0);
    ASSERT_EQ(b->ValueCount(), 2);
    EXPECT_STREQ(b->Value(0)->name, "v1");
    EXPECT_STREQ(b->Value(1)->name, "v3");
    EXPECT_EQ(m->valueSelection.Count(), 0);
  });
}

TEST_F(PresetManager, EscapeTakesADragBackWithThePressSelection) {
  Run([&](WFPMgr* m, HWND, HWND view) {
    Click(view, 30, RowY(m, a));
    SendMessage(view, WM_LBUTTONDOWN, MK_LBUTTON, At(30, RowY(m, b)));
    SendMessage(view, WM_MOUSEMOVE, MK_LBUTTON, At(30, RowY(m, b) + 40));
    // The press selects B at once, before any release, so Escape has two things to take back: the
    // drag and this selection.
    EXPECT_EQ(m->GetSelectedPreset(0), b);
    SendMessage(view, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(m->dragMode, kDragNone);
    ASSERT_EQ(m->selection.Count(), 1);
    EXPECT_EQ(m->GetSelectedPreset(0), a);
    // The press had begun a change in the store; Escape has to close it as well, or later changes
    // would fall into it.
    EXPECT_EQ(TheWFPStore->holding, 0);
  });
}

// The tree takes only the keys it uses: from it Tab and Shift+Tab move to
// the dialog's other controls and Escape closes the dialog as Cancel, with
// the keys a user presses.
TEST_F(PresetManager, TabShiftTabAndEscapeLeaveTheTree) {
  static const struct {
    unsigned long keysym;
    bool shift;
    bool closes;
  } kKeys[] = {{0xff09 /* Tab */, false, false}, {0xff09, true, false}, {0xff1b /* Escape */, false, true}};
  for (const auto& k : kKeys) {
    SCOPED_TRACE(k.keysym == 0xff09 ? (k.shift ? "Shift+Tab" : "Tab") : "Escape");
    bool pressed = false;
    Open([&](HWND dlg) {
      HWND view = TheWFPMgr->view;
      // The keys are sent as a user's key presses and reach whatever has the keyboard, so the
      // dialog has to be on the screen and the tree focused before any is sent.
      ShowWindow(dlg, SW_SHOW);
      SetFocus(view);
      ASSERT_TRUE(RunUntil([&] { return GetFocus() == view; }, 3000));
      // Shift is held down by a transition of its own and released after the key whether or not
      // the key went through; left down, it would alter the keys of the next case.
      if (k.shift) pressed = FakeKeyTransition(kKeysymShiftL, true);
      pressed = FakeKey(dlg, k.keysym) && (!k.shift || pressed);
      if (k.shift) FakeKeyTransition(kKeysymShiftL, false);
      if (k.closes) {
        EXPECT_TRUE(RunUntil([&] { return !IsDialogRunning(dlg); }, 3000)) << "the dialog stays";
      } else {
        EXPECT_TRUE(RunUntil([&] { return GetFocus() != view; }, 3000)) << "the tree kept the keyboard";
        HWND focus = GetFocus();
        EXPECT_TRUE(focus && IsChild(dlg, focus)) << "the focus left the dialog";
      }
      // Escape should already have ended the dialog. In the other cases, or when Escape failed,
      // this ends the modal loop.
      if (IsDialogRunning(dlg)) SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
    });
    ASSERT_TRUE(pressed) << "no XTest";
  }
}

TEST_F(PresetManager, WheelKeepsItsRemainderAndScrollsNothingOverAGutter) {
  // Forty more rows overflow the pane; without them there would be nothing to scroll and a pan of
  // 0 would prove nothing.
  for (int i = 0; i < 40; ++i) AddPreset(User(), "more");
  Run([&](WFPMgr* m, HWND, HWND view) {
    // The wheel message has no position here, so this move tells the view which part the mouse is
    // over.
    SendMessage(view, WM_MOUSEMOVE, 0, At(30, 20));
    // The wheel's distance is the signed high word, and 120 makes one notch. The first -60 scrolls
    // nothing but is remembered; the second completes the notch and moves the pane by one row, to
    // -16.
    SendMessage(view, kMsgViewWheel, MAKEWPARAM(0, static_cast<WORD>(-60)), 0);
    EXPECT_EQ(m->panL.y, 0);
    SendMessage(view, kMsgViewWheel, MAKEWPARAM(0, static_cast<WORD>(-60)), 0);
    EXPECT_EQ(m->panL.y, -kRow);
    SendMessage(view, WM_MOUSEMOVE, 0, At(m->SplitX() + 1, 20));
    // Two full notches, sent with the mouse one pixel into the gutter, must leave the pan where it
    // was.
    SendMessage(view, kMsgViewWheel, MAKEWPARAM(0, static_cast<WORD>(-240)), 0);
    EXPECT_EQ(m->panL.y, -kRow);
  });
}

// The view's offscreen buffer, cleared, then painted with the given display
// flags; returns its pixels (RGBA, bottom row first).
const uint8_t* PaintOffscreen(WFPMgr* m, unsigned viewFlags) {
  QilI scene(0);
  // The local scene replaces the manager's own just for this paint and must be taken out again
  // before the function returns, when it ceases to exist.
  scene.viewFlags = viewFlags;
  QilI* own = m->scene;
  m->scene = &scene;
  uint8_t* px = BitmapPixels(static_cast<MacBitmap*>(m->offscreen.bitmap));
  // Zeroed so that a pixel that the paint did not touch reads 0 in all four bytes, which the tests
  // take as "not drawn here".
  std::memset(px, 0, static_cast<size_t>(m->offscreen.width) * m->offscreen.height * 4);
  SendMessage(m->view, WM_PAINT, 0, 0);
  m->scene = own;
  return BitmapPixels(static_cast<MacBitmap*>(m->offscreen.bitmap));
}
const uint8_t* PixelAt(WFPMgr* m, const uint8_t* px, int x, int y) {
  // Rows are stored from the bottom up: in a buffer 100 high, y = 0 lies in stored row 99. Each
  // pixel takes four bytes.
  return px + (static_cast<size_t>(m->offscreen.height - 1 - y) * m->offscreen.width + x) * 4;
}

TEST_F(PresetManager, TheViewDrawsThroughItsBufferOnlyWhenTheDisplayAsksForIt) {
  Run([&](WFPMgr* m, HWND, HWND) {
    ASSERT_NE(m->offscreen.dc, nullptr);
    const COLORREF back = static_cast<COLORREF>(PrefColor(88));
    const struct {
      unsigned flags;
      bool buffered;
    } kCases[] = {{0, false}, {0xC162ED, false}, {2, true}, {0xC162EF, true}};
    for (const auto& c : kCases) {
      const uint8_t* px = PaintOffscreen(m, c.flags);
      const uint8_t* p = PixelAt(m, px, m->W - 2, m->H - 2);
      if (c.buffered) {
        EXPECT_EQ(RGB(p[0], p[1], p[2]), back) << std::hex << c.flags;
      } else {
        // The alpha byte is included, so even a black pixel drawn with an alpha would count as
        // drawing.
        EXPECT_EQ(p[0] | p[1] | p[2] | p[3], 0) << "flags " << std::hex << c.flags << " drew offscreen";
      }
    }
  });
}

TEST_F(PresetManager, DisclosureIconsShowHiddenAndExposedChildren) {
  // Pixels of the icons' grey in a row's 16 x 16 box, by halves.
  struct Lit {
    // Each lit pixel is counted once by column and once by row, so left + right and top + bottom
    // are the same total. A triangle pointing right has its wide side on the left, and one
    // pointing down has it at the top.
    int left = 0, right = 0, top = 0, bottom = 0;
    int All() const { return left + right; }
  };
  auto boxAt = [](WFPMgr* m, const uint8_t* px, int y0) {
    Lit n;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        // Only the exact grey 215, 215, 215 is counted, which keeps the row's background and other
        // drawing out of the halves.
        const uint8_t* p = PixelAt(m, px, x, y0 + y);
        if (p[0] != 215 || p[1] != 215 || p[2] != 215) continue;
        (x < 8 ? n.left : n.right)++;
        (y < 8 ? n.top : n.bottom)++;
      }
    return n;
  };
  Run([&](WFPMgr* m, HWND, HWND) {
    // RowY gives the middle of a row, so half a row less is its top edge. A's top stays valid
    // after A is exposed, because its children are added below it.
    const int rowA = RowY(m, a) - kRow / 2, rowB = RowY(m, b) - kRow / 2;
    const Lit hidden = boxAt(m, PaintOffscreen(m, 2), rowA);
    EXPECT_GT(hidden.left, hidden.right) << "a hidden preset's icon points right";
    EXPECT_GT(hidden.right, 0);
    EXPECT_EQ(boxAt(m, PaintOffscreen(m, 2), rowB).All(), 0) << "B has no children";
    m->SetExposed(a, true);
    const Lit shown = boxAt(m, PaintOffscreen(m, 2), rowA);
    EXPECT_GT(shown.top, shown.bottom) << "an exposed preset's icon points down";
    EXPECT_GT(shown.bottom, 0);
  });
}

// Exposure belongs to the preset shown, not to the row clicked. Opening the link's row therefore
// opens A, and A's own row shows the children as well.
TEST_F(PresetManager, ALinkRowOpensItsTargetsChildren) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  WFPreset* link = WFPreset::NewLinkTo(a);
  link->SetName("L");
  b->InsertChild(link, -1);
  TheWFPStore->Accept("link");
  Run([&](WFPMgr* m, HWND, HWND view) {
    m->SetExposed(b, true);
    const int y = RowY(m, link);
    // The link is a child of B, so its box starts one indent further right than a top-level one.
    Click(view, m->indent + 3, y);  // the link row's box, one level in
    EXPECT_TRUE(m->IsExposed(a));
    EXPECT_FALSE(m->IsExposed(link));
    // A's own row above shows its children now too: the link row moved.
    const int moved = RowY(m, link);
    // Integer division turns the row's middle back into its index: y = 104 gives row 6. The link's
    // two child rows must follow directly, with A and not the link as their parent.
    const int r = moved / kRow;
    ASSERT_GT(m->rows.Count(), r + 2);
    EXPECT_EQ(m->rows[r + 1].parentUid, a->uid);
    EXPECT_EQ(m->FindPreset(m->rows[r + 2]), a2);
    Click(view, m->indent + 3, moved);
    EXPECT_FALSE(m->IsExposed(a));
  });
}

TEST_F(PresetManager, ShiftSweepSelectsTheRangeOfOneParentOnly) {
  WFPreset* c = AddPreset(User(), "C");
  Run([&](WFPMgr* m, HWND, HWND view) {
    m->SetExposed(a, true);
    // Taken before the press, so that the whole sweep, press and moves together, can be shown to
    // make one undo step.
    const int steps = TheWFPStore->undoable.Count();
    SendMessage(view, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, At(30, RowY(m, c)));
    SendMessage(view, WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, At(30, RowY(m, a)));
    EXPECT_EQ(m->selection.Count(), 3);  // A, B, C
    // The range runs from the pressed row, C, to the row under the mouse and is worked out anew at
    // each move. Coming back from A to B therefore drops A again.
    SendMessage(view, WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, At(30, RowY(m, b)));
    EXPECT_EQ(m->selection.Count(), 2);  // recomputed: B, C
    // A1 belongs to another parent, so no range of C's siblings reaches it; the last valid range,
    // B and C, stays through the release.
    SendMessage(view, WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, At(30, RowY(m, a1)));
    EXPECT_EQ(m->selection.Count(), 2);  // another parent: unchanged
    SendMessage(view, WM_LBUTTONUP, MK_SHIFT, At(30, RowY(m, a1)));
    ASSERT_EQ(m->selection.Count(), 2);
    EXPECT_EQ(m->GetSelectedPreset(0), b);
    EXPECT_EQ(m->GetSelectedPreset(1), c);
    EXPECT_EQ(TheWFPStore->undoable.Count(), steps + 1);
    Str label;
    TheWFPStore->DescribeUndo(&label, 0);
    EXPECT_STREQ(label.Text(), "Sweep-select presets");
  });
}

TEST_F(PresetManager, TheFirstOpeningCentresOnTheMainWindowWithTheTopAndValues) {
  // Uses Open to see the manager's own starting state; Run would replace the root that is checked
  // here.
  Open([&](HWND dlg) {
    WFPMgr* m = TheWFPMgr;
    EXPECT_EQ(m->leftRoot, 0);
    EXPECT_EQ(m->bothPresets, 0);
    RECT d, w;
    GetWindowRect(dlg, &d);
    GetWindowRect(MainWindow, &w);
    // One pixel of tolerance, because halving an odd sum drops half a pixel on either side.
    EXPECT_NEAR((d.left + d.right) / 2, (w.left + w.right) / 2, 1);
    EXPECT_NEAR((d.top + d.bottom) / 2, (w.top + w.bottom) / 2, 1);
    m->BuildRows(1);
    EXPECT_EQ(m->rows.Count(), TheWFPStore->NSource()) << "the sources at the top";
    EXPECT_EQ(SendMessage(GetDlgItem(dlg, kMgrValuesRadio), BM_GETCHECK, 0, 0), 1);
    SendMessage(dlg, WM_COMMAND, IDOK, 0);
  });
}

TEST_F(PresetManager, AStoredSelectionComesBackWithoutItsDeletedPresets) {
  Run([&](WFPMgr* m, HWND, HWND view) {
    Click(view, 30, RowY(m, a));
    Click(view, 30, RowY(m, b), MK_CONTROL);
  });
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  // The delete happens between two openings, when no manager is there to drop B from its
  // selection. The stored selection must be checked against the store as the next manager opens.
  User()->DeleteChild(User()->IndexOfChild(b));
  TheWFPStore->Accept("delete B");
  Open([&](HWND dlg) {
    ASSERT_EQ(TheWFPMgr->selection.Count(), 1);
    EXPECT_EQ(TheWFPMgr->GetSelectedPreset(0), a);
    SendMessage(dlg, WM_COMMAND, IDOK, 0);
  });
}

TEST_F(PresetManager, ANarrowViewLeavesTheHeadersWhereTheyWere) {
  Run([&](WFPMgr* m, HWND dlg, HWND view) {
    auto rectOf = [&](int id) {
      RECT r;
      GetWindowRect(GetDlgItem(dlg, id), &r);
      return r;
    };
    const RECT header = rectOf(kMgrRightHeader), fwd = rectOf(kMgrRightFwd);
    RECT d, vc;
    GetWindowRect(dlg, &d);
    GetClientRect(view, &vc);
    // The view keeps 15 pixels: a split of 6, too little for the left header.
    const int shrink = vc.right - 15;
    // The dialog loses as much width as the view has to lose: a view 400 wide gives a shrink of
    // 385 and keeps 15. The ASSERT after it confirms that the view took the whole loss, on which
    // the rest depends.
    MoveWindow(dlg, d.left, d.top, d.right - d.left - shrink, d.bottom - d.top, TRUE);
    GetClientRect(view, &vc);
    ASSERT_EQ(vc.right, 15);
    const RECT after = rectOf(kMgrRightHeader), fwdAfter = rectOf(kMgrRightFwd);
    EXPECT_EQ(after.left, header.left);
    EXPECT_EQ(after.right, header.right);
    EXPECT_EQ(fwdAfter.left, fwd.left);
  });
}

TEST_F(PresetManager, PageKeysScrollThePaneUnderTheMouse) {
  for (int i = 0; i < 100; ++i) AddPreset(User(), "more");
  Run([&](WFPMgr* m, HWND dlg, HWND view) {
    // With the values shown there would be no second list of presets to scroll, so the right pane
    // is switched to presets before it gets its root.
    SendMessage(dlg, WM_COMMAND, kMgrPresetsRadio, 0);
    m->rightRoot = User()->uid;
    SendMessage(view, WM_MOUSEMOVE, 0, At(m->SplitX() + 30, 20));  // the right pane
    m->BuildRows(2);
    const int visible = m->H / kRow;
    // The furthest scroll, a negative number: with 20 visible rows out of 103 it is (20 - 103) *
    // 16 = -1328. The ASSERT below makes sure that it lies beyond one page, or the first Page Down
    // would already be cut short.
    const int limit = (visible - m->rows.Count()) * kRow;
    ASSERT_LT(limit, -(visible - 1) * kRow);
    static const struct {
      WPARAM key;
      int panR;  // 1: the limit
    } kKeys[] = {{VK_NEXT, -1}, {VK_NEXT, -2}, {VK_PRIOR, -1}, {VK_END, 1}, {VK_HOME, 0}};
    for (const auto& k : kKeys) {
      SendMessage(view, WM_KEYDOWN, k.key, 0);
      // A page is one row less than the pane shows, so one row stays in sight: with 20 visible
      // rows, 19 * 16 = 304 pixels. The steps build on each other, Page Down twice and then Page
      // Up, and a target beyond the limit is expected at the limit.
      const int want = k.panR == 1 ? limit : k.panR * (visible - 1) * kRow;
      EXPECT_EQ(m->panR.y, want < limit ? limit : want) << "key " << k.key;
      EXPECT_EQ(m->panL.y, 0);
    }
  });
}

// An arrow moves a single selection by one row, stays put at the first and last row, and does
// nothing when two presets are selected.
TEST_F(PresetManager, ArrowsStepOnlyASingleSelectionWithinTheRows) {
  // The user source's rows: Current (made by the store), A, B, Z.
  WFPreset* z = AddPreset(User(), "Z");
  WFPreset* current = TheWFPStore->GetCurrent(WFSRC_USER);
  static const struct {
    const char* select;  // the names selected, in order
    WPARAM key;
    const char* after;
  } kCases[] = {
      {"A", VK_DOWN, "B"},   {"B", VK_UP, "A"},   {"Current", VK_UP, "Current"},
      {"AB", VK_DOWN, "AB"}, {"Z", VK_DOWN, "Z"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.select << " key " << c.key);
    Run([&](WFPMgr* m, HWND, HWND view) {
      m->BuildRows(1);
      // Fixes the order that the table assumes, with Current at the top and Z at the bottom;
      // otherwise the two edge cases would test rows in the middle.
      ASSERT_EQ(m->FindPreset(m->rows[0]), current);
      ASSERT_EQ(m->FindPreset(m->rows[m->rows.Count() - 1]), z);
      const std::string names = c.select;
      auto byName = [&](const std::string& n) {
        return n == "Current" ? current : n == "A" ? a : n == "B" ? b : z;
      };
      if (names == "AB") {
        Click(view, 30, RowY(m, a));
        Click(view, 30, RowY(m, b), MK_CONTROL);
      } else {
        Click(view, 30, RowY(m, byName(names)));
      }
      // Puts the mouse over the left pane, because the keys act on the pane under it.
      SendMessage(view, WM_MOUSEMOVE, 0, At(30, 20));
      SendMessage(view, WM_KEYDOWN, c.key, 0);
      std::string got;
      for (int i = 0; i < m->selection.Count(); ++i) got += m->GetSelectedPreset(i)->name.Text();
      EXPECT_EQ(got, c.after);
    });
  }
}

// The list starts from the keyboard as a list's cursor does: with nothing
// selected, Down, Up, Home and Space choose the first row and End the last;
// Home and End move a single selection to the ends. The row chosen scrolls
// into view, and a reader hears it.
TEST_F(PresetManager, TheKeyboardStartsTheListAndGoesToItsEnds) {
  // Enough rows to overflow the pane, so that End has to scroll before its row can be seen.
  for (int i = 0; i < 60; ++i) AddPreset(User(), "more");
  static const struct {
    const char* select;  // a row clicked first, or nothing
    WPARAM key;
    int row;  // the row selected after; -1: the last
  } kCases[] = {{"", VK_DOWN, 0},  {"", VK_UP, 0},    {"", VK_HOME, 0}, {"", VK_SPACE, 0},
                {"", VK_END, -1},  {"B", VK_END, -1}, {"B", VK_HOME, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "'" << c.select << "' key " << c.key);
    Run([&](WFPMgr* m, HWND dlg, HWND view) {
      ShowWindow(dlg, SW_SHOW);
      if (*c.select) {
        Click(view, 30, RowY(m, b));
      } else {  // the manager keeps its selection from one opening to the next
        // Selection changes are recorded in the store like other changes, so clearing the
        // selection needs a transaction of its own.
        TheWFPStore->Begin(WFP_BEGIN_TAG);
        m->ClearSelection();
        TheWFPStore->Accept("clear");
      }
      ASSERT_EQ(m->selection.Count(), *c.select ? 1 : 0);
      m->BuildRows(1);
      const int n = m->rows.Count();
      ASSERT_GT(n * kRow, m->H) << "the rows overflow the pane";
      AtkObject* acc = gtk_widget_get_accessible(view->nsView);
      // A reader has read the rows, as they were drawn.
      ASSERT_EQ(atk_object_get_n_accessible_children(acc), n);
      // Each row object comes with a reference that the caller has to give back.
      for (int i = 0; i < n; ++i) g_object_unref(atk_object_ref_accessible_child(acc, i));
      UpdateWindow(view);
      int told = 0;
      // The plus sign turns the lambda into a plain function pointer, as a signal handler needs;
      // the counter travels as the handler's user data.
      const gulong handler = g_signal_connect(
          acc, "selection-changed", G_CALLBACK(+[](AtkObject*, gpointer t) { ++*static_cast<int*>(t); }), &told);
      SendMessage(view, WM_KEYDOWN, c.key, 0);
      const int want = c.row < 0 ? n - 1 : c.row;
      ASSERT_EQ(m->selection.Count(), 1);
      m->BuildRows(1);
      EXPECT_EQ(m->FindPreset(m->selection[0]), m->FindPreset(m->rows[want]));
      // Where the chosen row is drawn after scrolling. For row 62 in a pane 320 high, the scroll
      // must be between -992 and -688 for the row to fit completely.
      const int y = m->panL.y + want * kRow;
      EXPECT_GE(y, 0);
      EXPECT_LE(y + kRow, m->H);
      EXPECT_TRUE(RunUntil([&] { return told > 0; }, 3000)) << "the new selection was not told";
      // The handler points at a local counter and has to go before the counter does.
      g_signal_handler_disconnect(acc, handler);
    });
  }
}

// Each pane's history buttons read with their pane: a reader hears no two
// buttons of the same name.
TEST_F(PresetManager, TheHistoryButtonsOfEachPaneAreNamedApart) {
  Run([&](WFPMgr*, HWND dlg, HWND) {
    std::set<std::string> names;
    for (int id : {kMgrLeftBack, kMgrLeftFwd, kMgrLeftUp, kMgrRightBack, kMgrRightFwd, kMgrRightUp}) {
      const char* name = atk_object_get_name(gtk_widget_get_accessible(GetDlgItem(dlg, id)->nsView));
      ASSERT_NE(name, nullptr) << id;
      // insert reports false in second when the name is already in the set, which is how a
      // repeated name shows.
      EXPECT_TRUE(names.insert(name).second) << "two buttons are named \"" << name << "\"";
    }
    EXPECT_EQ(names.count("Up (right pane)"), 1u);
  });
}

// A reader reads the view as the list of the left pane's rows, each named
// by its preset, and hears each new selection, made by the mouse or the
// arrows, with the list's selection answering the row selected.
TEST_F(PresetManager, AReaderReadsTheRowsAndHearsTheSelection) {
  Run([&](WFPMgr* m, HWND dlg, HWND view) {
    ShowWindow(dlg, SW_SHOW);
    AtkObject* acc = gtk_widget_get_accessible(view->nsView);
    EXPECT_EQ(atk_object_get_role(acc), ATK_ROLE_LIST);
    EXPECT_STREQ(atk_object_get_name(acc), "Presets");
    ASSERT_TRUE(ATK_IS_SELECTION(acc));
    // Reads the rows through the accessibility interface as a screen reader does, checks the role
    // of each one, and releases the references it is given.
    auto rows = [&] {
      std::string names;
      for (int i = 0; i < atk_object_get_n_accessible_children(acc); ++i) {
        AtkObject* row = atk_object_ref_accessible_child(acc, i);
        EXPECT_EQ(atk_object_get_role(row), ATK_ROLE_LIST_ITEM);
        names += std::string(i ? "," : "") + atk_object_get_name(row);
        g_object_unref(row);
      }
      return names;
    };
    // The store's own Current first; A's children hidden.
    EXPECT_EQ(rows(), "Current,A,B");
    int told = 0;
    const gulong handler = g_signal_connect(
        acc, "selection-changed", G_CALLBACK(+[](AtkObject*, gpointer n) { ++*static_cast<int*>(n); }), &told);
    static const struct {
      const char* how;
      WPARAM key;  // 0: a click on A's row
      const char* selected;
    } kSteps[] = {{"click", 0, "A"}, {"Down", VK_DOWN, "B"}, {"Up", VK_UP, "A"}};
    for (const auto& step : kSteps) {
      SCOPED_TRACE(step.how);
      // The count is remembered before each step, so that a notice left from an earlier step
      // cannot stand in for this one's.
      const int before = told;
      if (step.key)
        SendMessage(view, WM_KEYDOWN, step.key, 0);
      else
        Click(view, 30, RowY(m, a));
      EXPECT_TRUE(RunUntil([&] { return told > before; }, 3000)) << "the new selection was not told";
      EXPECT_EQ(ReadSelection(acc), step.selected);
    }
    g_signal_handler_disconnect(acc, handler);
    // Exposed, A's children read as rows below it.
    m->SetExposed(a, true);
    m->Redraw();
    // The accessible rows may follow the redraw only after the main loop has run, so the list is
    // read repeatedly until it matches or the time is up.
    EXPECT_TRUE(RunUntil([&] { return rows() == "Current,A,a1,a2,B"; }, 3000)) << rows();
  });
}

// A locked preset reads as it is drawn, with the lock's mark.
TEST_F(PresetManager, ALockedRowReadsWithItsLockAsDrawn) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  b->SetLocked(1);
  TheWFPStore->Accept("Lock");
  Run([&](WFPMgr*, HWND dlg, HWND view) {
    ShowWindow(dlg, SW_SHOW);
    AtkObject* acc = gtk_widget_get_accessible(view->nsView);
    std::string names;
    for (int i = 0; i < atk_object_get_n_accessible_children(acc); ++i) {
      AtkObject* row = atk_object_ref_accessible_child(acc, i);
      names += std::string(i ? "," : "") + atk_object_get_name(row);
      g_object_unref(row);
    }
    EXPECT_EQ(names, "Current,A,B (locked)");
  });
}

TEST_F(PresetManager, TooltipsOfAMissingLinkAndOfValues) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  WFPreset* link = WFPreset::NewLinkTo(b);
  link->SetName("L");
  a->InsertChild(link, -1);
  // B is deleted after the link to it was made. The tip must still give B's former path and type,
  // although nothing can be found there any more.
  User()->DeleteChild(User()->IndexOfChild(b));
  WFPreset* c = new WFPreset;
  c->SetName("C");
  c->SetType("Folder");
  c->AppendValue(WFValue::NewDbl("v", 1, "what v does"));
  c->AppendValue(WFValue::NewDbl("w", 2));
  User()->InsertChild(c, 0);
  TheWFPStore->Accept("links and values");
  Run([&](WFPMgr* m, HWND, HWND view) {
    auto tipAt = [&](int x, int y) { return TipAt(m, view, x, y); };
    m->SetExposed(a, true);
    EXPECT_EQ(tipAt(30, RowY(m, link)),
              "Full preset name: /User/A/L\rType: Folder\rSource: User\rLink to missing preset: "
              "/User/B (Folder)");
    const int x = m->SplitX() + 20;
    // Without a selected preset the right pane shows no values, so the same point that later gives
    // v's tip has none yet.
    EXPECT_EQ(tipAt(x, 8), "(none)") << "no single selected preset";
    Click(view, 30, RowY(m, c));
    EXPECT_EQ(tipAt(x, 8), "what v does");
    EXPECT_EQ(tipAt(x, kRow + 8), "(none)") << "a value without a tooltip";
  });
}

TEST_F(PresetManager, SelectingTwiceOrDeselectingTheUnselectedRecordsNothing) {
  Run([&](WFPMgr* m, HWND, HWND) {
    m->BuildRows(1);
    const PresetPos first = m->rows[0], second = m->rows[1];
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    m->SetSelected(first, true);
    // Counted inside the open transaction: the first selection has its record by now, and neither
    // selecting the same row again nor deselecting an unselected one may add another.
    const int records = TheWFPStore->pending.Count();
    m->SetSelected(first, true);
    m->SetSelected(second, false);
    EXPECT_EQ(TheWFPStore->pending.Count(), records);
    EXPECT_EQ(m->selection.Count(), 1);
    TheWFPStore->Accept("select");
  });
}

TEST_F(PresetManager, CutUnderAProtectedParentOnlyCopiesAndDeleteRefusesProtected) {
  WFPreset* current = TheWFPStore->GetCurrent(WFSRC_USER);
  ASSERT_NE(current, nullptr);
  Run([&](WFPMgr* m, HWND, HWND view) {
    const int before = User()->ChildCount();
    Click(view, 30, RowY(m, a));
    // The cut leaves A in place but still fills the clipboard, which the paste into B then shows.
    SendMessage(view, WM_COMMAND, kCmdCut, 0);  // the user source protects its top level
    EXPECT_EQ(User()->ChildCount(), before);
    Click(view, 30, RowY(m, b));
    SendMessage(view, WM_COMMAND, kCmdPaste, 0);
    ASSERT_EQ(b->ChildCount(), 1);
    EXPECT_STREQ(b->Child(0)->name.Text(), "A");
    const int alerts = PresetAlertCount;
    Click(view, 30, RowY(m, current));
    SendMessage(view, WM_COMMAND, kCmdDelete, 0);
    EXPECT_EQ(PresetAlertCount, alerts + 1);
    EXPECT_EQ(TheWFPStore->GetCurrent(WFSRC_USER), current);
    Click(view, 30, RowY(m, a));
    SendMessage(view, WM_COMMAND, kCmdDelete, 0);  // A itself is not protected
    // One less than at the start: the paste went into B and the delete of Current was refused, so
    // A is the one child that the user source lost.
    EXPECT_EQ(User()->ChildCount(), before - 1);
    EXPECT_EQ(m->selection.Count(), 0);
  });
}

TEST_F(PresetManager, SelectSourceItemsToggleTheDisplaySource) {
  static const struct {
    int command, after;
  } kSteps[] = {{kCmdSelectUser, WFSRC_USER},
                {kCmdSelectUser, -1},
                {kCmdSelectScene, WFSRC_SCENE},
                {kCmdSelectBuiltin, WFSRC_BUILTIN},
                {kCmdSelectFacility, WFSRC_FACILITY}};
  Run([&](WFPMgr* m, HWND dlg, HWND view) {
    for (const auto& s : kSteps) {
      SendMessage(view, WM_COMMAND, s.command, 0);
      EXPECT_EQ(m->displaySource, s.after) << s.command;
      EXPECT_EQ(SendMessage(GetDlgItem(dlg, kMgrSourceList), CB_GETCURSEL, 0, 0), s.after + 1);
      m->UpdateContextMenu();
      MENUITEMINFO info{};
      info.cbSize = sizeof info;
      info.fMask = MIIM_STATE;
      GetMenuItemInfo(m->contextMenu, s.command, FALSE, &info);
      EXPECT_EQ((info.fState & MFS_CHECKED) != 0, s.after >= 0);
    }
  });
}

TEST_F(PresetManager, ANewFolderTakesTheTypeOfItsHolderAndIsSelected) {
  WFPreset* holder = AddPreset(User(), "H", "Widget");
  std::string proposed;
  Run([&](WFPMgr* m, HWND, HWND view) {
    nested = [&](HWND dlg, int id) {
      if (id != kNameDialog) return;
      char text[64];
      GetDlgItemText(dlg, kNameEdit, text, sizeof text);
      // Kept outside the run and checked after it: if the name dialog never opened, the string
      // would still be empty and the test would fail.
      proposed = text;
      SendMessage(dlg, WM_COMMAND, IDOK, 0);
    };
    Click(view, 30, RowY(m, holder));
    SendMessage(view, WM_COMMAND, kCmdNewFolder, 0);
    ASSERT_EQ(holder->ChildCount(), 1);
    WFPreset* folder = holder->Child(0);
    EXPECT_STREQ(folder->name.Text(), "New folder");
    EXPECT_STREQ(folder->type.Text(), "Widget");
    EXPECT_TRUE(m->IsExposed(holder));
    ASSERT_EQ(m->selection.Count(), 1);
    EXPECT_EQ(m->GetSelectedPreset(0), folder);
    Str label;
    TheWFPStore->DescribeUndo(&label, 0);
    EXPECT_STREQ(label.Text(), "New folder preset");
  });
  EXPECT_EQ(proposed, "New folder");
}

TEST_F(PresetManager, LockingLocksEverySelectedPresetAndSavesASourceAtOnce) {
  Run([&](WFPMgr* m, HWND, HWND view) {
    Click(view, 30, RowY(m, a));
    Click(view, 30, RowY(m, b), MK_CONTROL);
    SendMessage(view, WM_COMMAND, kCmdLocked, 0);
    EXPECT_EQ(a->locked, 1);
    EXPECT_EQ(b->locked, 1);
    // The user source has a row of its own only when the pane shows the sources.
    m->leftRoot = 0;
    // The file is removed first, so that finding it afterwards proves a save made by the lock
    // command and not by an earlier one.
    std::remove(UserFile().c_str());
    Click(view, 30, RowY(m, User()));
    SendMessage(view, WM_COMMAND, kCmdLocked, 0);
    EXPECT_EQ(User()->locked, 1);
    EXPECT_TRUE(FileExists(UserFile().c_str())) << "a locked source is saved at once";
  });
}

TEST_F(PresetManager, AClickOnOneOfSeveralSelectedRowsLeavesOnlyIt) {
  Run([&](WFPMgr* m, HWND, HWND view) {
    Click(view, 30, RowY(m, a));
    Click(view, 30, RowY(m, b), MK_CONTROL);
    ASSERT_EQ(m->selection.Count(), 2);
    Click(view, 30, RowY(m, b));
    ASSERT_EQ(m->selection.Count(), 1);
    EXPECT_EQ(m->GetSelectedPreset(0), b);
  });
}

TEST_F(PresetManager, ALongClickRenamesAndOnALockedPresetOnlyAlerts) {
  // The loop value serves as the lock state and as the expected number of alerts: 0 when the
  // rename dialog opens, 1 when the lock refuses it.
  for (int locked = 0; locked < 2; ++locked) {
    SCOPED_TRACE(locked ? "locked" : "unlocked");
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    b->SetLocked(locked);
    TheWFPStore->Accept("lock");
    int asked = 0;
    Run([&](WFPMgr* m, HWND, HWND view) {
      nested = [&](HWND dlg, int id) {
        if (id != kNameDialog) return;
        ++asked;
        SetDlgItemText(dlg, kNameEdit, "Held");
        SendMessage(dlg, WM_COMMAND, IDOK, 0);
      };
      const int alerts = PresetAlertCount;
      const int y = RowY(m, b);
      SendMessage(view, WM_LBUTTONDOWN, MK_LBUTTON, At(30, y));
      // Sets the start of the press back instead of sleeping, so the release looks like the end of
      // a long hold.
      m->pressTime -= 2;  // held for two seconds
      SendMessage(view, WM_LBUTTONUP, 0, At(30, y));
      EXPECT_EQ(PresetAlertCount, alerts + locked);
      // Cancelled, so that the name "Held" from the unlocked pass does not remain for the locked
      // one.
      endWith = IDCANCEL;
    });
    EXPECT_EQ(asked, locked ? 0 : 1);
  }
}

TEST_F(PresetManager, ADropOntoALinkRowRetargetsTheLink) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  WFPreset* link = WFPreset::NewLinkTo(b);
  link->SetName("L");
  User()->InsertChild(link, -1);
  TheWFPStore->Accept("link");
  Run([&](WFPMgr* m, HWND, HWND view) {
    const int children = User()->ChildCount();
    // A drop onto a link's row changes where the link points. Nothing is inserted: the source
    // keeps its number of children, and the old target B gets none.
    Drag(view, POINT{30, RowY(m, a)}, POINT{30, RowY(m, link)}, 0);
    EXPECT_EQ(link->ResolveLink(), a);
    EXPECT_EQ(User()->ChildCount(), children);
    EXPECT_EQ(b->ChildCount(), 0);
  });
}

TEST_F(PresetManager, ARightPressTakesBackAPanOrAGutterDrag) {
  for (int i = 0; i < 100; ++i) AddPreset(User(), "more");  // room to pan
  Run([&](WFPMgr* m, HWND, HWND view) {
    const double pv = m->gutterPV;
    m->BuildRows(1);  // the scroll limits count the rows built last
    // Middle-button pan of the left pane, released: kept.
    SendMessage(view, WM_MBUTTONDOWN, MK_MBUTTON, At(100, 100));
    SendMessage(view, WM_MOUSEMOVE, MK_MBUTTON, At(80, 60));
    // The pan equals the mouse's distance from the press: from 100, 100 to 80, 60 is -20, -40.
    EXPECT_EQ(m->panL.x, -20);
    EXPECT_EQ(m->panL.y, -40);
    SendMessage(view, WM_MBUTTONUP, 0, At(80, 60));
    EXPECT_EQ(m->dragMode, kDragNone);
    EXPECT_EQ(m->panL.y, -40);
    // Another pan, taken back by the right button.
    SendMessage(view, WM_MBUTTONDOWN, MK_MBUTTON, At(100, 100));
    SendMessage(view, WM_MOUSEMOVE, MK_MBUTTON, At(90, 90));
    SendMessage(view, WM_RBUTTONDOWN, MK_RBUTTON | MK_MBUTTON, At(90, 90));
    // The second pan had moved on by -10; the right press returns to the -40 where that pan began,
    // not to 0.
    EXPECT_EQ(m->panL.y, -40);
    EXPECT_EQ(m->dragMode, kDragNone);
    // The values gutter dragged right, taken back.
    const int split = m->SplitX();
    // One pixel past the split grabs the gutter. The split then follows the mouse by the full 50
    // pixels, and the right press brings back the gutter position saved at the start.
    SendMessage(view, WM_LBUTTONDOWN, MK_LBUTTON, At(split + 1, 50));
    EXPECT_EQ(m->dragMode, kDragGutterValues);
    SendMessage(view, WM_MOUSEMOVE, MK_LBUTTON, At(split + 51, 50));
    EXPECT_EQ(m->SplitX(), split + 50);
    SendMessage(view, WM_RBUTTONDOWN, MK_RBUTTON | MK_LBUTTON, At(split + 51, 50));
    EXPECT_EQ(m->gutterPV, pv);
  });
}

// The keyboard's context menu (Shift+F10, the Menu key) opens as a right
// press on the first selected row would, so it acts on that row and keeps
// the selection; with none selected, below the rows, where a press selects
// nothing.
TEST_F(PresetManager, TheKeyboardsContextMenuOpensAtTheFirstSelectedRow) {
  Run([&](WFPMgr* m, HWND, HWND view) {
    auto close = [] {
      // Asks the open menu to close and then turns the main loop until it is gone, at most 500
      // times, so that a menu which refuses to close cannot hang the test.
      if (GtkWidget* shown = OpenPopupMenuWidget()) gtk_menu_shell_deactivate(GTK_MENU_SHELL(shown));
      for (int i = 0; i < 500 && OpenPopupMenuWidget(); ++i) gtk_main_iteration_do(FALSE);
    };
    Click(view, 30, RowY(m, b));
    // B is selected before A on purpose: the menu must go by the order of the rows, not by the
    // order of selection.
    Click(view, 30, RowY(m, a), MK_CONTROL);
    ASSERT_EQ(m->selection.Count(), 2);
    ASSERT_TRUE(OpenContextMenuByKey(view));
    m->BuildRows(1);
    ASSERT_GE(m->menuRow, 0);
    EXPECT_EQ(m->FindPreset(m->rows[m->menuRow]), a) << "the first selected row, in row order";
    EXPECT_EQ(m->selection.Count(), 2);
    close();

    Click(view, 30, kRow * 60);
    ASSERT_EQ(m->selection.Count(), 0);
    ASSERT_TRUE(OpenContextMenuByKey(view));
    EXPECT_EQ(m->menuRow, -1);
    EXPECT_EQ(m->selection.Count(), 0);
    close();
  });
}

TEST_F(PresetManager, ADoubleClickBrowsesIntoAPresetWithChildren) {
  Run([&](WFPMgr* m, HWND dlg, HWND view) {
    // A preset without children has nothing to browse into, so the root must stay.
    SendMessage(view, WM_LBUTTONDBLCLK, MK_LBUTTON, At(30, RowY(m, b)));  // no children
    EXPECT_EQ(m->leftRoot, User()->uid);
    SendMessage(view, WM_LBUTTONDBLCLK, MK_LBUTTON, At(30, RowY(m, a)));
    EXPECT_EQ(m->leftRoot, a->uid);
    char header[256];
    GetDlgItemText(dlg, kMgrLeftHeader, header, sizeof header);
    EXPECT_STREQ(header, "/User/A");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, kMgrLeftBack)));
    SendMessage(dlg, WM_COMMAND, kMgrLeftBack, 0);
    // Back leads to the first history entry, the one from before the double click, and leaves a
    // forward entry, which enables Fwd.
    EXPECT_EQ(m->leftRoot, m->leftHistory[0]);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, kMgrLeftFwd)));
  });
}

TEST_F(PresetManager, DraggingValuesReordersThemInOneStep) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  for (const char* v : {"v0", "v1", "v2", "v3"}) b->AppendValue(WFValue::NewDbl(v, 1));
  TheWFPStore->Accept("values");
  Run([&](WFPMgr* m, HWND, HWND view) {
    Click(view, 30, RowY(m, b));
    const int x = m->SplitX() + 20;
    const int steps = TheWFPStore->undoable.Count();
    // v0 to the boundary above v3.
    Drag(view, POINT{x, 8}, POINT{x, 3 * kRow + 3}, 0);
    std::string order;
    for (int i = 0; i < b->ValueCount(); ++i) order += b->Value(i)->name;
    EXPECT_EQ(order, "v1v2v0v3");
    EXPECT_TRUE(m->IsValueSelected(2));
    EXPECT_EQ(m->valueSelection.Count(), 1);
    EXPECT_EQ(TheWFPStore->undoable.Count(), steps + 1);
    Str label;
    TheWFPStore->DescribeUndo(&label, 0);
    EXPECT_STREQ(label.Text(), "Drag value(s)");
  });
}

// Runs action `action` of the Actions list as a pick does.
void RunActionFromList(HWND dlg, int action) {
  HWND actions = GetDlgItem(dlg, kMgrActionsList);
  // Setting a combo box's choice from code sends its parent no notice, so the notice of a user's
  // pick is sent by hand, with the list as its sender.
  SendMessage(actions, CB_SETCURSEL, action, 0);
  SendMessage(dlg, WM_COMMAND, MAKEWPARAM(kMgrActionsList, kActionsPicked),
              reinterpret_cast<LPARAM>(actions));
}

TEST_F(PresetManager, SourceActionsWithoutASourceOrOnAStandardOneAreRefused) {
  static const struct {
    int source, action, alerts;
  } kCases[] = {
      {-1, 1, 0},
      {-1, 2, 0},
      {-1, 3, 0},
      {-1, 4, 0},
      {-1, 5, 0},
      {-1, 6, 0},
      {-1, 7, 0},
      {-1, 10, 1},
      {WFSRC_BUILTIN, 2, 1},
      {WFSRC_BUILTIN, 10, 1},
      {WFSRC_FACILITY, 10, 1},
      {WFSRC_USER, 10, 1},
      {WFSRC_SCENE, 10, 1},
      {WFSRC_USER, 0, 0},
  };
  // These count the questions and file dialogs that open although none should. Each is answered or
  // cancelled at once, so an unexpected one ends in a failed check and not in a stuck test.
  int boxes = 0, fileDialogs = 0;
  BoxAnswer() = [&](const char*, const char*) {
    ++boxes;
    return IDOK;
  };
  Run([&](WFPMgr* m, HWND dlg, HWND) {
    nested = [&](HWND, int id) {
      if (id == kOpenFileDialogId || id == kSaveFileDialogId) {
        ++fileDialogs;
        CancelCommonDialog();
      }
    };
    const int steps = TheWFPStore->undoable.Count();
    const int sources = TheWFPStore->NSource();
    const int builtinLocked = TheWFPStore->Source(WFSRC_BUILTIN)->locked;
    for (const auto& c : kCases) {
      SCOPED_TRACE(testing::Message() << "source " << c.source << " action " << c.action);
      m->displaySource = c.source;
      const int alerts = PresetAlertCount;
      RunActionFromList(dlg, c.action);
      EXPECT_EQ(PresetAlertCount, alerts + c.alerts);
      // The list returns to its title after refused actions too, so the same action can be picked
      // again.
      EXPECT_EQ(SendMessage(GetDlgItem(dlg, kMgrActionsList), CB_GETCURSEL, 0, 0), 0);
      EXPECT_TRUE(IsWindowEnabled(dlg));
    }
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(fileDialogs, 0);
    EXPECT_EQ(TheWFPStore->undoable.Count(), steps);
    EXPECT_EQ(TheWFPStore->NSource(), sources);
    // Covers the unlock action tried on the built-in source above: besides the alert, its lock
    // must not have changed.
    EXPECT_EQ(TheWFPStore->Source(WFSRC_BUILTIN)->locked, builtinLocked);
  });
}

TEST_F(PresetManager, LockSourceSavesOnlyASourceNotLockedYet) {
  Run([&](WFPMgr* m, HWND dlg, HWND) {
    m->displaySource = WFSRC_USER;
    std::remove(UserFile().c_str());
    RunActionFromList(dlg, 3);
    EXPECT_EQ(User()->locked, 1);
    EXPECT_TRUE(FileExists(UserFile().c_str()));
    std::remove(UserFile().c_str());
    // The source is already locked, so this pick must write nothing; the file was removed again
    // just before, which makes a second save visible.
    RunActionFromList(dlg, 3);
    EXPECT_FALSE(FileExists(UserFile().c_str())) << "saved again";
    Str label;
    TheWFPStore->DescribeUndo(&label, 0);
    EXPECT_STREQ(label.Text(), "Lock source");
    RunActionFromList(dlg, 2);
    EXPECT_EQ(User()->locked, 0);
  });
}

TEST_F(PresetManager, ALibraryIsCreatedSavedUnloadedAndAddedAgain) {
  const std::string path = user + "/lib.json";
  std::vector<std::string> boxes;
  BoxAnswer() = [&](const char*, const char* text) {
    boxes.push_back(text);
    return IDOK;
  };
  Run([&](WFPMgr* m, HWND dlg, HWND) {
    // One answer serves for both kinds of file dialog, so adding, saving and adding again all use
    // the same path.
    nested = [&](HWND, int id) {
      const char* chosen = path.c_str();
      if (id == kOpenFileDialogId || id == kSaveFileDialogId) AcceptFileDialog(&chosen, 1);
    };
    HWND sourceList = GetDlgItem(dlg, kMgrSourceList);
    // The count before the library is added is also the index it will get.
    const int lib = TheWFPStore->NSource();
    RunActionFromList(dlg, 8);  // a path that does not exist: an empty library
    ASSERT_EQ(TheWFPStore->NSource(), lib + 1);
    WFPreset* source = TheWFPStore->Source(lib);
    EXPECT_EQ(source->locked, 0);
    EXPECT_EQ(source->ChildCount(), 0);
    EXPECT_TRUE(boxes.empty()) << boxes[0];
    EXPECT_EQ(SendMessage(sourceList, CB_GETCOUNT, 0, 0), lib + 2);
    WFPreset* sources = TheWFPStore->FindChildOfType(TheWFPStore->GetCurrent(WFSRC_USER),
                                                     "Current Sources", "SourceLibraryList");
    ASSERT_NE(sources, nullptr);
    // The user source's Current keeps a list with one value per added library; the unload below
    // has to take the value out again.
    EXPECT_EQ(sources->ValueCount(), 1);

    AddPreset(source, "Kept");
    m->displaySource = lib;
    RunActionFromList(dlg, 5);
    EXPECT_TRUE(FileExists(path.c_str()));

    RunActionFromList(dlg, 10);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(TheWFPStore->NSource(), lib);
    EXPECT_EQ(sources->ValueCount(), 0);
    EXPECT_EQ(SendMessage(sourceList, CB_GETCOUNT, 0, 0), lib + 1);
    EXPECT_TRUE(FileExists(path.c_str())) << "the file stays";

    RunActionFromList(dlg, 9);  // an existing file: loaded, locked
    ASSERT_EQ(TheWFPStore->NSource(), lib + 1);
    // Fetched again because the library was unloaded in between and the earlier pointer belonged
    // to the source that went with it.
    source = TheWFPStore->Source(lib);
    EXPECT_EQ(source->locked, 1);
    ASSERT_EQ(source->ChildCount(), 1);
    EXPECT_STREQ(source->Child(0)->name.Text(), "Kept");
    Str label;
    TheWFPStore->DescribeUndo(&label, 0);
    EXPECT_STREQ(label.Text(), "Add preset source library");
    endWith = IDCANCEL;
  });
  // Cancel takes back the added library as well, which leaves the standard sources below
  // WFSRC_OTHER.
  EXPECT_EQ(TheWFPStore->NSource(), WFSRC_OTHER);
}

TEST_F(PresetManager, TheMousePreFilterMaySwallowOrRewriteTheViewsMessages) {
  // The hook is global and would filter the mouse in later tests, so a destructor clears it on
  // whichever way the test ends.
  struct Restore {
    ~Restore() { TheMouseFilterHook = nullptr; }
  } restore;
  Run([&](WFPMgr* m, HWND, HWND view) {
    // Swallowed presses select nothing.
    TheMouseFilterHook = [](HWND, UINT* msg, WPARAM*, LPARAM*) {
      // A filter result of 0 drops the message before the view handles it; 1 lets it through.
      return *msg == WM_LBUTTONDOWN || *msg == WM_LBUTTONUP ? 0 : 1;
    };
    Click(view, 30, RowY(m, b));
    EXPECT_EQ(m->selection.Count(), 0);
    // A left press rewritten into a middle one starts a pan.
    TheMouseFilterHook = [](HWND, UINT* msg, WPARAM*, LPARAM*) {
      // The message is changed in place through the pointer. Press and release are both rewritten:
      // a middle press followed by a left release would leave the pan running.
      if (*msg == WM_LBUTTONDOWN) *msg = WM_MBUTTONDOWN;
      if (*msg == WM_LBUTTONUP) *msg = WM_MBUTTONUP;
      return 1;
    };
    SendMessage(view, WM_LBUTTONDOWN, MK_LBUTTON, At(30, RowY(m, b)));
    EXPECT_EQ(m->dragMode, kPanLeft);
    SendMessage(view, WM_LBUTTONUP, 0, At(30, RowY(m, b)));
    EXPECT_EQ(m->dragMode, kDragNone);
    EXPECT_EQ(m->selection.Count(), 0);
  });
}

// Each mouse message of the view leaves a breadcrumb naming the drag that
// was running when it arrived.
TEST_F(PresetManager, MouseMessagesLeaveTheirDragInTheMouseTrail) {
  {
    // The recorder lives only in this block, around the whole run; the crumbs are read after it is
    // gone.
    MouseTrailCrumbs trail;
    Run([&](WFPMgr* m, HWND, HWND view) {
      const int y = RowY(m, b);
      SendMessage(view, WM_LBUTTONDOWN, MK_LBUTTON, At(30, y));
      SendMessage(view, WM_MOUSEMOVE, MK_LBUTTON, At(30, y + 10));
      SendMessage(view, WM_LBUTTONUP, 0, At(30, y + 10));
    });
  }
  const struct {
    const char* message;
    // The drag noted is the one before the message is handled. The press therefore shows none
    // although it starts one, and the release still shows the drag that it ends.
    int dragging;
  } want[] = {{"WM_LBUTTONDOWN", kDragNone}, {"WM_MOUSEMOVE", kDragPresets}, {"WM_LBUTTONUP", kDragPresets}};
  const std::vector<std::string>& crumbs = MouseTrailCrumbs::Crumbs();
  ASSERT_GE(crumbs.size(), std::size(want));
  for (size_t k = 0; k < std::size(want); ++k) {
    EXPECT_TRUE(IsTrailCrumb(crumbs[k], want[k].message, want[k].dragging));
    EXPECT_NE(crumbs[k].find("(WFPMgrView: "), std::string::npos) << crumbs[k];
  }
}

// A middle-button pan goes on past the screen edge: the cursor jumps to the
// other side and the press point moves with it (on the 1920 x 1080 test
// display, by 1872 pixels).
TEST_F(PresetManager, APanWrapsTheCursorAtTheScreenEdge) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetDouble(20, 1);
  TheWFPStore->Accept("Test preference");
  Run([&](WFPMgr* m, HWND, HWND view) {
    POINT origin{0, 0};
    // Gives the view's place on the screen, so that 10 - origin.x in the view is screen column 10,
    // near the left edge.
    ClientToScreen(view, &origin);
    SendMessage(view, WM_MBUTTONDOWN, MK_MBUTTON, At(30, 20));
    ASSERT_EQ(m->dragMode, kPanLeft);
    SendMessage(view, WM_MOUSEMOVE, MK_MBUTTON, At(10 - origin.x, 20));
    EXPECT_EQ(m->press.x, 30 + 1872);
    // The pan still measures from the old press point, 30. Cursor and press both moved by 1872, so
    // their distance is unchanged: with origin.x at 100, -90 - 30 and 1782 - 1902 are both -120,
    // and the view does not jump.
    EXPECT_EQ(m->panL.x, 10 - origin.x - 30);
    POINT at{};
    GetCursorPos(&at);
    EXPECT_EQ(at.x, 1882);
    // Released where the cursor now is, after the jump, so the release adds no further movement.
    SendMessage(view, WM_MBUTTONUP, 0, At(10 - origin.x + 1872, 20));
  });
}

}  // namespace
