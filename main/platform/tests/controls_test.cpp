// The standard controls: buttons and radio groups, static texts, edits,
// the layer's list box, combo boxes and scroll bars.
#include "platform/controls.h"

#include <gtk/gtk.h>

#include <cstring>
#include <string>

#include "platform/macwindow.h"
#include "platform/tests/wintest.h"

namespace {

// Fixture for the control tests. SetUp shows one parent window, Control() places children on it,
// and Notifications() reads back from the shared log which WM_COMMAND messages those children sent
// to that parent. Tests also reach through userData2 to the GTK widget, to act as the user would
// or to check what GTK really holds.
class Controls : public WindowTest {
protected:
  // The base SetUp comes first, as Top() belongs to it. The parent is shown before a child exists,
  // because GTK lays out a child only under a shown window, and some tests wait for that layout.
  void SetUp() override {
    WindowTest::SetUp();
    parent_ = Top();
    ShowWindow(parent_, SW_SHOW);
  }
  // Makes a visible child of parent_ and passes it through Make(). The id picks the row, so two
  // controls alive in one test overlap when their ids are equal modulo 8.
  HWND Control(const char* cls, DWORD style, int id, const char* text = nullptr, int w = 120, int h = 20,
               DWORD exStyle = 0) {
    // The row is 22 pixels high and repeats after eight ids: id 12 gives 12 % 8 = 4 and y = 98.
    // For a child window the menu argument carries the control id, hence the cast.
    return Make(CreateWindowEx(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, 10, 10 + 22 * (id % 8), w, h,
                               parent_, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr));
  }
  // Counts the entries logged since the last Log().clear() that are WM_COMMAND to parent_ with
  // this code in the high word and this control in lParam. Clear the log first when earlier steps
  // may have notified.
  int Notifications(int code, HWND control) {
    int n = 0;
    // The whole condition is a bool added as 0 or 1, so an entry that differs in one part adds
    // nothing.
    for (const Recorded& r : Log()) {
      n += r.hwnd == parent_ && r.msg == WM_COMMAND && HIWORD(r.wParam) == code &&
           r.lParam == reinterpret_cast<LPARAM>(control);
    }
    return n;
  }
  // For controls whose userData2 points at a holder: buttons here, and the progress bar too.
  // Static texts, edits and scroll bars keep the widget itself in userData2; calling this on one
  // of them would read the widget's own first field as a pointer.
  GtkWidget* Native(HWND control) {
    void* slot = control->userData2;
    // Buttons keep a holder whose first field is the native control.
    return *static_cast<GtkWidget**>(slot);
  }
  HWND parent_ = nullptr;
};

// A marker is dropped wherever it stands, and a doubled one does not turn into a literal
// ampersand: "Fish && Chips" loses both and keeps the two blanks around them. The last check makes
// sure GTK's label agrees with what GetWindowText answers.
TEST_F(Controls, ButtonTitlesDropMnemonicMarkers) {
  HWND b = Control("BUTTON", BS_PUSHBUTTON, 1, "x");
  char text[32];
  SetWindowText(b, "&Save");
  GetWindowText(b, text, sizeof text);
  EXPECT_STREQ(text, "Save");
  SetWindowText(b, "Fish && Chips");
  GetWindowText(b, text, sizeof text);
  EXPECT_STREQ(text, "Fish  Chips");
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(Native(b))), "Fish  Chips");
}

