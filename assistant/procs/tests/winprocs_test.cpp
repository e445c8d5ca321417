// The WIN procedures against a synthetic window tree.
#include "assistant/procs/winprocs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "assistant/procs/tests/wincalls.h"

namespace {

using Lines = std::vector<std::string>;
using WinProcs = WinCalls;

// The text Call hands back for a window atom, built from its index in the synthetic tree. The null
// window is spelled out as "HWND0" in the tests.
std::string H(int index) { return "HWND" + FakeWindows::Hex(index); }

// Fractions are cut toward zero before the lookup: 2.9 asks for panel 2, where rounding would ask
// for 3. A panel number off either end, 16 or -1, gives the null window, whereas an id that no
// window has is an error.
TEST_F(WinProcs, PanelsAndIdsTruncateAndRefuseWhatNoIntHolds) {
  tree.panels[2] = kDialog;
  EXPECT_EQ(Call(WINpanel, {Num(2.9)}), H(kDialog));
  EXPECT_EQ(Call(WINpanel, {Num(16)}), "HWND0");
  EXPECT_EQ(Call(WINpanel, {Num(-1)}), "HWND0");
  main.ClearLines();
  EXPECT_EQ(Call(WINbyid, {Num(-0.5)}), H(kLabel)) << "-0.5 asks for id 0, the label's";
  EXPECT_EQ(Call(WINbyid, {Num(4)}), "error: can't find this window");
  // Index 1 counts from the ClearLines above, so this belongs to the first WINbyid call and shows
  // -0.5 going out as a plain 0. Sent also empties the record, which the check after the loop
  // depends on.
  EXPECT_EQ(Sent()[1], "0 FINDBYID2 ISNULLWINDOW1");
  // Not a number, too large on either side, and infinite: C++ leaves the conversion of these to an
  // integer undefined, so they must be refused before it.
  for (double bad : {std::nan(""), 1e20, -1e20, std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(Call(WINpanel, {Num(bad)}), "error: bad type") << bad;
    EXPECT_EQ(Call(WINbyid, {Num(bad)}), "error: bad type") << bad;
    EXPECT_EQ(Call(WINclkmen, {Word("x"), Num(bad), Win(kMain)}), "error: bad type") << bad;
  }
  EXPECT_EQ(Sent(), Lines{}) << "a refused number sends nothing";
}

// The third word of the rule's body says how the title argument is read. With any_word there the
// title comes out empty although the argument is "ok"; with any_string or _quotedphrase the
// argument counts.
TEST_F(WinProcs, TitlesAreReadByTheRulesPattern) {
  RCLRule* neither = Rule("window", {"the", "window", "any_word"});
  main.ClearLines();
  EXPECT_EQ(Call(WINbyname, {Word("the"), Word("window"), Word("ok")}, neither), H(kEdge))
      << "the empty title, the first untitled window's";
  EXPECT_EQ(Sent()[1], "\"\" FINDBYNAME2 ISNULLWINDOW1");
  RCLRule* byString = Rule("window", {"the", "window", "any_string"});
  EXPECT_EQ(Call(WINbyname, {Word("the"), Word("window"), Text("ok")}, byString), H(kDialogOk));
  RCLRule* quoted = Rule("window", {"the", "window", "_quotedphrase"});
  // A quoted phrase arrives as a list of word atoms. Joined with a blank they give "frame rate:",
  // which finds the label without regard to case.
  EXPECT_EQ(Call(WINbyname, {Word("the"), Word("window"),
                             Node(kXList, nullptr, {Leaf(w.NewWord("frame")), Leaf(w.NewWord("rate:"))})},
                 quoted),
            H(kLabel));
  // The same title asked for as a label gives the field beside it, not the label window itself.
  EXPECT_EQ(Call(WINbylabel, {Word("the"), Word("window"), Text("Frame Rate:")}, byString), H(kNear));
  EXPECT_EQ(Call(WINbylabel, {Word("the"), Word("window"), Text("Nothing")}, byString),
            "error: can't find this label");
  EXPECT_EQ(Call(WINbyname, {Text("ok")}), "error: this needs its rule");
}

// With four arguments the parent is child 0 and the sought value child 3. With five, six or seven
// the parent is child 3 and the value is the last child.
TEST_F(WinProcs, ChildLookupsTakeTheirPlacesByTheArgumentCount) {
  // any_string stands at both 3 and 5, so this one rule fits the four-argument and the
  // six-argument call.
  RCLRule* r = Rule("window", {"_window", "x", "x", "any_string", "x", "any_string"});
  EXPECT_EQ(Call(WINchildbyname, {Win(kDialog), Word("x"), Word("x"), Text("OK")}, r), H(kDialogOk));
  EXPECT_EQ(Call(WINchildbyname, {Word("x"), Word("x"), Word("x"), Win(kMain), Word("x"), Text("OK")}, r),
            H(kMainOk));
  // The two lookups report a miss differently: by name it is the null window, by label an error.
  EXPECT_EQ(Call(WINchildbyname, {Win(kDialog), Word("x"), Word("x"), Text("Cancel")}, r), "HWND0");
  EXPECT_EQ(Call(WINchildbylabel, {Win(kDialog), Word("x"), Word("x"), Text("Cancel")}, r),
            "error: can't find the target window");
  EXPECT_EQ(Call(WINchildbylabel, {Win(kDialog), Word("x"), Word("x"), Text("frame rate:")}, r), H(kNear));
  EXPECT_EQ(Call(WINchildbyclass, {Word("x"), Word("x"), Word("x"), Win(kDialog), Text("edit")}), H(kEdge));
  EXPECT_EQ(Call(WINchildbyid, {Win(kDialog), Word("x"), Word("x"), Num(1002.7)}), H(kFar));
  std::vector<RCLXTree*> seven = Pad(7);
  // Call frees the nodes it is given and no others, so a placeholder taken out of the list must be
  // released before its slot is overwritten, or it leaks.
  RCLXTree::Release(seven[3]);
  seven[3] = Win(kDialog);
  RCLXTree::Release(seven[6]);
  seven[6] = Num(1003);
  EXPECT_EQ(Call(WINchildbyid, seven), H(kBelow));
}

TEST_F(WinProcs, FloatingTitlesAndTheTopLevelWindows) {
  const int render = tree.Add({"Render", "Float", 0, 0, 0, 10, 10, -1});
  const int graph = tree.Add({"Graph", "Float", 0, 0, 0, 10, 10, -1});
  // The -1 is a slot with no window between two filled ones: WINalltop must step over it and still
  // reach the second.
  tree.floating = {render, -1, graph};
  // With three arguments the title is child 1, so "RENDER" wins over the "Graph" after it; with
  // five it is child 4.
  EXPECT_EQ(Call(WINfloating, {Word("x"), Text("RENDER"), Text("Graph")}), H(render));
  EXPECT_EQ(Call(WINfloating, {Word("x"), Text("Render"), Word("x"), Word("x"), Text("graph")}), H(graph));
  // The order is part of the result: main window, floating windows by slot, then the popup.
  EXPECT_EQ(Call(WINalltop, {}), "(" + H(kMain) + " " + H(render) + " " + H(graph) + " " + H(kDialog) + ")");
  tree.popup = -1;
  tree.main = -1;
  // Without a main window the whole list fails, with the same error as WINmain, while a missing
  // popup is just the null window.
  EXPECT_EQ(Call(WINalltop, {}), "error: can't find the main window");
  EXPECT_EQ(Call(WINmain, {}), "error: can't find the main window");
  EXPECT_EQ(Call(WINpopup, {}), "HWND0");
}

// The windows the main program names by a role: the one under the mouse,
// the active one and the status window, each the null window when there
// is none (no error, unlike the main window).
TEST_F(WinProcs, WindowsOfARoleOrTheNullWindow) {
  // role points into the fixture's tree, so writing through it changes what the synthetic program
  // answers to the next call.
  const struct {
    RCLProc proc;
    int* role;
    int window;
  } cases[] = {{WINmouse, &tree.mouse, kNear}, {WINactive, &tree.active, kDialog}, {WINstatus, &tree.status, kLabel}};
  for (const auto& c : cases) {
    *c.role = c.window;
    EXPECT_EQ(Call(c.proc, {}), H(c.window)) << c.window;
    *c.role = -1;
    EXPECT_EQ(Call(c.proc, {}), "HWND0") << c.window;
  }
}

TEST_F(WinProcs, PropertiesOfAWindowAndOfTheNullWindow) {
  // The four numbers after the id are left, top, right and bottom. Size is 110 - 10 = 100 by 70 -
  // 20 = 50, and place is the corner 10, 20.
  tree.windows[kNear] = {"Render", "Butt", 1021, 10, 20, 110, 70, kDialog};
  EXPECT_EQ(Call(WINname, {Word("x"), Word("x"), Word("x"), Win(kNear)}), "Render");
  EXPECT_EQ(Call(WINclass, {Word("x"), Word("x"), Word("x"), Win(kNear)}), "Butt");
  EXPECT_EQ(Call(WINwinid, {Word("x"), Word("x"), Word("x"), Win(kNear)}), NumberText(1021));
  EXPECT_EQ(Call(WINposize, {Word("x"), Word("x"), Word("x"), Win(kNear), Word("size")}),
            "[1.0000000000000000e+02,5.0000000000000000e+01]");
  EXPECT_EQ(Call(WINposize, {Word("x"), Word("x"), Word("x"), Win(kNear), Word("place")}),
            "[1.0000000000000000e+01,2.0000000000000000e+01]");
  EXPECT_EQ(Call(WINparent, {Word("x"), Word("x"), Word("x"), Win(kNear)}), H(kDialog));
  main.ClearLines();
  // Whether the null window is valid has a proper answer, 0, settled without a request. WINenable
  // has nothing to act on and reports an error instead.
  EXPECT_EQ(Call(WINvalid, {Word("x"), Word("x"), Word("x"), Null()}), NumberText(0));
  EXPECT_EQ(Sent(), Lines{}) << "the null window is known to be none";
  EXPECT_EQ(Call(WINenable, {Word("x"), Word("x"), Word("x"), Null()}), "error: reference to non-existent window");
  EXPECT_EQ(Call(WINvalid, {Word("x"), Word("x"), Word("x"), Win(kNear)}), NumberText(1));
  // Whatever a request pushes on the main program's stack must be taken off again, after errors as
  // well, or it would pile up under later commands.
  EXPECT_EQ(StackDepth(), 0u);
}

// A move carries the whole frame, so changing the size needs the present corner and changing the
// place needs the present size.
TEST_F(WinProcs, MovingAndSizingKeepsTheOtherHalfOfTheFrame) {
  tree.windows[kNear] = {"", "Edit", 0, 10, 20, 110, 70, kDialog};
  EXPECT_EQ(Call(WINsetposize, {Word("x"), Win(kNear), Word("x"), Word("x"), Word("size"), Point(100.5, 50.5)}),
            "none");
  EXPECT_EQ(Call(WINsetposize, {Word("x"), Win(kNear), Word("x"), Word("x"), Word("place"), Point(30, 40)}), "none");
  const std::string near = std::to_string(kNear);
  // 100.5 by 50.5 rounds to 100 by 50, so the corner 10, 20 gives right 110 and bottom 70. The
  // place 30, 40 then keeps that size: 30 + 100 = 130 and 40 + 50 = 90.
  EXPECT_EQ(Done(), (Lines{"move " + near + " 10 20 110 70", "move " + near + " 30 40 130 90"}))
      << "100.5 and 50.5 go to the even neighbours";
  EXPECT_EQ(Call(WINsetposize, {Word("x"), Win(kNear), Word("x"), Word("x"), Word("size"), Num(3)}),
            "error: bad type");
  // 1e20 is finite but fits no int coordinate, so it is refused like a value that is no point at
  // all.
  EXPECT_EQ(Call(WINsetposize, {Word("x"), Win(kNear), Word("x"), Word("x"), Word("size"), Point(1e20, 1)}),
            "error: bad type");
}

TEST_F(WinProcs, NewTitlesFromNumbersWordsAndStrings) {
  // A number becomes a short title: "2.5", not the text its atom carries,
  // "2.5000000000000000e+00".
  const struct {
    double number;
    const char* title;
  } kCases[] = {{2.5, "2.5"}, {3, "3"}, {1e20, "1e+20"}};
  for (const auto& c : kCases) {
    std::vector<RCLXTree*> args = Pad(7);
    RCLXTree::Release(args[1]);
    args[1] = Win(kNear);
    RCLXTree::Release(args[6]);
    args[6] = Num(c.number);
    EXPECT_EQ(Call(WINsetname, args), "none");
    EXPECT_EQ(Call(WINname, {Word("x"), Word("x"), Word("x"), Win(kNear)}), c.title);
  }
  // Six placeholders and the point make seven arguments again, window at 1 and value at 6, so the
  // error comes from the point and not from the count.
  std::vector<RCLXTree*> args = Pad(6);
  RCLXTree::Release(args[1]);
  args[1] = Win(kNear);
  args.push_back(Point(1, 2));
  EXPECT_EQ(Call(WINsetname, args), "error: bad type");
}

// The argument count chooses both where the window stands and which command goes out. Closing with
// two arguments sends CLOSEWINDOW1 and with three the P form; for clicks it is the other way
// round.
TEST_F(WinProcs, CloseClickAndMenuWordsFollowTheArgumentCount) {
  Call(WINclose, {Word("x"), Win(kNear)});
  Call(WINclose, {Word("x"), Win(kNear), Word("x")});
  Call(WINclk, {Word("x"), Win(kDialogOk)});
  Call(WINclk, {Word("x"), Word("x"), Win(kDialogOk)});
  // Six arguments put the menu id at child 1, seven at child 4; the window comes last in both.
  std::vector<RCLXTree*> six = Pad(5);
  RCLXTree::Release(six[1]);
  six[1] = Num(40002.5);
  six.push_back(Win(kMain));
  Call(WINclkmen, six);
  std::vector<RCLXTree*> seven = Pad(6);
  RCLXTree::Release(seven[4]);
  seven[4] = Num(40003.5);
  seven.push_back(Word("main"));
  Call(WINclkmen, seven);
  const std::string n = std::to_string(kNear), ok = std::to_string(kDialogOk), m = std::to_string(kMain);
  // Menu ids round half to even, unlike the truncated panel numbers: 40002.5 goes to 40002 and
  // 40003.5 to 40004.
  EXPECT_EQ(Done(), (Lines{"CLOSEWINDOW1 " + n, "PCLOSEWINDOW1 " + n, "PCLICKBUTTON1 " + ok, "CLICKBUTTON1 " + ok,
                           "PCLICKMENUID2 " + m + " 40002", "CLICKMENUID2 -1 40004"}))
      << "a word for the window is sent as the null window";
  EXPECT_EQ(Call(WINclose, {Word("x"), Null()}), "error: reference to non-existent window");
}

TEST_F(WinProcs, CheckBoxesAreClickedOnlyWhenTheirStateDiffers) {
  tree.windows[kNear] = {"Auto", "Chekr", 1, 0, 0, 1, 1, kDialog};
  // Eight arguments, with the window at child 1 and the wanted state at child 7. The nodes are
  // built anew for each call because Call frees them.
  auto set = [&](double state) {
    std::vector<RCLXTree*> args = Pad(7);
    RCLXTree::Release(args[1]);
    args[1] = Win(kNear);
    args.push_back(Of("checkedornot", state));
    return Call(WINsetchecked, args);
  };
  EXPECT_EQ(set(0), "none");
  EXPECT_EQ(Done(), Lines{}) << "already clear";
  EXPECT_EQ(StackDepth(), 0u) << "the duplicate was popped";
  EXPECT_EQ(set(1.9), "none");
  EXPECT_EQ(Done(), Lines{"CLICKBUTTON1 " + std::to_string(kNear)}) << "1.9 wants state 1: one click";
  EXPECT_EQ(StackDepth(), 0u);
  // Undetermined, the switch turns on through off: as many clicks as it takes.
  const std::string click = "CLICKBUTTON1 " + std::to_string(kNear);
  // From state 2 one click gives 0 and the next gives 1. A single click for any difference would
  // leave the box off when on was wanted.
  for (const auto& [want, clicks] : {std::pair{0, Lines{click}}, std::pair{1, Lines{click, click}}}) {
    tree.windows[kNear].state = 2;
    EXPECT_EQ(set(want), "none");
    EXPECT_EQ(Done(), clicks) << "undetermined, wanting " << want;
    EXPECT_EQ(tree.windows[kNear].state, want);
    EXPECT_EQ(StackDepth(), 0u);
  }
  RCLRule* r = Rule("checkedornot", {"x", "x", "x", "_window"});
  // The last pass of the loop left the box at state 1, which is read back here.
  EXPECT_EQ(Call(WINchecked, {Word("x"), Word("x"), Word("x"), Win(kNear)}, r), NumberText(1));
  EXPECT_EQ(Call(WINchecked, {Word("x"), Word("x"), Word("x"), Win(kFar)}, r), "error: not a checkbox");
  tree.windows[kFar].cls = "Edit";
  std::vector<RCLXTree*> args = Pad(7);
  RCLXTree::Release(args[1]);
  args[1] = Win(kFar);
  args.push_back(Of("checkedornot", 1));
  EXPECT_EQ(Call(WINsetchecked, args), "error: not a checkbox");
  EXPECT_EQ(StackDepth(), 0u);
}

TEST_F(WinProcs, DropDownEntriesByWholeTextWithoutCase) {
  auto set = [&](int control, const char* text) {
    std::vector<RCLXTree*> args = Pad(7);
    RCLXTree::Release(args[1]);
    args[1] = Win(control);
    args.push_back(Text(text));
    return Call(WINsetoptiontext, args);
  };
  tree.windows[kNear] = {"", "Boxer", 5, 0, 0, 1, 1, kDialog};
  // "Slow" and "slow" are equal without case, so "SLOW" fits indexes 1 and 2 and the lower is
  // taken. "Slowest" is there to catch a match by beginning.
  tree.windows[kNear].options = {"Fast", "Slow", "slow", "Slowest"};
  EXPECT_EQ(set(kNear, "SLOW"), "none");
  EXPECT_EQ(tree.windows[kNear].state, 1) << "the first of two equal entries";
  EXPECT_EQ(set(kNear, "Slowe"), "error: option not found") << "a beginning is not the entry";
  EXPECT_EQ(StackDepth(), 0u);
  tree.windows[kFar] = {"", "Boxer", 6, 0, 0, 1, 1, kDialog};
  EXPECT_EQ(set(kFar, ""), "none");
  EXPECT_EQ(tree.windows[kFar].state, -1) << "an empty text on an empty list selects none";
  EXPECT_EQ(set(kFar, "Fast"), "error: option not found");
  EXPECT_EQ(set(kEdge, "x"), "error: not a dropdown") << "an edit field has no entries";
  EXPECT_EQ(StackDepth(), 0u);
  tree.windows[kBelow] = {"", "Tabber", 7, 0, 0, 1, 1, kDialog};
  // For a tab bar, too, state is the selected index, so the number can be read where there is no
  // text to give.
  tree.windows[kBelow].state = 2;
  EXPECT_EQ(Call(WINoptiontext, {Word("x"), Word("x"), Word("x"), Win(kBelow)}), "") << "a tab bar has no texts";
  EXPECT_EQ(Call(WINoptionnum, {Word("x"), Word("x"), Word("x"), Win(kBelow)}), NumberText(2));
  // Still entry 1: the failed search for "Slowe" left the selection as it was.
  EXPECT_EQ(Call(WINoptiontext, {Word("x"), Word("x"), Word("x"), Win(kNear)}), "Slow");
  EXPECT_EQ(StackDepth(), 0u);
}

TEST_F(WinProcs, EditFieldsAndSpinners) {
  // value passes to Call, which frees it with the other arguments, so a node serves for one call.
  auto set = [&](RCLProc proc, int control, RCLXTree* value) {
    std::vector<RCLXTree*> args = Pad(7);
    RCLXTree::Release(args[1]);
    args[1] = Win(control);
    args.push_back(value);
    return Call(proc, args);
  };
  EXPECT_EQ(set(WINsetedit, kNear, Text("30")), "none");
  EXPECT_EQ(Call(WINedit, {Word("x"), Word("x"), Word("x"), Win(kNear)}), "30");
  EXPECT_EQ(set(WINsetedit, kDialogOk, Text("30")), "error: not an edit field");
  // An edit field takes text and refuses the number 30, although WINsetname would turn one into a
  // title.
  EXPECT_EQ(set(WINsetedit, kNear, Num(30)), "error: bad type");
  tree.windows[kFar] = {"12.5", "Spinner", 8, 0, 0, 1, 1, kDialog};
  EXPECT_EQ(Call(WINspinner, {Word("x"), Word("x"), Word("x"), Win(kFar)}), NumberText(12.5));
  EXPECT_EQ(set(WINsetspinner, kFar, Num(7)), "none") << "a whole number goes out as a real";
  EXPECT_EQ(Call(WINspinner, {Word("x"), Word("x"), Word("x"), Win(kFar)}), NumberText(7));
  EXPECT_EQ(set(WINsetspinner, kFar, Num(std::nan(""))), "error: bad type");
  EXPECT_EQ(set(WINsetspinner, kNear, Num(1)), "error: not a spinner");
  // Text that is no number reads as 0, not as an error.
  tree.windows[kFar].title = "fast";
  EXPECT_EQ(Call(WINspinner, {Word("x"), Word("x"), Word("x"), Win(kFar)}), NumberText(0));
  EXPECT_EQ(StackDepth(), 0u);
}

TEST_F(WinProcs, ChildrenListedShownAndSaid) {
  // _window at body position 2 tells the procedure which argument is the parent. Having no rule
  // and having a rule without _window are separate errors below.
  RCLRule* r = Rule("sentence", {"children", "of", "_window"});
  EXPECT_EQ(Call(WINkids, {Word("children"), Word("of"), Win(kMain)}, r), "(" + H(kMainOk) + ")");
  EXPECT_EQ(Call(WINkids, {Word("children"), Word("of"), Win(kLabel)}, r), "()");
  // The dialog's expected children run in index order from kLabel, leaving out kMainOk, which
  // hangs under the main window.
  std::string all = "(";
  for (int k = kLabel; k < kCount; ++k)
    if (k != kMainOk) all += (all.size() > 1 ? " " : "") + H(k);
  EXPECT_EQ(Call(WINkids, {Word("children"), Word("of"), Win(kDialog)}, r), all + ")");
  EXPECT_EQ(Call(WINkids, {Word("children"), Word("of"), Win(kDialog)}), "error: this needs its rule");
  EXPECT_EQ(Call(WINkids, {Word("children"), Word("of"), Win(kDialog)}, Rule("sentence", {"x"})),
            "error: no window in rule?");

  const int box = tree.Add({"", "Group", 0, 0, 0, 1, 1, kMain});
  tree.Add({"Render", "Butt", 1021, 0, 0, 1, 1, box});
  tree.Add({"", "Boxer", 0, 0, 0, 1, 1, box});
  // Two children give two shown lines with speech on or off; speech adds one sentence with the
  // count, not one per child. Both lists outlive a pass, so they are cleared first.
  for (int speech : {0, 1}) {
    w.speechOn = speech;
    w.showList.Clear();
    w.sayList.Clear();
    Call(WINshowkids, {Word("children"), Word("of"), Win(box)}, r);
    ASSERT_EQ(w.showList.Count(), 2);
    EXPECT_STREQ(w.showList.Text(0), "Name `Render` Class `Butt` ID 1021\n");
    EXPECT_EQ(w.sayList.Count(), speech);
    if (speech) {
      EXPECT_STREQ(w.sayList.Text(0), "2 children.");
    }
  }
  EXPECT_EQ(StackDepth(), 0u);
}

TEST_F(WinProcs, WindowsSaidByTitleClassOrNull) {
  w.speechOn = 1;
  tree.windows[kNear] = {"Render", "Butt", 1021, 0, 0, 1, 1, kDialog};
  tree.windows[kFar] = {"", "Boxer", 0, 0, 0, 1, 1, kDialog};
  tree.windows[kBelow] = {"", "Boxer", 7, 0, 0, 1, 1, kDialog};
  // A title is enough for speech, so ID 1021 goes unsaid. Without a title the class is said, and
  // the ID joins it when it is not 0. The -1 asks for the null window.
  const struct {
    int window;
    const char* said;
  } kCases[] = {{kNear, "window named Render."},
                {kFar, "Unnamed window of class \"Boxer\"."},
                {kBelow, "Unnamed window of class \"Boxer\" and ID 7."},
                {-1, "Null window."}};
  for (const auto& c : kCases) {
    w.showList.Clear();
    w.sayList.Clear();
    Call(WINsay, {Word("say"), c.window < 0 ? Null() : Win(c.window)});
    ASSERT_EQ(w.sayList.Count(), 1) << c.said;
    EXPECT_STREQ(w.sayList.Text(0), c.said);
  }
  // The shown line holds more than the spoken one: the handle, class and ID come along with the
  // title.
  w.showList.Clear();
  Call(WINsay, {Word("say"), Win(kNear)});
  EXPECT_EQ(std::string(w.showList.Text(0)), "Window " + H(kNear) + " named `Render` Class `Butt` ID 1021\n");
  EXPECT_EQ(StackDepth(), 0u);
}

// Without a link every answer read 0, a live child for ever: the walk
// ends with the link.
TEST_F(WinProcs, ADeadLinkEndsTheWalks) {
  RCLRule* r = Rule("sentence", {"children", "of", "_window"});
  w.face->CloseLink();
  EXPECT_EQ(Call(WINkids, {Word("children"), Word("of"), Win(kDialog)}, r), "()");
  // There is no result to compare: the check is that the call returns at all.
  Call(WINshowkids, {Word("children"), Word("of"), Win(kDialog)}, r);
  EXPECT_EQ(Call(WINmain, {}), "error: No Quillmere instance available");
}

TEST_F(WinProcs, AnOpenChangeIsAcceptedFirst) {
  w.face->Begin();
  w.face->AddUndo("Set a.b");
  main.ClearLines();
  Call(WINmain, {});
  // Sent empties the record as it reads, so the lines are kept for several checks. The accept must
  // be at index 0, ahead of the window question, and carries the undo name given above.
  const Lines sent = Sent();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_NE(sent[0].find("\"Parlune: Set a.b\" ACCEPT1"), std::string::npos);
  EXPECT_EQ(w.face->lockState, Locked);  // to the line's end
}

}  // namespace
