// Self-drawn buttons, checkers and texts show assistive tools their role and
// the caption they draw, and follow a caption change.
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "platform/macwindow.h"
#include "platform/tests/accessvalue.h"
#include "platform/view.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"
#include "ui/panels/grouptext.h"
#include "ui/tests/ctltest.h"

namespace {

class ControlAccessTest : public ControlTest {
 protected:
  static void SetUpTestSuite() {
    ControlTest::SetUpTestSuite();
    RegisterButt();
    RegisterChekr();
    RegisterGroupAndTextControls();
    RegisterBoxer();
  }
  static AtkObject* Acc(HWND hwnd) { return gtk_widget_get_accessible(hwnd->nsView); }
};

TEST_F(ControlAccessTest, RoleAndNameFollowTheControl) {
  const struct {
    const char* cls;
    DWORD style;
    AtkRole role;
  } cases[] = {
      {"Butt", BS_PUSHBUTTON, ATK_ROLE_PUSH_BUTTON},
      {"Chekr", BS_AUTOCHECKBOX, ATK_ROLE_CHECK_BOX},
      {"Chekr", BS_AUTORADIOBUTTON, ATK_ROLE_RADIO_BUTTON},
      {"Textr", 0, ATK_ROLE_LABEL},
      {"Groupr", 0, ATK_ROLE_LABEL},
  };
  int id = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cls);
    HWND h = Control(c.cls, "Store trackers", c.style, ++id);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(atk_object_get_role(Acc(h)), c.role);
    EXPECT_STREQ(atk_object_get_name(Acc(h)), "Store trackers");
    SetWindowText(h, "R&D \xff");  // drawn as given; bytes that are not UTF-8 are replaced
    EXPECT_EQ(std::string(atk_object_get_name(Acc(h))), "R&D \xef\xbf\xbd");
  }
}

// What a reader hears of a button drawn down: a button that toggles or
// steps through choices is a toggle button, checked while down; a push
// button drawn down by its owner ("Make Key" at a key) is pressed, never
// checked. Labels are never focusable, the controls are.
TEST_F(ControlAccessTest, TogglesReadAsTogglesPushButtonsAreNeverCheckedLabelsNeverFocusable) {
  const struct {
    const char* how;
    int toggles, choices, down;
    AtkRole role;
    bool checked, pressed;
  } kCases[] = {
      {"push button drawn down", 0, 0, 1, ATK_ROLE_PUSH_BUTTON, false, true},
      {"push button", 0, 0, 0, ATK_ROLE_PUSH_BUTTON, false, false},
      {"toggle on", 1, 0, 1, ATK_ROLE_TOGGLE_BUTTON, true, true},
      {"toggle off", 1, 0, 0, ATK_ROLE_TOGGLE_BUTTON, false, false},
      {"second of two choices", 0, 2, 1, ATK_ROLE_TOGGLE_BUTTON, true, true},
  };
  ShowWindow(parent, SW_SHOW);
  int id = 30;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.how);
    HWND h = Control("Butt", "Make Key", BS_PUSHBUTTON | WS_TABSTOP, ++id);
    Butt* b = ButtOf(h);
    ASSERT_NE(b, nullptr);
    b->toggles = c.toggles;
    for (int i = 0; i < c.choices; ++i) Butt::AddTextChoice(b, i ? "B" : "A");
    SendMessage(h, BM_SETCHECK, c.down, 0);
    UpdateWindow(h);
    EXPECT_EQ(atk_object_get_role(Acc(h)), c.role);
    EXPECT_EQ(HasState(Acc(h), ATK_STATE_CHECKED), c.checked);
    EXPECT_EQ(HasState(Acc(h), ATK_STATE_PRESSED), c.pressed);
    EXPECT_TRUE(HasState(Acc(h), ATK_STATE_FOCUSABLE));
    DestroyWindow(h);
  }
  HWND label = Control("Textr", "Default Sensor Width", 0, 50);
  EXPECT_FALSE(HasState(Acc(label), ATK_STATE_FOCUSABLE));
}

// A button whose owner changes what it shows (the lens panel's frame of its
// lines, "Frame" in the template) reads as what it shows.
TEST_F(ControlAccessTest, AButtonReadsAsTheTextItShowsNow) {
  HWND h = Control("Butt", "Frame", BS_PUSHBUTTON | WS_TABSTOP, 60);
  for (const char* shown : {"(not set)", "At 12f", "(not set)"}) {
    Butt::SetText(ButtOf(h), shown);
    EXPECT_STREQ(atk_object_get_name(Acc(h)), shown);
  }
}