TEST_F(Controls, CheckRadioButtonSetsOneAndRefusesAReversedRange) {
  HWND r1 = Control("BUTTON", BS_RADIOBUTTON, 101);
  HWND r2 = Control("BUTTON", BS_RADIOBUTTON, 102);
  HWND r3 = Control("BUTTON", BS_RADIOBUTTON, 103);
  EXPECT_TRUE(CheckRadioButton(parent_, 101, 103, 102));
  EXPECT_EQ(IsDlgButtonChecked(parent_, 101), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(parent_, 102), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(parent_, 103), BST_UNCHECKED);
  // Cleared so that the count below covers the refused call alone: a reversed range must fail
  // before it touches a button.
  Log().clear();
  EXPECT_FALSE(CheckRadioButton(parent_, 103, 101, 101));
  EXPECT_EQ(CountMessages(BM_SETCHECK), 0);
  // A radio button can be cleared on its own.
  SendMessage(r2, BM_SETCHECK, BST_UNCHECKED, 0);
  EXPECT_EQ(SendMessage(r2, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  (void)r1;
  (void)r3;
}

// The WS_GROUP style on a1 and b1 splits five neighbouring buttons into the groups a1 to a3 and b1
// to b2. Checking a button must clear the others of its own group and stop at the border.
TEST_F(Controls, AutoRadioGroupsEndAtTheNextGroupStart) {
  HWND a1 = Control("BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 1);
  HWND a2 = Control("BUTTON", BS_AUTORADIOBUTTON, 2);
  HWND a3 = Control("BUTTON", BS_AUTORADIOBUTTON, 3);
  HWND b1 = Control("BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 4);
  HWND b2 = Control("BUTTON", BS_AUTORADIOBUTTON, 5);
  SendMessage(a1, BM_SETCHECK, BST_CHECKED, 0);
  SendMessage(a3, BM_SETCHECK, BST_CHECKED, 0);
  SendMessage(b2, BM_SETCHECK, BST_CHECKED, 0);
  // Checked last on purpose: a1 and a3 were both set before it, and b2 is already on, so clearing
  // that ran past b1 would show as b2 going off.
  SendMessage(a2, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(SendMessage(a1, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessage(a2, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessage(a3, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessage(b2, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessage(b1, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

// The clicks go through the GTK button, not through a message, so the handler that advances the
// state and notifies the parent is what runs. The cycle is mixed, off, on, mixed, with one
// BN_CLICKED for each step.
TEST_F(Controls, ClickingAnAutoThreeStateBoxCyclesAndNotifies) {
  HWND box = Control("BUTTON", BS_AUTO3STATE, 7, "three");
  SendMessage(box, BM_SETCHECK, BST_INDETERMINATE, 0);
  Log().clear();
  // From mixed a switch produces on, which the auto kind shows as off.
  gtk_button_clicked(GTK_BUTTON(Native(box)));
  EXPECT_EQ(SendMessage(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  gtk_button_clicked(GTK_BUTTON(Native(box)));
  EXPECT_EQ(SendMessage(box, BM_GETCHECK, 0, 0), BST_CHECKED);
  gtk_button_clicked(GTK_BUTTON(Native(box)));
  EXPECT_EQ(SendMessage(box, BM_GETCHECK, 0, 0), BST_INDETERMINATE);
  EXPECT_EQ(Notifications(BN_CLICKED, box), 3);
  // Setting the state is no click.
  Log().clear();
  SendMessage(box, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(Notifications(BN_CLICKED, box), 0);
}

TEST_F(Controls, GroupBoxesLetClicksThroughAndUndefinedKindsStillExist) {
  HWND group = Control("BUTTON", BS_GROUPBOX, 8, "Group");
  EXPECT_EQ(SendMessage(group, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
  EXPECT_EQ(SendMessage(group, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
  // Creation must succeed even for kinds with no behaviour of their own, here BS_PUSHBOX and a
  // bare style value of 13.
  EXPECT_NE(Control("BUTTON", BS_PUSHBOX, 9), nullptr);
  EXPECT_NE(Control("BUTTON", 13, 10), nullptr);
  EXPECT_EQ(SendMessage(Control("BUTTON", BS_DEFPUSHBUTTON, 11), WM_GETDLGCODE, 0, 0), 0x2010);
}

TEST_F(Controls, StaticAlignmentAndText) {
  // Both alignment bits are set at once; the 1.0 expected below means that right wins over centre.
  HWND s = Control("STATIC", SS_CENTER | SS_RIGHT, 12, "right");
  GtkWidget* label = static_cast<GtkWidget*>(s->userData2);
  EXPECT_FLOAT_EQ(gtk_label_get_xalign(GTK_LABEL(label)), 1.0f);
  EXPECT_EQ(SendMessage(s, WM_SETTEXT, 0, 0), 1);  // null text changes nothing
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "right");
  char buf[4];
  // The size counts the terminator: 4 bytes hold "rig" and a zero, and the answer 3 leaves the
  // zero out.
  EXPECT_EQ(SendMessage(s, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf)), 3);
  EXPECT_STREQ(buf, "rig");
  EXPECT_EQ(SendMessage(s, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
}

TEST_F(Controls, TypingNotifiesAnEditOnceAndSettingTheTextNever) {
  HWND e = Control("EDIT", 0, 13);
  GtkWidget* entry = static_cast<GtkWidget*>(e->userData2);
  Log().clear();
  SetWindowText(e, "set");
  EXPECT_EQ(Notifications(EN_CHANGE, e), 0);
  // In and out: the insertion point, here the end of "set", which GTK moves past the inserted
  // text. Inserting through the GTK entry stands for typing, so unlike SetWindowText it must
  // notify.
  int pos = 3;
  gtk_editable_insert_text(GTK_EDITABLE(entry), "x", 1, &pos);
  EXPECT_EQ(Notifications(EN_CHANGE, e), 1);
  char buf[16];
  GetWindowText(e, buf, sizeof buf);
  EXPECT_STREQ(buf, "setx");
  g_signal_emit_by_name(entry, "activate");
  EXPECT_EQ(Notifications(EN_RETURN, e), 1);
  EXPECT_EQ(SendMessage(e, WM_GETDLGCODE, 0, 0), 0x10081);
}

TEST_F(Controls, PasswordFieldsReportTheirRealTextAndIdleFieldsNoSelection) {
  HWND e = Control("EDIT", ES_PASSWORD, 14, "secret");
  GtkWidget* entry = static_cast<GtkWidget*>(e->userData2);
  EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(entry)));
  char buf[16];
  GetWindowText(e, buf, sizeof buf);
  EXPECT_STREQ(buf, "secret");
  // Seeded with 5 so that the -1 expected for a field without the focus can only have been written
  // by the message. Both are 32-bit, the width EM_GETSEL writes through its pointers.
  int32_t start = 5, end = 5;
  SendMessage(e, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, -1);
  EXPECT_EQ(end, -1);
}

TEST_F(Controls, MultiLineReadOnlyStaysReadOnlyWhenReEnabled) {
  HWND e = Control("EDIT", ES_MULTILINE | ES_READONLY, 15, "a\nb", 120, 60);
  GtkWidget* scroller = static_cast<GtkWidget*>(e->userData2);
  // A multi-line edit keeps a scroller in userData2, and the text view is its child; a single-line
  // edit keeps the entry directly.
  GtkTextView* view = GTK_TEXT_VIEW(gtk_bin_get_child(GTK_BIN(scroller)));
  // Disabling and enabling again must not simply make the view editable: ES_READONLY has to
  // outlast the round trip.
  SendMessage(e, WM_ENABLE, 0, 0);
  SendMessage(e, WM_ENABLE, 1, 0);
  EXPECT_FALSE(gtk_text_view_get_editable(view));
  char buf[16];
  GetWindowText(e, buf, sizeof buf);
  EXPECT_STREQ(buf, "a\nb");
}

// A long unbroken run wraps by characters (wrapped at words, GTK took
// seconds to lay out a 100,000-character word); ordinary words wrap at
// blanks again once the run is gone, however the text came.
TEST_F(Controls, AMultiLineEditWrapsALongUnbrokenRunByCharacters) {
  HWND e = Control("EDIT", ES_MULTILINE, 19, "", 120, 40);
  GtkTextView* view = GTK_TEXT_VIEW(gtk_bin_get_child(GTK_BIN(static_cast<GtkWidget*>(e->userData2))));
  const std::string word(100000, 'x');
  SetWindowText(e, word.c_str());
  EXPECT_EQ(gtk_text_view_get_wrap_mode(view), GTK_WRAP_CHAR);
  EXPECT_EQ(static_cast<size_t>(SendMessage(e, WM_GETTEXTLENGTH, 0, 0)), word.size()) << "kept whole";
  SetWindowText(e, "say a few words");
  EXPECT_EQ(gtk_text_view_get_wrap_mode(view), GTK_WRAP_WORD_CHAR);
  // This goes straight into the GTK buffer, past SetWindowText, so the wrap mode has to follow
  // changes of the buffer itself and not only the layer's own text message.
  gtk_text_buffer_insert_at_cursor(gtk_text_view_get_buffer(view), word.c_str(), -1);  // pasted
  EXPECT_EQ(gtk_text_view_get_wrap_mode(view), GTK_WRAP_CHAR);
}

// The keyboard goes to the text itself, so what is typed next lands in it.
TEST_F(Controls, FocusOnAMultiLineEditGoesToItsText) {
  HWND e = Control("EDIT", ES_MULTILINE, 18, "", 120, 40);
  GtkWidget* scroller = static_cast<GtkWidget*>(e->userData2);
  GtkWidget* view = gtk_bin_get_child(GTK_BIN(scroller));
  SetFocus(e);
  // The two views of the focus differ: the layer names the edit's window, while GTK's focus sits
  // on the text view inside the scroller.
  EXPECT_EQ(GetFocus(), e);
  EXPECT_TRUE(gtk_widget_is_focus(view));
  EXPECT_FALSE(gtk_widget_is_focus(scroller));
}

// List boxes.
std::string ItemText(HWND list, int i) {
  // LB_GETTEXT is given no buffer size, so items read through this helper must stay under 64 bytes
  // with their terminator.
  char buf[64] = {0};
  SendMessage(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf));
  return buf;
}

TEST_F(Controls, SortedListsInsertBeforeEqualItemsIgnoringCase) {
  HWND l = Control("LISTBOX", LBS_SORT, 16, nullptr, 150, 120);
  SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("beta"));
  SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("alpha"));
  // The answer is the index where the item landed. The list holds alpha, beta; "BETA" equals beta
  // without regard to case and goes in front of it at 1, which pushes beta to 2 and lets zulu land
  // at 3.
  EXPECT_EQ(SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("BETA")), 1);
  EXPECT_EQ(SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("zulu")), 3);
  EXPECT_EQ(ItemText(l, 1), "BETA");
  EXPECT_EQ(ItemText(l, 2), "beta");
}

TEST_F(Controls, DeletingMovesTheCaretAndBadIndicesAnswerErr) {
  HWND l = Control("LISTBOX", 0, 17, nullptr, 150, 120);
  for (const char* t : {"a", "b", "c"}) SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  SendMessage(l, LB_SETCARETINDEX, 2, 0);
  // LB_DELETESTRING answers the number of items left. Removing item 0 pulls the caret from 2 to 1,
  // so it stays on "c"; the next delete removes the caret's own item, and the caret becomes -1.
  EXPECT_EQ(SendMessage(l, LB_DELETESTRING, 0, 0), 2);
  EXPECT_EQ(SendMessage(l, LB_GETCARETINDEX, 0, 0), 1);
  EXPECT_EQ(SendMessage(l, LB_DELETESTRING, 1, 0), 1);
  EXPECT_EQ(SendMessage(l, LB_GETCARETINDEX, 0, 0), -1);
  // One item is left here, so 5 lies past the end. The -3 arrives as a huge unsigned WPARAM and
  // must be refused as well, not used as an offset in front of the list.
  for (UINT msg : {LB_DELETESTRING, LB_GETTEXTLEN, LB_GETITEMDATA, LB_SETCARETINDEX, LB_SETTOPINDEX}) {
    EXPECT_EQ(SendMessage(l, msg, 5, 0), LB_ERR) << msg;
    EXPECT_EQ(SendMessage(l, msg, static_cast<WPARAM>(-3), 0), LB_ERR) << msg;
  }
  char buf[8];
  EXPECT_EQ(SendMessage(l, LB_GETTEXT, 7, reinterpret_cast<LPARAM>(buf)), LB_ERR);
  EXPECT_EQ(SendMessage(l, LB_SETITEMDATA, 7, 1), LB_ERR);
  EXPECT_EQ(SendMessage(l, LB_INSERTSTRING, 9, reinterpret_cast<LPARAM>("x")), LB_ERR);
  // LB_SETSEL takes the on/off flag in wParam and the index in lParam, so 9 is the bad index.
  EXPECT_EQ(SendMessage(l, LB_SETSEL, 1, 9), LB_ERR);
}

TEST_F(Controls, ExtendedSelectionByClicks) {
  HWND l = Control("LISTBOX", LBS_EXTENDEDSEL, 18, nullptr, 150, 150);
  for (int i = 0; i < 7; ++i) SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("item"));
  // Rows are 18 pixels high, so item 2 is clicked at y = 41. Only the button-up message is sent:
  // that is where the list box makes its selection. Seven rows need 126 of the 150 pixels, so
  // nothing is scrolled and the arithmetic holds.
  auto click = [&](int item, WPARAM keys) {
    SendMessage(l, WM_LBUTTONUP, keys, MAKELPARAM(5, item * 18 + 5));
  };
  click(2, 0);
  // Shift extends from the item clicked before: 2 to 5, four items. The later Control click
  // switches 3 off alone, leaving 2, 4 and 5. Each click notifies once, three in all.
  click(5, MK_SHIFT);
  EXPECT_EQ(SendMessage(l, LB_GETSELCOUNT, 0, 0), 4);
  for (int i = 2; i <= 5; ++i) EXPECT_EQ(SendMessage(l, LB_GETSEL, i, 0), 1) << i;
  click(3, MK_CONTROL);
  EXPECT_EQ(SendMessage(l, LB_GETSEL, 3, 0), 0);
  int items[8];
  EXPECT_EQ(SendMessage(l, LB_GETSELITEMS, 8, reinterpret_cast<LPARAM>(items)), 3);
  EXPECT_EQ(items[0], 2);
  EXPECT_EQ(items[1], 4);
  EXPECT_EQ(Notifications(LBN_SELCHANGE, l), 3);
  Log().clear();
  // An index of -1 clears the current selection. As a change made by the program, it must not
  // notify.
  SendMessage(l, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_EQ(Notifications(LBN_SELCHANGE, l), 0);
}

TEST_F(Controls, TypedLettersSearchFromTheItemAfterTheCaretAndWrap) {
  HWND l = Control("LISTBOX", 0, 19, nullptr, 150, 120);
  for (const char* t : {"apple", "banana", "avocado"}) SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  SendMessage(l, LB_SETCARETINDEX, 2, 0);
  // The search starts behind the caret at 2, wraps to the top and finds "apple" at 0, not
  // "avocado" where the caret stood. Letter case does not matter.
  EXPECT_EQ(SendMessage(l, WM_CHAR, 'A', 0), 0);
  EXPECT_EQ(SendMessage(l, LB_GETCARETINDEX, 0, 0), 0);
  // A start of -1 searches from the first item: "AV" passes over "apple" and matches the beginning
  // of "avocado". The exact search below starts behind 2 and wraps round to 1.
  EXPECT_EQ(SendMessage(l, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("AV")), 2);
  EXPECT_EQ(SendMessage(l, LB_FINDSTRINGEXACT, 2, reinterpret_cast<LPARAM>("BANANA")), 1);
}

TEST_F(Controls, ItemFromPointMissesTheSeparatorRow) {
  HWND l = Control("LISTBOX", 0, 20, nullptr, 150, 120);
  for (int i = 0; i < 3; ++i) SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("row"));
  EXPECT_EQ(SendMessage(l, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 20)), 1);
  // The last pixel line of a row is its separator and belongs to no item: row 0 covers y = 0 to
  // 17, so 17 misses while 20 falls in row 1. The point at 70 lies below the third row, which ends
  // at 54.
  EXPECT_EQ(SendMessage(l, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 17)), 0xFFFF);
  EXPECT_EQ(SendMessage(l, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 70)) & 0xFFFF, 0xFFFF);
  RECT r;
  EXPECT_EQ(SendMessage(l, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r)), 0);
  EXPECT_EQ(r.top, 18);
  // The item's rectangle does include the separator line: 18 to 36 is the full row height, so
  // neighbouring rectangles touch.
  EXPECT_EQ(r.bottom, 36);
}

// Combo boxes.
TEST_F(Controls, PopupTitlesAreUniqueAndBadIndicesAnswerErr) {
  HWND c = Control("COMBOBOX", CBS_DROPDOWNLIST, 21, nullptr, 150, 200);
  RECT r;
  GetWindowRect(c, &r);
  // The height of 200 asked for is not the window's height; the closed box measures 28.
  EXPECT_EQ(r.bottom - r.top, 28);
  for (const char* t : {"one", "two", "one"}) SendMessage(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  // Adding a title that is already there takes the old entry out and appends the new one: one,
  // two, one leaves two, one. Hence the count of 2, and "one" at index 1.
  EXPECT_EQ(SendMessage(c, CB_GETCOUNT, 0, 0), 2);
  char buf[16];
  SendMessage(c, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(buf));
  EXPECT_STREQ(buf, "one");
  EXPECT_EQ(SendMessage(c, CB_GETLBTEXT, 5, reinterpret_cast<LPARAM>(buf)), CB_ERR);
  EXPECT_EQ(SendMessage(c, CB_GETLBTEXTLEN, static_cast<WPARAM>(-2), 0), CB_ERR);
  EXPECT_EQ(SendMessage(c, CB_DELETESTRING, 9, 0), CB_ERR);
  EXPECT_EQ(SendMessage(c, CB_SETCURSEL, 9, 0), CB_ERR);
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), -1);
  Log().clear();
  EXPECT_EQ(SendMessage(c, CB_SETCURSEL, 1, 0), 1);
  EXPECT_EQ(Notifications(CBN_SELCHANGE, c), 0);
}

TEST_F(Controls, SettingAnEditableComboSendsNoEditChange) {
  HWND c = Control("COMBOBOX", CBS_DROPDOWN, 22, nullptr, 150, 200);
  SendMessage(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("alpha"));
  Log().clear();
  SetWindowText(c, "alpha");
  EXPECT_EQ(Notifications(CBN_EDITCHANGE, c), 0);
  // The text set matches an item, so that item becomes the current one although CB_SETCURSEL was
  // not sent.
  EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), 0);
  char buf[4] = "xx";
  // Here -1 is no error: the answer is length 0 and an empty string. The buffer starts as "xx" to
  // show that it really is written.
  EXPECT_EQ(SendMessage(c, CB_GETLBTEXT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(buf)), 0);
  EXPECT_STREQ(buf, "");
}

// Scroll bars.
TEST_F(Controls, ScrollBarOrientationFollowsItsShape) {
  // Both bars are made with style 0, so only the size tells them apart: wider than high scrolls
  // horizontally, higher than wide vertically. The parent then gets WM_HSCROLL or WM_VSCROLL to
  // match.
  HWND h = Control("SCROLLBAR", 0, 23, nullptr, 200, 15);
  HWND v = Control("SCROLLBAR", 0, 24, nullptr, 15, 200);
  Log().clear();
  g_signal_emit_by_name(static_cast<GtkWidget*>(h->userData2), "change-value", GTK_SCROLL_PAGE_FORWARD, 0.0, nullptr);
  gboolean ret;
  g_signal_emit_by_name(static_cast<GtkWidget*>(v->userData2), "change-value", GTK_SCROLL_STEP_BACKWARD, 0.0, &ret);
  EXPECT_EQ(CountMessages(WM_HSCROLL, parent_), 1);
  EXPECT_EQ(CountMessages(WM_VSCROLL, parent_), 1);
  for (const Recorded& r : Log()) {
    if (r.msg == WM_HSCROLL) {
      EXPECT_EQ(LOWORD(r.wParam), SB_PAGERIGHT);
      EXPECT_EQ(r.lParam, reinterpret_cast<LPARAM>(h));
    }
    if (r.msg == WM_VSCROLL) { EXPECT_EQ(LOWORD(r.wParam), SB_LINEUP); }
  }
}

// A control laid out smaller than GTK can draw it (a label wider than its
// frame, a bar sized down to a few pixels) gets the room GTK needs and is
// drawn inside its frame only.
TEST_F(Controls, AControlTooSmallForItsPartsIsClippedToItsFrame) {
  // Made before the controls, so that GTK warnings from their creation and layout count too.
  GtkComplaints complaints;
  const struct {
    const char* cls;
    DWORD style;
    const char* text;
    int w, h;
  } kCases[] = {{"SCROLLBAR", 0, nullptr, 15, 200},
                {"SCROLLBAR", 0, nullptr, 15, 4},
                {"SCROLLBAR", 0, nullptr, 4, 15},
                {"SCROLLBAR", 0, nullptr, 1, 1},
                {"BUTTON", BS_AUTORADIOBUTTON, "A label far wider than its control", 40, 12},
                {"BUTTON", BS_AUTOCHECKBOX, "Another label too wide to fit", 30, 12}};
  int id = 30;
  for (const auto& c : kCases) {
    HWND control = Control(c.cls, c.style, id++, c.text, c.w, c.h);
    // A scroll bar's slot is its native control itself.
    GtkWidget* widget = c.text ? Native(control) : static_cast<GtkWidget*>(control->userData2);
    ASSERT_NE(widget, nullptr) << c.cls << " " << c.w << " x " << c.h;
    // GTK reports a width of 1 until a widget has been laid out. Even the 1 x 1 bar gets past
    // this, since it is given the room GTK needs and not its frame's size.
    ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_allocated_width(widget) > 1; }));
    Pump(30);
    GtkAllocation given;
    GtkRequisition least;
    gtk_widget_get_allocation(widget, &given);
    gtk_widget_get_preferred_size(widget, &least, nullptr);
    // Two rules are checked: the widget gets at least GTK's minimum size, and, where the frame is
    // smaller than that, its clip stays within the frame. The first without the second would let
    // it draw over its neighbours.
    EXPECT_GE(given.width, least.width) << c.cls << " " << c.w << " x " << c.h;
    EXPECT_GE(given.height, least.height) << c.cls << " " << c.w << " x " << c.h;
    if (c.w >= least.width && c.h >= least.height) continue;  // fits: GTK's own clip
    GtkAllocation clip;
    gtk_widget_get_clip(widget, &clip);
    EXPECT_LE(clip.width, c.w) << c.cls << " " << c.w << " x " << c.h;
    EXPECT_LE(clip.height, c.h) << c.cls << " " << c.w << " x " << c.h;
  }
  EXPECT_EQ(complaints.count, 0) << complaints.last;
}

TEST_F(Controls, SetRangeMovesAPositionOutsideTheNewRange) {
  HWND s = Control("SCROLLBAR", 0, 25, nullptr, 200, 15);
  SendMessage(s, SBM_SETPOS, 80, 0);
  EXPECT_EQ(SendMessage(s, SBM_GETPOS, 0, 0), 80);
  // SBM_SETRANGE answers the old position when it had to move it, and 0 when it did not. Position
  // 80 lies outside 0 to 50, so the answer is 80 and the position goes to 0, not to the nearer end
  // at 50. Further down, 30 still fits: the answer is 0 and 30 stays.
  EXPECT_EQ(SendMessage(s, SBM_SETRANGE, 0, 50), 80);
  EXPECT_EQ(SendMessage(s, SBM_GETPOS, 0, 0), 0);
  SendMessage(s, SBM_SETRANGE, 0, 100);
  SendMessage(s, SBM_SETPOS, 30, 0);
  EXPECT_EQ(SendMessage(s, SBM_SETRANGE, 0, 50), 0);
  EXPECT_EQ(SendMessage(s, SBM_GETPOS, 0, 0), 30);
  // Range 0 to 100 with a page of 10. The page shortens the travel, so the middle of the bar is
  // position 45, not 50.
  SCROLLINFO info{sizeof info, 0, 0, 100, 10, 0, 0};
  EXPECT_EQ(ScrollPosFromValue(info, 0.5), 45);
}

TEST_F(Controls, AFullPageRemovesTheBuiltInBar) {
  HWND l = Control("LISTBOX", WS_VSCROLL, 26, nullptr, 150, 100);
  // WS_VSCROLL only allows the bar; it is made when the rows outgrow the window. Twenty rows of 18
  // pixels need 360 of the 100 available.
  EXPECT_EQ(l->vScroll, nullptr);  // nothing to scroll yet
  for (int i = 0; i < 20; ++i) SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("row"));
  EXPECT_NE(l->vScroll, nullptr);
  EXPECT_NE(l->style & WS_VSCROLL, 0u);
  // A page of 80 covers the whole range of 0 to 50, so there is nothing to scroll. The bar and the
  // style bit must go together, as code may look at either.
  SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE, 0, 50, 80, 0, 0};
  SetScrollInfo(l, SB_VERT, &info, TRUE);
  EXPECT_EQ(l->vScroll, nullptr);
  EXPECT_EQ(l->style & WS_VSCROLL, 0u);
}

