// Every control a user works in every panel and dialog the program makes
// from its templates is reached by Tab: the walk of each made template,
// as the main window walks a docked panel and a dialog walks its own,
// visits every shown, enabled control that a screen reader would offer as
// something to press, tick, choose or type into.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <set>
#include <string>
#include <vector>

#include "panels/spinner.h"
#include "panels/swatch.h"
#include "platform/dialog.h"
#include "platform/keys.h"
#include "platform/macwindow.h"
#include "platform/resource.h"
#include "platform/tests/wintest.h"
#include "platform/view_pvt.h"
#include "platform/window.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"
#include "ui/panels/lister.h"
#include "ui/panels/redit.h"

namespace {

INT_PTR QuietProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

bool IsWorkedRole(AtkRole role) {
  switch (role) {
    case ATK_ROLE_PUSH_BUTTON:
    case ATK_ROLE_TOGGLE_BUTTON:
    case ATK_ROLE_CHECK_BOX:
    case ATK_ROLE_RADIO_BUTTON:
    case ATK_ROLE_COMBO_BOX:
    case ATK_ROLE_SPIN_BUTTON:
    case ATK_ROLE_SLIDER:
    case ATK_ROLE_LIST:
    case ATK_ROLE_TREE_TABLE:
    case ATK_ROLE_TABLE:
    case ATK_ROLE_ENTRY:
    case ATK_ROLE_TEXT:
    case ATK_ROLE_PASSWORD_TEXT:
      return true;
    default:
      return false;
  }
}

bool ShownAndEnabledUpTo(HWND w, HWND top) {
  for (HWND p = w; p && p != top; p = GetParent(p)) {
    const LONG style = GetWindowLong(p, GWL_STYLE);
    if (!(style & WS_VISIBLE) || (style & WS_DISABLED)) return false;
  }
  return true;
}

// What a window shows a screen reader: its view's role, or for a native
// control the role of the widget its view holds.
bool IsWorked(HWND w) {
  GtkWidget* view = w->nsView;
  for (int depth = 0; view && depth < 4; ++depth) {
    AtkObject* acc = gtk_widget_get_accessible(view);
    if (acc && IsWorkedRole(atk_object_get_role(acc))) return true;
    view = GTK_IS_BIN(view) ? gtk_bin_get_child(GTK_BIN(view)) : nullptr;
  }
  return false;
}

// The controls a user works: read from the made window tree, by what each
// control tells a screen reader it is. A control inside another worked
// control (a spinner's field) belongs to that one.
void CollectWorked(HWND top, HWND w, std::set<HWND>* out, int* windows) {
  for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    ++*windows;
    if (!ShownAndEnabledUpTo(c, top)) continue;
    if (IsWorked(c)) {
      out->insert(c);
      continue;
    }
    CollectWorked(top, c, out, windows);
  }
}

std::string Describe(HWND w) {
  char cls[64] = "", text[80] = "";
  GetClassName(w, cls, sizeof cls);
  GetWindowText(w, text, sizeof text);
  return std::string(cls) + " " + std::to_string(GetDlgCtrlID(w)) + " \"" + text + "\"";
}

class TabStops : public WindowTest {
 protected:
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    RegisterButt();
    RegisterChekr();
    RegisterBoxer();
    RegisterLister();
    RegisterREdit();
    RegisterSpinner();
    RegisterSwatch();
  }
};