// A self-drawn button, check box or radio button is pressed over the bus by
// the one action a GTK button has; a disabled one refuses it, a text has none.
TEST_F(ControlAccessTest, AButtonIsPressedByItsAction) {
  const struct {
    const char* cls;
    DWORD style;
    bool enabled;
    int actions;
    size_t notes;
  } cases[] = {
      {"Butt", BS_PUSHBUTTON, true, 1, 1},
      {"Chekr", BS_AUTOCHECKBOX, true, 1, 1},
      {"Chekr", BS_AUTORADIOBUTTON, true, 1, 1},
      {"Butt", BS_PUSHBUTTON, false, 1, 0},
      {"Textr", 0, true, 0, 0},
  };
  ShowWindow(parent, SW_SHOW);
  int id = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + (c.enabled ? "" : " disabled"));
    Log().clear();
    HWND h = Control(c.cls, "OK", c.style, ++id);
    ASSERT_NE(h, nullptr);
    if (!c.enabled) EnableWindow(h, FALSE);
    AtkObject* acc = Acc(h);
    ASSERT_TRUE(ATK_IS_ACTION(acc));
    ASSERT_EQ(atk_action_get_n_actions(ATK_ACTION(acc)), c.actions);
    if (c.actions) {
      EXPECT_STREQ(atk_action_get_name(ATK_ACTION(acc), 0), "click");
      EXPECT_STREQ(atk_action_get_localized_name(ATK_ACTION(acc), 0), "click");
    }
    EXPECT_EQ(atk_action_do_action(ATK_ACTION(acc), 0) != FALSE, c.notes > 0);
    Pump(300);
    std::vector<Note> notes = Notes();
    ASSERT_EQ(notes.size(), c.notes);
    if (c.notes) {
      EXPECT_EQ(notes[0].id, id);
      EXPECT_EQ(notes[0].from, h);
    }
  }
}

// The accessible a reader meets for a drop-down list: GTK's own inside a
// native one, the view's for one the program draws.
AtkObject* DropDownAccessible(HWND h) {
  GtkWidget* target = h->nsView;
  GList* children = gtk_container_get_children(GTK_CONTAINER(h->nsView));
  for (GList* l = children; l; l = l->next) {
    if (GTK_IS_COMBO_BOX(l->data)) target = GTK_WIDGET(l->data);
  }
  g_list_free(children);
  return gtk_widget_get_accessible(target);
}

// The entry a reader hears a drop-down list show: its selected child's name.
std::string ShownEntry(AtkObject* acc) {
  if (!ATK_IS_SELECTION(acc)) return "(no selection)";
  if (atk_selection_get_selection_count(ATK_SELECTION(acc)) == 0) return "";
  AtkObject* chosen = atk_selection_ref_selection(ATK_SELECTION(acc), 0);
  if (!chosen) return "(none)";
  std::string name = atk_object_get_name(chosen) ? atk_object_get_name(chosen) : "";
  g_object_unref(chosen);
  return name;
}

void CountSignal(AtkObject*, gpointer count) { ++*static_cast<int*>(count); }

