#include "assistant/engine/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "assistant/engine/countedsema.h"
#include "assistant/engine/enginerandom.h"
#include "assistant/engine/resolver.h"
#include "assistant/engine/stock.h"
#include "assistant/link/qilface.h"
#include "assistant/shell/hotstream.h"

namespace {

class WorldTest : public testing::Test {
 protected:
  RCLWorld world;
};

TEST_F(WorldTest, EachKindHasItsOwnAtoms) {
  EXPECT_EQ(world.NewNonTerm("shot"), world.NewNonTerm("_shot"));
  EXPECT_STREQ(world.NewNonTerm("shot")->Text(), "_shot");
  EXPECT_NE(world.NewWord("x"), world.NewString("x"));
  EXPECT_STREQ(world.NewString("x")->Text(), "x");
  EXPECT_EQ(world.NewNameSpace("frame"), world.NewNameSpace("@frame"));
  EXPECT_EQ(world.NewNameSpace("frame")->Kind(), Stock(kStockNamespace));
  EXPECT_NE(world.NewFile("a"), world.NewFolder("a"));
  EXPECT_EQ(world.IntoNonTerm(world.NewWord("shot")), world.NewNonTerm("shot"));
  EXPECT_EQ(world.IntoNonTerm(world.NewNonTerm("shot")), world.NewNonTerm("shot"));
  EXPECT_EQ(world.IntoNameSpace(world.NewNonTerm("frame")), world.NewNameSpace("frame"));
}

TEST_F(WorldTest, NumbersPrintAsTwentyTwoCharacters) {
  const struct {
    double x;
    const char* text;
  } kCases[] = {
      {1, "1.0000000000000000e+00"},
      {-2.5, "-2.5000000000000000e+00"},
      {0.1, "1.0000000000000001e-01"},
      {1e300, "1.0000000000000001e+300"},
      {-0.0, "-0.0000000000000000e+00"},
      {5e-324, "4.9406564584124654e-324"},
      {99.9, "9.9900000000000006e+01"},
      {HUGE_VAL, "                   inf"},
  };
  for (const auto& c : kCases) {
    RCLAtom* a = world.NewNumber(c.x);
    EXPECT_STREQ(a->Text(), c.text);
    EXPECT_EQ(a->number, c.x);
    EXPECT_EQ(a->Kind(), Stock(kStockNumber));
  }
  EXPECT_EQ(std::strlen(world.NewNumber(1)->Text()), 22u);
  RCLAtom* frame = world.NewFrame(12);
  EXPECT_STREQ(frame->Text(), world.NewNumber(12)->Text());
  EXPECT_NE(frame, world.NewNumber(12));
  EXPECT_EQ(frame->Kind(), world.NewNameSpace("frame"));
  EXPECT_EQ(frame->number, 12);
}

TEST_F(WorldTest, ColoursPrintTheBlueByteFirst) {
  RCLAtom* red = world.NewColor(255, 0, 0);
  EXPECT_STREQ(red->Text(), "#0000FF");
  EXPECT_EQ(red, world.NewColor(0x0000FF));
  EXPECT_EQ(red->number, 255);
  EXPECT_EQ(red->Kind(), world.NewNameSpace("color"));
  EXPECT_STREQ(world.NewColor(1, 2, 3)->Text(), "#030201");
  EXPECT_EQ(world.NewColor(256 + 1, -1, 0), world.NewColor(1, 255, 0)) << "each byte modulo 256";
}

// The name keeps the packed order; what the user reads is red first.
TEST_F(WorldTest, ColoursAreShownRedFirst) {
  const struct {
    int red, green, blue;
    const char* name;
    const char* shown;
  } kCases[] = {
      {180, 90, 60, "#3C5AB4", "#B45A3C"},
      {0x10, 0x20, 0x30, "#302010", "#102030"},
      {255, 0, 0, "#0000FF", "#FF0000"},
      {0, 0, 255, "#FF0000", "#0000FF"},
      {0, 0, 0, "#000000", "#000000"},
  };
  for (const auto& c : kCases) {
    RCLAtom* colour = world.NewColor(c.red, c.green, c.blue);
    RString shown;
    colour->DisplayString(shown);
    EXPECT_STREQ(colour->Text(), c.name);
    EXPECT_STREQ(shown.Text(), c.shown) << c.name;
  }
}

TEST_F(WorldTest, WindowsAndTheNullWindow) {
  const struct {
    const char* hex;
    const char* text;
  } kCases[] = {{"0", "HWND0"}, {"zz", "HWND0"}, {"", "HWND0"}, {"1a2b", "HWND1a2b"}, {"00ff", "HWND00ff"}};
  for (const auto& c : kCases) {
    RCLAtom* a = world.NewWindow(c.hex);
    EXPECT_STREQ(a->Text(), c.text) << c.hex;
    EXPECT_EQ(a->Kind(), Stock(kStockWindow));
  }
  EXPECT_EQ(world.NewWindow("0"), Stock(kStockNullWindow));
  EXPECT_EQ(world.NewWindow(nullptr), Stock(kStockNullWindow));
}

TEST_F(WorldTest, NumberedAtoms) {
  const struct {
    RCLAtom* atom;
    const char* text;
    const char* kind;
    double number;
  } kCases[] = {
      {world.NewCommand(3), "command3", "@command", 3}, {world.NewStep(-1), "step-1", "@step", -1},
      {world.NewTimer(12), "timer12", "@timer", 12},    {world.NewAbsTime(9, 5), "09:05", "@time", 905},
  };
  for (const auto& c : kCases) {
    EXPECT_STREQ(c.atom->Text(), c.text);
    EXPECT_STREQ(c.atom->Kind()->Text(), c.kind);
    EXPECT_EQ(c.atom->number, c.number) << c.text;
  }
}

// Python's datetime is the oracle of the ticks: 100-ns units since
// 1601-01-01 of the date with its time rolled over.
int64_t PythonTicks(const char* isoDate) {
  std::string command =
      "python3 -c \"import datetime as d; t = d.datetime.fromisoformat('" + std::string(isoDate) +
      "') - d.datetime(1601, 1, 1); print(t.days * 864000000000 + t.seconds * 10000000)\"";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  long long v = -1;
  if (std::fscanf(p, "%lld", &v) != 1) v = -1;
  pclose(p);
  return v;
}

TEST_F(WorldTest, DateTimesAgreeWithPython) {
  const struct {
    CalendarTime when;
    const char* text;
    const char* python;  // the same moment, at the minute
  } kCases[] = {
      {{2024, 2, 0, 30, 10, 5, 0, 0}, "2024-03-01 10:05", "2024-03-01 10:05"},
      {{1601, 1, 0, 1, 0, 0, 0, 0}, "1601-01-01 00:00", "1601-01-01 00:00"},
      {{2023, 12, 0, 31, 23, 59, 59, 999}, "2023-12-31 23:59", "2023-12-31 23:59"},
      {{2024, 2, 0, 28, 25, 70, 0, 0}, "2024-02-29 02:10", "2024-02-29 02:10"},
      {{2023, 2, 0, 28, 25, 70, 0, 0}, "2023-03-01 02:10", "2023-03-01 02:10"},
      {{2000, 2, 3, 29, 12, 0, 30, 0}, "2000-02-29 12:00", "2000-02-29 12:00"},
      {{1900, 3, 0, 1, 0, 0, 0, 0}, "1900-03-01 00:00", "1900-03-01 00:00"},
      {{9999, 12, 0, 31, 23, 59, 0, 0}, "9999-12-31 23:59", "9999-12-31 23:59"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    RCLAtom* a = world.NewDateTime(c.when);
    EXPECT_STREQ(a->Text(), c.text);
    EXPECT_EQ(a->Kind(), world.NewNameSpace("datetime"));
    const int64_t expected = PythonTicks(c.python);
    ASSERT_NE(expected, -1) << "python3 did not answer";
    EXPECT_EQ(a->integer, expected);
  }
  EXPECT_EQ(world.NewDateTime({1601, 1, 0, 1, 0, 0, 0, 0})->integer, 0);
  EXPECT_STREQ(world.NewDateTime({0, 1, 0, 1, 10, 5, 0, 0})->Text(), "0000-00-00 10:05") << "no date";
}

// The atom of a minute is shared: a second maker with other seconds must
// not change the ticks its first holder sees.
TEST_F(WorldTest, AMinutesAtomKeepsTheMinutesTicks) {
  RCLAtom* first = world.NewDateTime({2024, 5, 0, 6, 8, 30, 10, 250});
  first->AddRef();
  const int64_t ticks = first->integer;
  RCLAtom* second = world.NewDateTime({2024, 5, 0, 6, 8, 30, 59, 0});
  EXPECT_EQ(second, first);
  EXPECT_EQ(first->integer, ticks);
  EXPECT_EQ(ticks % 600000000, 0);
  Release(first);
}

TEST_F(WorldTest, ProceduresAreOnlyLookedUpWithoutTheCreateFlag) {
  const int before = world.dict->Count();
  EXPECT_EQ(world.FindProc("NOsuchproc", 0), nullptr);
  EXPECT_EQ(world.FindPrecond("NOsuchproc", 0), nullptr);
  EXPECT_EQ(world.dict->Count(), before);
  EXPECT_EQ(world.FindProc("LLarg2", 0), Stock(kStockLLarg2));
  EXPECT_EQ(Stock(86), world.FindProc("LLarg2", 1));
  RCLAtom* pc = world.FindPrecond("LLrulnamPC", 0);
  ASSERT_NE(pc, nullptr);
  EXPECT_EQ(pc->Kind(), Stock(kStockPrecond));
  EXPECT_NE(world.FindProc("LLrulnamPC", 0), pc);
}

TEST_F(WorldTest, PlainNamesDropOnlyTheirKindsPrefix) {
  const struct {
    RCLAtom* atom;
    const char* plain;
    int kind;
  } kCases[] = {
      {world.NewWord("_x"), "_x", 1},          {world.NewNonTerm("x"), "x", 2},
      {world.NewNameSpace("frame"), "frame", 3}, {world.NewString("@y"), "@y", 1},
      {Stock(kStockNamespace), "$namespace", 1},  // itself without a kind
  };
  for (const auto& c : kCases) {
    RString out;
    EXPECT_EQ(world.PlainName(c.atom, out), c.kind) << c.plain;
    EXPECT_STREQ(out.Text(), c.plain);
  }
}

TEST_F(WorldTest, OutputWordLists) {
  world.AddPossible("hint");
  world.AddPossible("hint");
  world.AddPossible("other");
  EXPECT_EQ(world.possibles.Count(), 2);
  world.ShowAndSay("spoken");
  world.speechOn = 0;
  world.ShowAndSay("shown");
  EXPECT_EQ(world.showList.Count(), 2);
  ASSERT_EQ(world.sayList.Count(), 1);
  EXPECT_STREQ(world.sayList.Text(0), "spoken");
  EXPECT_EQ(world.sayList.Value(0), 0);
}

TEST_F(WorldTest, StockAtomsHaveTheirKindsAndOutliveOtherReferences) {
  for (int i = 0; i < kStockCount; ++i) {
    ASSERT_NE(Stock(i), nullptr) << i;
    EXPECT_STREQ(Stock(i)->Text(), kStockTexts[i]) << i;
  }
  EXPECT_EQ(Stock(kStockNamespace)->Kind(), nullptr);
  EXPECT_EQ(Stock(kStockAnyWord)->Kind(), Stock(kStockWord));
  EXPECT_EQ(Stock(kStockNtPunct)->Kind(), Stock(kStockNonTerminal));
  EXPECT_EQ(Stock(kStockNothing)->Kind(), Stock(kStockNull));
  EXPECT_EQ(Stock(kStockNoEval1 + 2)->Kind(), Stock(kStockString));
  EXPECT_STREQ(Stock(kStockNoEval1 + 15)->Text(), "NoEval16");
  EXPECT_EQ(Stock(kStockCTLreturn)->Kind(), Stock(kStockProc));
  EXPECT_NE(world.NewWord("NoEval3"), Stock(kStockNoEval1 + 2));
  EXPECT_EQ(world.NewString("NoEval3"), Stock(kStockNoEval1 + 2));
  // Taking and dropping a reference leaves a stock atom alive.
  RCLAtom* anyWord = Stock(kStockAnyWord);
  anyWord->AddRef();
  Release(anyWord);
  EXPECT_EQ(world.NewWord("any_word"), anyWord);
  EXPECT_EQ(world.NewNonTerm("punct"), Stock(kStockNtPunct));
}

TEST(World, ConstructionStartsAsDocumented) {
  RCLWorld w;
  EXPECT_EQ(w.recallPos, 1);
  EXPECT_EQ(w.recallRestart, 1);
  EXPECT_EQ(w.historyLimit, 100);
  EXPECT_EQ(w.running, 1);
  EXPECT_EQ(w.speechOn, 1);
  EXPECT_EQ(w.face->link, nullptr);
  EXPECT_EQ(w.face->Sync(), 0);
  ASSERT_NE(w.resolver, nullptr);
  EXPECT_EQ(w.resolver->Count(), 0);
  EXPECT_FALSE(w.threadDone->Wait(0));
  w.threadDone->Signal();
  EXPECT_TRUE(w.threadDone->Wait(1000));
}

// Every event still queued goes with the world.
TEST(World, TheQueueFreesWhatIsLeftInIt) {
  const int64_t before = HotLine::Live();
  {
    RCLWorld w;
    w.eventQueue->SendInput("queued", 41);
  }
  EXPECT_EQ(HotLine::Live(), before) << "every queued event was freed with the queue";
}

TEST(World, ASecondWorldFillsTheStockTableAgain) {
  RCLAtom* first;
  {
    RCLWorld w;
    first = Stock(kStockYes);
    EXPECT_EQ(w.NewWord("yes"), first);
  }
  EXPECT_EQ(Stock(kStockYes), nullptr);
  RCLWorld w;
  EXPECT_STREQ(Stock(kStockYes)->Text(), "yes");
  EXPECT_EQ(w.NewWord("yes"), Stock(kStockYes));
}

TEST(World, AnOlderWorldLeavesTheNewersTable) {
  auto* older = new RCLWorld();
  RCLWorld newer;
  delete older;
  ASSERT_NE(Stock(kStockYes), nullptr);
  EXPECT_EQ(newer.NewWord("yes"), Stock(kStockYes));
}

TEST(EngineRandom, StartsFromItsFixedSeed) {
  RRand48 fresh{};
  fresh.Seed(843943632);
  RRand48 copy = EngineRandom;
  for (int i = 0; i < 100; ++i) ASSERT_EQ(ShuffledRandom(&copy), ShuffledRandom(&fresh));
}

}  // namespace