TEST_F(TabStops, EveryWorkedControlOfEveryTemplateIsReachedByTab) {
  std::vector<int> ids;
  ForEachResource(RT_DIALOG, [&](const ResourceEntry& e) {
    if (e.data) ids.push_back(e.id);
  });
  ASSERT_GT(ids.size(), 100u) << "the program's own templates";
  int walked = 0;
  for (int id : ids) {
    HWND owner = Top(0, 0, 1200, 900);
    HWND made = CreateDialogParam(nullptr, id, owner, QuietProc, 0);
    if (!made) continue;
    Make(made);
    // A panel docks in a window that is no dialog, whose Tab walks the
    // whole tree; a dialog of its own walks its controls itself.
    const bool panel = (GetWindowLong(made, GWL_STYLE) & WS_CHILD) != 0;
    if (panel) ShowWindow(made, SW_SHOW);
    HWND top = panel ? owner : made;
    std::set<HWND> worked;
    int windows = 0;
    CollectWorked(top, top, &worked, &windows);
    std::set<HWND> reached;
    HWND at = nullptr;
    for (int n = 0; n <= windows; ++n) {
      at = panel ? NextTabStopInWindow(top, at, false) : GetNextDlgTabItem(top, at, FALSE);
      if (!at || !reached.insert(at).second) break;
    }
    for (HWND w : worked) {
      // A radio group is one stop, at its chosen radio; the arrows reach the
      // others (RadioGroups below).
      HWND stop = IsRadioControl(w) ? RadioGroupStop(w) : w;
      EXPECT_TRUE(stop && reached.count(stop)) << "template " << id << ": Tab never reaches " << Describe(w);
    }
    walked += !worked.empty();
    DestroyWindow(made);
  }
  EXPECT_GT(walked, 100) << "templates with controls to work";
}

// The templates made one at a time, each as the program shows it: a panel
// docked in a window that is no dialog, a dialog on its own. `visit` gets
// the made window and the one whose Tab walk holds its controls.
template <typename F>
void ForEachMadeTemplate(WindowTest* t, F visit) {
  std::vector<int> ids;
  ForEachResource(RT_DIALOG, [&](const ResourceEntry& e) {
    if (e.data) ids.push_back(e.id);
  });
  for (int id : ids) {
    HWND owner = CreateWindowEx(0, "QmTest", "top", WS_OVERLAPPEDWINDOW, 0, 0, 1200, 900, nullptr, nullptr,
                                nullptr, nullptr);
    HWND made = CreateDialogParam(nullptr, id, owner, QuietProc, 0);
    if (!made) {
      DestroyWindow(owner);
      continue;
    }
    const bool panel = (GetWindowLong(made, GWL_STYLE) & WS_CHILD) != 0;
    ShowWindow(panel ? owner : made, SW_SHOW);
    if (panel) ShowWindow(made, SW_SHOW);
    visit(id, made, panel ? owner : made);
    DestroyWindow(made);
    DestroyWindow(owner);
  }
  (void)t;
}

HWND WalkFrom(HWND top, HWND from, bool back) {
  return top->dialogInfo ? GetNextDlgTabItem(top, from, back) : NextTabStopInWindow(top, from, back);
}

// A digit typed into a spinner opens its field; Tab and Shift+Tab then enter
// the number and move on as they would from the closed spinner, in every
// panel and dialog that has one: never into a spinner's own field.
TEST_F(TabStops, TabAndShiftTabLeaveATypedSpinnerInEveryTemplate) {
  int spinners = 0;
  ForEachMadeTemplate(this, [&](int id, HWND, HWND top) {
    std::vector<HWND> found;
    std::set<HWND> seen;
    for (HWND at = WalkFrom(top, nullptr, false); at && seen.insert(at).second; at = WalkFrom(top, at, false))
      if (SpinnerOf(at)) found.push_back(at);
    if (found.empty()) return;
    ++spinners;
    HWND spinner = found.front();
    for (bool back : {false, true}) {
      SCOPED_TRACE(testing::Message() << "template " << id << (back ? " Shift+Tab" : " Tab"));
      const HWND want = WalkFrom(top, spinner, back);
      SetFocus(spinner);
      SendMessage(spinner, WM_KEYDOWN, '5', 0);
      HWND edit = GetWindow(spinner, GW_CHILD);
      ASSERT_NE(edit, nullptr) << "typing opens the field";
      SetEventModifierFlags(back ? kModShift : 0);
      SendMessage(edit, WM_KEYDOWN, VK_TAB, 0);
      SetEventModifierFlags(0);
      EXPECT_TRUE(RunUntil([&] { return GetFocus() == want; }, 2000))
          << "wanted " << Describe(want) << ", focus on " << (GetFocus() ? Describe(GetFocus()) : "nothing");
      EXPECT_FALSE(GetFocus() && SpinnerOf(GetParent(GetFocus()))) << "Tab stayed in a spinner's field";
    }
  });
  EXPECT_GT(spinners, 30) << "templates with spinners";
}

}  // namespace