// A drop-down list, GTK's or one the program draws, reads alike: named by
// the label before it whatever it shows, its shown entry its one selected
// child, none while nothing is chosen; a reader is told of each new choice.
TEST_F(ControlAccessTest, ADropDownListIsNamedByItsLabelAndShowsItsEntryAsItsSelection) {
  ShowWindow(parent, SW_SHOW);
  int row = 0;
  for (const char* kind : {"COMBOBOX", "Boxer"}) {
    SCOPED_TRACE(kind);
    const int y = 10 + 40 * row++;
    Control("STATIC", "Motion:", 0, 60 + row, 10, y, 60, 20);
    HWND h = Control(kind, "", WS_TABSTOP | CBS_DROPDOWNLIST, 70 + row, 80, y, 150, 24);
    ASSERT_NE(h, nullptr);
    for (const char* t : {"Normal", "Default"}) SendMessage(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    SendMessage(h, CB_SETCURSEL, 1, 0);
    NameControlsByLabels(parent);
    AtkObject* acc = DropDownAccessible(h);
    EXPECT_EQ(atk_object_get_role(acc), ATK_ROLE_COMBO_BOX);
    EXPECT_STREQ(atk_object_get_name(acc), "Motion");
    EXPECT_EQ(ShownEntry(acc), "Default");
    int told = 0;
    g_signal_connect(acc, "selection-changed", G_CALLBACK(CountSignal), &told);
    SendMessage(h, CB_SETCURSEL, 0, 0);
    Pump(20);
    EXPECT_EQ(ShownEntry(acc), "Normal");
    EXPECT_STREQ(atk_object_get_name(acc), "Motion") << "renamed by its entry";
    EXPECT_GE(told, 1) << "a reader was not told of the new choice";
    SendMessage(h, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    Pump(20);
    EXPECT_EQ(ShownEntry(acc), "");
    EXPECT_STREQ(atk_object_get_name(acc), "Motion");
    SendMessage(h, CB_SETCURSEL, 1, 0);
    SendMessage(h, CB_RESETCONTENT, 0, 0);
    Pump(20);
    EXPECT_EQ(ShownEntry(acc), "");
    g_signal_handlers_disconnect_by_func(acc, reinterpret_cast<gpointer>(CountSignal), &told);
  }
}

// How a reader names a control of a form that has no name of its own, one
// form per row: by its caption beside it or just above it, listed before
// or after it or (a form that lists its captions apart) anywhere with
// nothing between; by the check box that switches it; else by its tip's
// first sentence. A read-out (a static with an id of its own, not a
// colon's caption), a row's caption with a control between, and a blank
// caption name nothing; a caption found after the tip still wins.
TEST_F(ControlAccessTest, AControlWithoutANameIsNamedByItsCaptionElseItsTip) {
  struct Made {
    const char* cls;
    const char* text;
    DWORD style;
    int id, x, y, w, h;
  };
  static const struct {
    const char* what;
    std::vector<Made> form;  // the named control has id 9
    const char* tip;         // given to control 9, or null
    bool tipFirst;           // before the form is named, as a panel made later does
    const char* name;
  } kForms[] = {
      {"a caption listed after its control",
       {{"Boxer", "", WS_TABSTOP, 9, 90, 10, 80, 20},
        {"Textr", "Focal Length", 0, -1, 10, 13, 75, 14}},
       nullptr,
       false,
       "Focal Length"},
      {"captions listed first",
       {{"Textr", "DownRez", 0, -1, 10, 13, 75, 14},
        {"Textr", "Channel", 0, -1, 10, 63, 75, 14},
        {"Boxer", "", WS_TABSTOP, 8, 90, 60, 80, 20},
        {"Boxer", "", WS_TABSTOP, 9, 90, 10, 80, 20}},
       nullptr,
       false,
       "DownRez"},
      {"a read-out just above, a caption above that",
       {{"Textr", "Error:", 0, -1, 10, 10, 40, 14},
        {"Textr", "0.5222 hpix", 0, 1161, 55, 10, 80, 14},
        {"Boxer", "", WS_TABSTOP, 9, 10, 28, 150, 20}},
       "Solution technique. Shift-click for more.",
       false,
       "Solution technique"},
      {"a caption above, listed apart",
       {{"Boxer", "", WS_TABSTOP, 9, 10, 28, 150, 20},
        {"Butt", "Open", WS_TABSTOP, 8, 10, 52, 60, 20},
        {"Textr", "3-D Color Map:", 0, -1, 10, 10, 90, 14}},
       nullptr,
       false,
       "3-D Color Map"},
      {"a caption kept by its id",
       {{"Textr", "Right Pane:", 0, 2532, 10, 13, 75, 14},
        {"Boxer", "", WS_TABSTOP, 9, 90, 10, 80, 20}},
       nullptr,
       false,
       "Right Pane"},
      {"a blank check box beyond the row's first control",
       {{"Textr", "Begin:", 0, -1, 10, 13, 40, 14},
        {"Boxer", "", WS_TABSTOP, 8, 55, 10, 80, 20},
        {"Chekr", " ", BS_AUTOCHECKBOX | WS_TABSTOP, 9, 140, 12, 16, 16}},
       "Select the first frame by hand.",
       false,
       "Select the first frame by hand"},
      {"a check box's caption before the list it switches",
       {{"Chekr", "World Size", BS_AUTOCHECKBOX | WS_TABSTOP, 8, 10, 12, 75, 16},
        {"Boxer", "", WS_TABSTOP, 9, 90, 10, 80, 20}},
       nullptr,
       false,
       "World Size"},
      {"a caption found after the tip",
       {{"Textr", "Blur", 0, -1, 10, 13, 40, 14}, {"Boxer", "", WS_TABSTOP, 9, 90, 10, 80, 20}},
       "How much to blur the image.",
       true,
       "Blur"},
      {"a long tip of one sentence",
       {{"Boxer", "", WS_TABSTOP, 9, 90, 10, 80, 20}},
       "Select the lens model to be used, which once changed clears and resets every parameter of "
       "the lens",
       false,
       "Select the lens model to be used, which once changed clears and resets every"},
  };
  for (const auto& f : kForms) {
    SCOPED_TRACE(f.what);
    std::vector<HWND> made;
    HWND target = nullptr;
    for (const Made& m : f.form) {
      made.push_back(Control(m.cls, m.text, m.style, m.id, m.x, m.y, m.w, m.h));
      if (m.id == 9) target = made.back();
    }
    ASSERT_NE(target, nullptr);
    if (f.tip && f.tipFirst) SetAccessibleTip(target, f.tip);
    NameControlsByLabels(parent);
    if (f.tip && !f.tipFirst) SetAccessibleTip(target, f.tip);
    EXPECT_STREQ(atk_object_get_name(Acc(target)), f.name);
    if (f.tip) {
      EXPECT_STREQ(atk_object_get_description(Acc(target)), f.tip);
    }
    for (HWND h : made) DestroyWindow(h);
  }
}

}  // namespace
