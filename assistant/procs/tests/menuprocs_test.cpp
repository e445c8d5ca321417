// The solver, menu, panel, room and view procedures against the synthetic
// main program, and every window and menu procedure with any arguments
// while connected.
#include "assistant/procs/menuprocs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "assistant/engine/rulestore.h"
#include "assistant/procs/proctable.h"
#include "assistant/procs/tests/wincalls.h"

namespace {

using Lines = std::vector<std::string>;
using MenuProcs = WinCalls;

// Three arguments ask whether the main program is open and four ask the opposite, so the same
// state gives yes to one and no to the other. The words themselves are only padding here.
TEST_F(MenuProcs, IsOpenAnswersByTheArgumentCount) {
  EXPECT_EQ(Call(QMisopen, Pad(3)), "yes");
  EXPECT_EQ(Call(QMisopen, Pad(4)), "no");
  w.face->CloseLink();
  EXPECT_EQ(Call(QMisopen, Pad(3)), "no");
  EXPECT_EQ(Call(QMisopen, Pad(4)), "yes");
  EXPECT_EQ(Call(QMsolve, Pad(3)), "error: No Quillmere instance available");
}

// 2.5 and 3.5 lie halfway between two whole numbers and go to the even ones, 2 and 4. Plain
// rounding up would send 3 for the first, and cutting off would send 3 for the second.
TEST_F(MenuProcs, NumbersGoToTheNearestIntHalvesToEven) {
  const struct {
    double x;
    const char* sent;
  } kCases[] = {{2.5, "2"}, {3.5, "4"}, {2.4, "2"}, {-2.5, "-2"}};
  for (const auto& c : kCases) {
    std::vector<RCLXTree*> args = Pad(2);
    args.push_back(Num(c.x));
    EXPECT_EQ(Call(QMclkmen, args), "none");
    EXPECT_EQ(Done(), Lines{std::string("PCLICKMENUID1 ") + c.sent}) << c.x;
  }
  std::vector<RCLXTree*> args = Pad(2);
  args.push_back(Num(40001));
  // The two click procedures differ in the command they send: QMclkmen sends PCLICKMENUID1 and
  // QMclkwmen sends CLICKMENUID1. For QMsolve the count of arguments picks the operand, 0 for
  // three and 1 for four.
  Call(QMclkwmen, args);
  Call(QMsolve, Pad(3));
  Call(QMsolve, Pad(4));
  EXPECT_EQ(Done(), (Lines{"CLICKMENUID1 40001", "RUNSOLVER 0", "RUNSOLVER 1"}));
  main.ClearLines();
  // NaN and 1e20 have no int to round to, so the type error has to come before a line is written.
  for (double bad : {std::nan(""), 1e20}) {
    std::vector<RCLXTree*> more = Pad(2);
    more.push_back(Num(bad));
    EXPECT_EQ(Call(QMchgpan, more), "error: bad type");
  }
  EXPECT_EQ(Sent(), Lines{}) << "nothing sent for a number no int holds";
}

TEST_F(MenuProcs, MenuItemsByTheirText) {
  // The item's text carries an ampersand and, after a tab, its shortcut. Neither takes part in the
  // match, and case is ignored, so "open..." finds it.
  tree.menu = {{"&Open...\tCtrl+O", 40010}};
  EXPECT_EQ(Call(QMclkmenustr, {Word("click"), Text("open...")}), "none");
  // Four arguments choose the other click command, while the text to look for stays the second
  // argument.
  EXPECT_EQ(Call(QMclkmenustr, {Word("click"), Text("x"), Word("x"), Text("OPEN...")}), "none");
  EXPECT_EQ(Done(), (Lines{"PCLICKMENUID1 40010", "CLICKMENUID1 40010"}));
  main.ClearLines();
  EXPECT_EQ(Call(QMclkmenustr, {Word("click"), Text("Close")}), "error: menu item not found");
  // The search works with a copy on the main program's stack. A search that finds nothing must
  // still pop it, or the next command would start with a stray value under its operands.
  EXPECT_EQ(StackDepth(), 0u) << "the kept copy was dropped";
  EXPECT_EQ(Sent().back(), "POP1");
}

TEST_F(MenuProcs, TicksAndGreyedItems) {
  tree.ticked = {40010};
  tree.greyed = {40011};
  EXPECT_EQ(Call(QMischk, {Num(40010), Word("x"), Word("x")}), "yes");
  // One more word turns the question round: item 40010 is ticked, so the four-word form answers
  // no.
  EXPECT_EQ(Call(QMischk, {Num(40010), Word("x"), Word("x"), Word("x")}), "no");
  EXPECT_EQ(Call(QMisgray, {Num(40010), Word("x"), Word("x")}), "no");
  // In the window forms the item's number comes first and the window last, so the window's place
  // moves with the count: fifth here, sixth in the negated form below.
  std::vector<RCLXTree*> five = {Num(40011), Word("x"), Word("x"), Word("x"), Win(kMain)};
  EXPECT_EQ(Call(QMisgrayw, five), "yes");
  std::vector<RCLXTree*> six = {Num(40011), Word("x"), Word("x"), Word("x"), Word("x"), Win(kMain)};
  EXPECT_EQ(Call(QMisgrayw, six), "no");
  EXPECT_EQ(StackDepth(), 0u);
}

TEST_F(MenuProcs, PanelsRoomsAndViewsByTheRulesThatNameThem) {
  std::vector<RCLXTree*> args = Pad(2);
  args.push_back(Num(4));
  Call(QMchgpan, args);
  args = Pad(2);
  args.push_back(Text("Tracking"));
  Call(QMchgroom, args);
  EXPECT_EQ(Done(), (Lines{"SETCURPANEL1 4", "SETROOM1 Tracking"}));

  tree.room = "Tracking";
  tree.panel = 4;
  // The main program has a room and a panel, yet the answer is an error, because an answer is
  // given only through a rule that names the value.
  EXPECT_EQ(Call(QMcurroom, {}), "error: no definition for the room");
  EXPECT_EQ(Call(QMcurpan, {}), "error: no definition for the panel");
  EXPECT_EQ(Call(QMview, {}), "error: no definition for the view");
  // "the tracking room" names the room's value.
  RAtomList body;
  body.Add(w.NewWord("tracking"));
  RCLRule* naming = w.NewRule(w.NewNonTerm("room"), body, Stock(kStockLLgetnmv));
  // The rule's auxiliary holds the room's exact name and its body holds the word a user says.
  naming->SetAuxiliary(Leaf(w.NewAtom("Tracking", w.NewNameSpace("room"))));
  EXPECT_EQ(Call(QMcurroom, {}), "Tracking");
  // The room now equals the rule's body word, but the comparison is with the auxiliary "Tracking",
  // so there is no match.
  tree.room = "tracking";
  EXPECT_EQ(Call(QMcurroom, {}), "error: no definition for the room") << "names compare exactly";
}

// A command the main program refuses (BADARG: a panel in no room, a room
// or view it does not have) changed nothing, and the answer says so in
// words; the same command it takes answers nothing.
TEST_F(MenuProcs, ARefusedCommandIsSaidInWords) {
  // The argument is kept as text for both kinds: number says whether it is turned into a number
  // node or passed as a string. sent is the exact line the main program is to refuse or take.
  const struct {
    RCLProc proc;
    bool number;
    const char* arg;
    const char* sent;
    const char* said;
  } kCases[] = {
      {QMchgroompan, true, "6", "SETROOMBYPAN1 6",
       "error: That panel is in no room, so the room was not changed."},
      {QMchgpan, true, "99", "SETCURPANEL1 99", "error: There is no panel of that number."},
      {QMclkmen, true, "40999", "PCLICKMENUID1 40999",
       "error: There is no menu item of that number."},
      {QMclkwmen, true, "40999", "CLICKMENUID1 40999",
       "error: There is no menu item of that number."},
      {QMchgroom, false, "Nowhere", "SETROOM1 Nowhere", "error: There is no room of that name."},
      {QMsetview, false, "Nowhere", "SETVIEW1 Nowhere",
       "error: There is no view layout of that name."},
      {QMsetroomview, false, "Nowhere", "SETROOMWITHVIEW1 Nowhere",
       "error: No room shows a view layout of that name."},
  };
  for (const auto& c : kCases) {
    for (const bool refuse : {true, false}) {
      SCOPED_TRACE(std::string(c.sent) + (refuse ? " refused" : " taken"));
      {
        // The guard is held only while the refusals are set. The inner braces let it go before the
        // call below.
        std::lock_guard<std::mutex> hold(guard);
        tree.refused = refuse ? Lines{c.sent} : Lines{};
      }
      std::vector<RCLXTree*> args = Pad(2);
      args.push_back(c.number ? Num(std::atof(c.arg)) : Text(c.arg));
      EXPECT_EQ(Call(c.proc, args), refuse ? c.said : "none");
      // A refused command must not count as done, so the list is empty then. When taken, the same
      // line appears once.
      EXPECT_EQ(Done(), refuse ? Lines{} : Lines{c.sent});
    }
  }
}

TEST_F(MenuProcs, AnOpenChangeIsAcceptedBeforeTheUserInterfaceRuns) {
  w.face->Begin();
  w.face->AddUndo("Set a.b");
  main.ClearLines();
  std::vector<RCLXTree*> args = Pad(2);
  args.push_back(Num(4));
  Call(QMchgpan, args);
  // The order matters: the open undo step is closed with ACCEPT1 under its own name before the
  // panel command goes out, so the panel change does not land inside it.
  EXPECT_EQ(Sent(), (Lines{"LOCK BEGIN \"Parlune: Set a.b\" ACCEPT1 REDRAW", "4 SETCURPANEL1 REDRAW"}));
  EXPECT_EQ(w.face->lockState, Locked);  // to the line's end
}

// The window procedures and the menu, panel, room and view ones (the
// scene-file ones share the "QMF" prefix and are swept with the scene's).
bool IsWindowOrMenuProcedure(const char* name) {
  // These names are compared whole, because a test on the prefix "QM" would also take in the
  // scene-file procedures. The window procedures are recognised by the prefix "WIN" alone.
  static const char* const kMenu[] = {"QMisopen", "QMsolve", "QMclkmen", "QMclkwmen", "QMischk", "QMischkw",
                                      "QMisgray", "QMisgrayw", "QMclkmenustr", "QMchgpan", "QMchgroom",
                                      "QMchgroompan", "QMcurpan", "QMcurroom", "QMview", "QMsetview",
                                      "QMsetroomview"};
  for (const char* m : kMenu)
    if (std::strcmp(name, m) == 0) return true;
  return std::strncmp(name, "WIN", 3) == 0;
}

// Every window and menu procedure, any number of arguments of every kind,
// with and without a rule: none crashes, each gives back every node and
// atom it made, and the link stays usable.
TEST_F(MenuProcs, EveryWindowAndMenuProcedureTakesAnyArgumentsWhileConnected) {
  // The second rule has body words of several kinds, for procedures that look at the rule as well
  // as at their arguments.
  RCLRule* rules[] = {nullptr, Rule("sentence", {"_window", "any_string", "_quotedphrase", "_window", "x"})};
  RAtomList kept;
  // The two window atoms are held for the whole sweep, so that making and dropping window
  // arguments does not shift the atom count.
  kept.Add(Atom(kDialog));
  kept.Add(Atom(kNear));
  int n = 0;
  const RCLProcEntry* procs = ProcTable(&n);
  int called = 0;
  for (int p = 0; p < n; ++p) {
    // Table entries without a function cannot be called and are left out of the total.
    if (!procs[p].function) continue;
    if (!IsWindowOrMenuProcedure(procs[p].name)) continue;
    for (RCLRule* rule : rules) {
      for (int count = 0; count <= 8; ++count) {
        for (int shape = 0; shape < 8; ++shape) {
          // Both counts are taken before the arguments are built, so the checks after the call
          // cover the arguments as well as what the procedure made.
          const int64_t nodes = RCLXTree::LiveNodes();
          const int atoms = w.dict->Count();
          std::vector<RCLXTree*> args;
          for (int i = 0; i < count; ++i) {
            // Shapes 0 to 6 fill all the places with one kind of argument. Shape 7 mixes them by
            // position: with eight arguments the kinds run 0 to 6 and then 0 again.
            switch (shape < 7 ? shape : i % 7) {
              case 0: args.push_back(nullptr); break;
              case 1: args.push_back(Word("size")); break;
              case 2: args.push_back(Num(std::nan(""))); break;
              case 3: args.push_back(Text("OK")); break;
              case 4: args.push_back(Node(kXList, nullptr, {Word("ok"), nullptr})); break;
              case 5: args.push_back(Win(i % 2 ? kDialog : kNear)); break;
              default: args.push_back(Null()); break;
            }
          }
          Call(procs[p].function, args, rule);
          ASSERT_EQ(RCLXTree::LiveNodes(), nodes) << procs[p].name << " with " << count << " of " << shape;
          ASSERT_EQ(w.dict->Count(), atoms) << procs[p].name << " with " << count << " of " << shape;
          ++called;
        }
      }
    }
    // Shown and spoken text piles up in these lists, so they are emptied before the next
    // procedure.
    w.showList.Clear();
    w.sayList.Clear();
  }
  // 62 procedures, 2 rules, 9 argument counts from 0 to 8 and 8 shapes make 8928 calls. The fixed
  // number catches a sweep that silently skips some; adding or removing a matching procedure means
  // changing the 62.
  EXPECT_EQ(called, 62 * 2 * 9 * 8);
  EXPECT_TRUE(w.face->IsOpen());
}

}  // namespace