TEST_F(Controls, ProgressShowsPercentagesAndHidesWhenDisabled) {
  HWND p = Control("msctls_progress32", 0, 27, nullptr, 150, 15);
  GtkWidget* bar = Native(p);
  // A position above 100 is held at a full bar; 25 then gives a fraction of 0.25.
  SendMessage(p, PBM_SETPOS, 150, 0);
  EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(bar)), 1.0);
  SendMessage(p, PBM_SETPOS, 25, 0);
  EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(bar)), 0.25);
  SendMessage(p, WM_ENABLE, 0, 0);
  EXPECT_FALSE(gtk_widget_get_visible(bar));
}

// Each colour message keeps its colour apart from the other and answers the
// one it replaces.
TEST_F(Controls, ProgressKeepsItsTwoColoursApart) {
  HWND p = Control("msctls_progress32", 0, 28, nullptr, 150, 15);
  // One message to send and the answer expected. The steps alternate between the two colours, so a
  // shared slot would show: the third step must answer the bar colour of the first, not the
  // background set in between. Going back to CLR_DEFAULT is stored like another colour and is
  // answered by the last step.
  struct Step {
    UINT msg;
    COLORREF colour, before;
  } steps[] = {
      {PBM_SETBARCOLOR, 0x0000ff, CLR_DEFAULT},
      {PBM_SETBKCOLOR, 0x303030, CLR_DEFAULT},
      {PBM_SETBARCOLOR, 0x00ff00, 0x0000ff},
      {PBM_SETBKCOLOR, CLR_DEFAULT, 0x303030},
      {PBM_SETBKCOLOR, 0x101010, CLR_DEFAULT},
  };
  // The order matters, as each answer depends on the steps before it. The result is narrowed to
  // COLORREF so that the comparison is between values of the same width.
  for (const Step& s : steps)
    EXPECT_EQ(static_cast<COLORREF>(SendMessage(p, s.msg, 0, static_cast<LPARAM>(s.colour))), s.before)
        << s.msg << " " << s.colour;
}

}  // namespace
