// Frames: frame values, lists and ranges, the main program's frame and
// playback through a listener on 127.0.0.1, and evaluation at frames with
// the session's frame stack and the resolvers balanced.
#include "assistant/procs/frames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "assistant/engine/resolver.h"
#include "assistant/link/qilface.h"
#include "assistant/link/tests/fakelistener.h"
#include "assistant/procs/tests/procfixture.h"

namespace {

using Lines = std::vector<std::string>;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The quotes inside these texts belong to the canonical form in which errors are compared.
constexpr const char* kNotFrames = "error \"Frame numbers must be non-negative integers\"";
constexpr const char* kNoMain = "error \"No Quillmere instance available\"";

// Procedures are plain functions with nowhere to keep state, so they record into globals, which
// the fixture clears before each test.
int gCalls = 0;
std::vector<int> gFramesSeen;

// "show frame": what FRMcur answers where it runs.
RCLXTree* TestCurrent(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  ++gCalls;
  RCLXTree* v = FRMcur(nullptr, nullptr, nullptr, world);
  // A result without an atom, such as an error, is counted as a call but leaves no frame behind.
  if (v && v->Atom()) gFramesSeen.push_back(static_cast<int>(v->Atom()->number));
  return v;
}
// "halt": the user asks to stop during the first frame.
RCLXTree* TestHalt(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  ++gCalls;
  // The flag is raised while the first frame is still being evaluated, so the loop can notice it
  // only after this call returns.
  world->interrupt.store(1);
  return nullptr;
}
RCLXTree* TestNothing(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld*) { return nullptr; }

// The fixture installs the three procedures above under the names the tests use, and offers
// helpers that build expected texts and read back what was filed or sent. Frame and Frames go
// through the same canonical form as the results, so the tests never spell that form out.
class FramesTest : public ProcTest {
 protected:
  FramesTest() {
    gCalls = 0;
    gFramesSeen.clear();
    InstallProc("TESTcurrent", TestCurrent);
    InstallProc("TESThalt", TestHalt);
    InstallProc("TESTnothing", TestNothing);
  }
  // A test's listener is a local and is gone by now, but the face belongs to the world and may
  // still hold the link.
  ~FramesTest() override { world.face->CloseLink(); }
  std::string Frame(int n) {
    RCLXTree* v = V(world.NewFrame(n));
    const std::string t = CallTable::Canonical(v);
    RCLXTree::Release(v);
    return t;
  }
  std::string Frames(std::initializer_list<int> frames) {
    std::string s = "(";
    for (int n : frames) s += (s.size() > 1 ? " " : "") + Frame(n);
    return s + ")";
  }
  // The newest entry of the nonterminal in the current resolver.
  std::string Filed(const char* nonterminal) {
    RCLXTree* v = world.resolver->LastNT(world.NewNonTerm(nonterminal), nullptr, 0);
    const std::string t = CallTable::Canonical(v);
    RCLXTree::Release(v);
    return t;
  }
  // The lines the main program saw, once what was sent has gone out.
  Lines Sent(FakeListener& main) {
    // Sync lets everything queued reach the listener before its lines are read. After a broken
    // connection there may be no link left to wait on.
    if (world.face->link) world.face->link->Sync();
    Lines lines = main.Lines();
    // One trailing empty line is dropped, so expected lists hold requests only.
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }
};

TEST_F(FramesTest, FrameNumbersAreWholeNonNegative32BitValues) {
  // The last good value is the largest 32-bit int. 4294967308 is 2^32 + 12 and would pass as frame
  // 12 if cut to 32 bits; -0.5 would pass as 0 if truncated before the sign was tested.
  struct Case {
    double v;
    bool ok;
  } cases[] = {{12, true},          {0, true},     {2147483647.0, true}, {12.5, false},
               {-1, false},         {kNaN, false}, {2147483648.0, false}, {4294967308.0, false},
               {INFINITY, false},   {-0.5, false}};
  for (const Case& c : cases) {
    // The cast stays behind the ok test because converting an out-of-range double or a NaN to int
    // is undefined.
    const std::string want = c.ok ? Frame(static_cast<int>(c.v)) : kNotFrames;
    EXPECT_EQ(Call(FRMnum, {W("frame"), N(c.v)}), want) << c.v;
  }
}

TEST_F(FramesTest, ListsKeepTheGoodFramesOnlyWhenAllAreGood) {
  EXPECT_EQ(Call(FRMnumlis, {W("frames"), L({N(1), N(2), N(3)})}), Frames({1, 2, 3}));
  // One bad number among good ones makes the whole result an error, with no partial list; when all
  // are bad the error is the general one. An empty list is valid.
  EXPECT_EQ(Call(FRMnumlis, {W("frames"), L({N(1), N(-2), N(3)})}),
            "error \"Some negative or non-integer frame numbers were ignored\"");
  EXPECT_EQ(Call(FRMnumlis, {W("frames"), L({N(-1), N(2.5)})}), kNotFrames);
  EXPECT_EQ(Call(FRMnumlis, {W("frames"), L({})}), "()");
}

TEST_F(FramesTest, RangesRoundTheirEndsAndStayBounded) {
  // Halves round to the even neighbour: 0.5 to 2.5 gives 0, 1, 2, while 2.6 becomes 3. A range
  // that runs backwards is empty, not an error. The limit is a million frames counting both ends,
  // so 7 to 1000007 is one too many.
  struct Case {
    double first, last;
    std::string want;
  } cases[] = {
      {5, 3, "()"},
      {2.6, 4, Frames({3, 4})},
      {0.5, 2.5, Frames({0, 1, 2})},
      {-1, 3, kNotFrames},
      {kNaN, 3, kNotFrames},
      {0, 4294967296.0, kNotFrames},
      // A list of two thousand million frames is not made.
      {0, 2147483647.0, "error \"too many frames in range\""},
      {7, 1000007, "error \"too many frames in range\""},
  };
  // The cut keeps a wrongly built huge list from flooding the failure message.
  for (const Case& c : cases)
    EXPECT_EQ(Call(FRMfrmrng, {N(c.first), W("to"), N(c.last)}).substr(0, 200), c.want) << c.first << " " << c.last;
  // Run returns the tree itself, so a million frames can be counted without being turned into
  // text; the test then has to release it.
  RCLXTree* most = Run(FRMfrmrng, {N(7), W("to"), N(1000006)});
  ASSERT_EQ(most->Type(), kXList);
  EXPECT_EQ(most->Count(), 1000000);
  RCLXTree::Release(most);
}

TEST_F(FramesTest, EveryMainProgramProcedureNeedsOne) {
  for (RCLProc p : {FRMcur, FRMstartplay, FRMstopplay, FRMplaying, FRMstopped, FRMplayrate, FRMsetplayrate})
    EXPECT_EQ(Call(p, {W("x"), W("y"), N(1)}), kNoMain);
  EXPECT_EQ(Call(FRMgoto, {W("go"), W("to"), N(-3)}), kNotFrames) << "the number is tested first";
  EXPECT_EQ(Call(FRMgoto, {W("go"), W("to"), N(7)}), kNoMain);
  EXPECT_EQ(Dollar(FRMget, {P("TESTcurrent"), W("at"), N(2)}), kNoMain);
  // FRMget gave up before evaluating its expression.
  EXPECT_EQ(gCalls, 0);
}

TEST_F(FramesTest, GoingToAFrameKeepsTheLockToTheLinesEnd) {
  FakeListener main;
  ASSERT_TRUE(main.Connect(world.face));
  world.face->Lock();
  // The lock's own traffic is flushed first, so ClearLines removes it and only FRMgoto's lines
  // remain.
  world.face->Sync();
  main.ClearLines();
  EXPECT_EQ(Call(FRMgoto, {W("go"), W("to"), N(7)}), "null");
  EXPECT_EQ(Sent(main), (Lines{"7 SETFRAME1 REDRAW", "FRAME"}));
  EXPECT_EQ(world.face->lockState, Locked);
}

TEST_F(FramesTest, PlaybackTurnsTheRateOnlyAgainstTheDirection) {
  // The rate is negated only when its sign opposes the requested direction: "backwards" at 1 sends
  // -1, "forwards" at 0.5 sends no rate. A rate of 0 has no sign to turn. "again" names no
  // direction, so the rate isn't even asked for.
  struct Case {
    const char* direction;
    const char* rate;
    Lines want;
  } cases[] = {
      {"backwards", "1.000000000000000e+00 ", {"PBRATE", "-1.000000000000000e+00 SETPBRATE1 REDRAW PLAY REDRAW"}},
      {"forwards", "5.000000000000000e-01 ", {"PBRATE", "PLAY REDRAW"}},
      {"fast", "-2.000000000000000e+00 ", {"PBRATE", "2.000000000000000e+00 SETPBRATE1 REDRAW PLAY REDRAW"}},
      {"backwards", "0.000000000000000e+00 ", {"PBRATE", "PLAY REDRAW"}},
      {"again", "1.000000000000000e+00 ", {"PLAY REDRAW"}},
  };
  for (const Case& c : cases) {
    FakeListener main;
    ASSERT_TRUE(main.Connect(world.face));
    const std::string rate = c.rate;
    main.SetScript([rate](const std::string& line) { return line == "PBRATE" ? rate : std::string(); });
    main.ClearLines();
    EXPECT_EQ(Call(FRMstartplay, {W("play"), W("it"), W(c.direction)}), "null");
    EXPECT_EQ(Sent(main), c.want) << c.direction << " at " << c.rate;
    world.face->CloseLink();
  }
}

TEST_F(FramesTest, PlayingAndStoppedBothSayNoWhileAStopIsPending) {
  // Stopped is not simply the opposite of playing: the reply 2 makes both answer no.
  struct Case {
    const char* reply;
    const char *playing, *stopped;
  } cases[] = {{"0 ", "no", "yes"}, {"1 ", "yes", "no"}, {"2 ", "no", "no"}};
  FakeListener main;
  ASSERT_TRUE(main.Connect(world.face));
  for (const Case& c : cases) {
    const std::string reply = c.reply;
    main.SetScript([reply](const std::string&) { return reply; });
    EXPECT_EQ(Call(FRMplaying, {}), std::string("word ") + c.playing) << c.reply;
    EXPECT_EQ(Call(FRMstopped, {}), std::string("word ") + c.stopped) << c.reply;
  }
  main.SetScript([](const std::string&) { return std::string("2.500000000000000e-01 "); });
  RCLXTree* rate = Run(FRMplayrate, {});
  ASSERT_TRUE(rate && rate->Atom());
  EXPECT_EQ(rate->Atom()->number, 0.25);
  RCLXTree::Release(rate);
  main.ClearLines();
  EXPECT_EQ(Call(FRMsetplayrate, {W("set"), W("rate"), N(2)}), "null");
  EXPECT_EQ(Sent(main), (Lines{"2.000000000000000e+00 SETPBRATE1"})) << "no redraw";
}

// A main program that goes away in the middle of an exchange answers
// nothing: not a frame set, not a stopped playback.
TEST_F(FramesTest, AConnectionBrokenMidExchangeIsNoMainProgram) {
  for (RCLProc p : {FRMgoto, FRMstopped, FRMplayrate, FRMstopplay}) {
    FakeListener main;
    ASSERT_TRUE(main.Connect(world.face));
    main.GoMute();
    // Hanging up from inside the script means the request has arrived but its answer never will.
    main.SetScript([&main](const std::string&) {
      main.Hang();
      return std::string();
    });
    EXPECT_EQ(Call(p, {W("go"), W("to"), N(7)}), kNoMain);
    EXPECT_FALSE(world.face->IsOpen());
  }
}

TEST_F(FramesTest, AnExpressionAtAFrameSeesThatFrameAndLeavesItFiled) {
  FakeListener main;
  ASSERT_TRUE(main.Connect(world.face));
  // The script would answer 33 if asked for the current frame, which tells the pushed frame apart
  // from the program's own.
  main.SetScript([](const std::string& line) { return line.find("FRAME") == 0 ? std::string("33 ") : ""; });
  main.ClearLines();
  const int resolvers = world.savedResolvers.Count();
  EXPECT_EQ(Dollar(FRMget, {P("TESTcurrent"), W("at"), N(12)}), Frame(12));
  EXPECT_EQ(gFramesSeen, (std::vector<int>{12})) << "the pushed frame, not the program's 33";
  // The push and the -1 that undoes it travel in one line, and no FRAME request appears because
  // the current frame came from the stack.
  EXPECT_EQ(Sent(main), (Lines{"12 SETTMSFRAME1 -1 SETTMSFRAME1"}));
  EXPECT_EQ(Filed("frame"), Frame(12));
  EXPECT_TRUE(world.face->frameStack.empty());
  EXPECT_EQ(world.savedResolvers.Count(), resolvers);

  // A sentence at a frame has it filed while it runs; so has an object.
  EXPECT_EQ(Dollar(FRMsent1, {W("at"), N(4), W(","), P("TESTcurrent")}), Frame(4));
  EXPECT_EQ(Dollar(FRMadj1, {P("TESTcurrent"), W("at"), N(5)}), Frame(5));
  // Children that name no frame are the procedure's own error, and every
  // push is undone.
  for (RCLXTree* bad : {P("TESTnothing"), N(4294967296.0), N(kNaN)})
    EXPECT_EQ(Dollar(FRMget, {P("TESTcurrent"), W("at"), bad}), kNotFrames);
  EXPECT_EQ(Dollar(FRMsent2, {P("TESTcurrent"), W("at"), P("TESTnothing")}), kNotFrames);
  EXPECT_TRUE(world.face->frameStack.empty());
  EXPECT_EQ(world.savedResolvers.Count(), resolvers);
}

TEST_F(FramesTest, TheFramesLoopRunsEachFrameAndStopsForAHalt) {
  FakeListener main;
  ASSERT_TRUE(main.Connect(world.face));
  const int resolvers = world.savedResolvers.Count();
  RCLAtom* loopProc = world.FindProc("FRMnumlis", 0);
  // Builds an unevaluated call to FRMnumlis, so the list of frames is produced while the procedure
  // under test runs.
  auto frames = [&](std::initializer_list<double> numbers) {
    auto* list = new RCLXTree(kXList);
    for (double n : numbers) list->Append(N(n));
    auto* call = new RCLXTree(kXProcCall, loopProc);
    call->Append(W("frames"));
    call->Append(list);
    return call;
  };
  EXPECT_EQ(Dollar(FRMsent2, {P("TESTcurrent"), W("at"), frames({3, 1, 2})}), "null");
  // The frames run in the order given, neither sorted nor merged into a range.
  EXPECT_EQ(gFramesSeen, (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(Filed("frames"), Frames({3, 1, 2}));
  // A loop over no frames succeeds, and its empty list replaces 3, 1, 2 as the newest entry.
  EXPECT_EQ(Dollar(FRMsent2, {P("TESTcurrent"), W("at"), frames({})}), "null");
  EXPECT_EQ(Filed("frames"), "()");

  gCalls = 0;
  EXPECT_EQ(Dollar(FRMsent2, {P("TESThalt"), W("at"), frames({1, 2, 3})}),
            "error \"frames loop canceled by request\"");
  // Of three frames only the first ran, and the request is cleared afterwards so that it can't
  // cancel the next loop as well.
  EXPECT_EQ(gCalls, 1);
  EXPECT_EQ(world.interrupt.load(), 0) << "the halt was honoured";
  world.running.store(0);
  EXPECT_EQ(Dollar(FRMsent2, {P("TESTcurrent"), W("at"), frames({1})}),
            "error \"frames loop canceled due to exit\"");
  world.running.store(1);
  // Cancelled loops must undo their pushes just as finished ones do.
  EXPECT_TRUE(world.face->frameStack.empty());
  EXPECT_EQ(world.savedResolvers.Count(), resolvers);
}

}  // namespace
