/*
 * Checks time stamps, decimal parsing, row lookup by ruid, numbered names and the check for a
 * scene saved in the future. RuidTest gives its tests a scene with sixteen tables and helpers that
 * append rows; ClockSkewTest builds on it and swaps the real sleep and dialogs for hooks. What
 * those hooks and the batch log receive lands in globals, so a test resets the ones it reads
 * before it calls CheckClockSkew. The stamp under test is written relative to the current time,
 * which is why waits are checked as ranges.
 */
#include "scene/ruid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/dlghook.h"
#include "scene/types/fields.h"
#include "scene/nodetab.h"
#include "scene/scene.h"
#include "scene/uid_pvt.h"

namespace {

TEST(TimeStampTest, StrictlyIncreasingAcrossThreads) {
  constexpr int kThreads = 8, kEach = 20000;
  // Sized before the threads start, so each thread appends only to its own vector and no lock is
  // needed.
  std::vector<std::vector<int64_t>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back([&got, t] {
      for (int i = 0; i < kEach; i++) got[t].push_back(CurrentTimeStamp());
    });
  for (auto& th : threads) th.join();
  std::vector<int64_t> all;
  for (auto& v : got) {
    // is_sorted accepts equal neighbours, so the next check is needed to make the order strict.
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    EXPECT_EQ(std::adjacent_find(v.begin(), v.end()), v.end());
    all.insert(all.end(), v.begin(), v.end());
  }
  // The checks per thread can't see a stamp handed to two threads; sorting the merged list puts
  // such a pair side by side.
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());  // never two equal
}

TEST(TimeStampTest, CountsFrom1601) {
  // 2024-01-01 in 100-ns ticks since 1601-01-01 is 133485408000000000.
  EXPECT_GT(CurrentTimeStamp(), 133485408000000000LL);
  // The upper limit is 100 years of 365 days past 2024. Together the limits catch a wrong epoch:
  // the same ticks counted from 1970 would be near 17000000000000000 in 2024, far below the lower
  // one.
  EXPECT_LT(CurrentTimeStamp(), 133485408000000000LL + 100LL * 365 * 86400 * 10000000);
}

// Parsing stops at the first character that isn't a digit and keeps what it has; no digits, or a
// null pointer, gives 0.
TEST(ParseDecimalIntTest, Cases) {
  EXPECT_EQ(ParseDecimalInt("133485408000000000x"), 133485408000000000LL);
  EXPECT_EQ(ParseDecimalInt("-12"), -12);
  EXPECT_EQ(ParseDecimalInt("x1"), 0);
  EXPECT_EQ(ParseDecimalInt(nullptr), 0);
  EXPECT_EQ(ParseDecimalInt("-12ab"), -12);
  EXPECT_EQ(ParseDecimalInt("-"), 0);
}

// Digits beyond 64 bits saturate instead of wrapping.
TEST(ParseDecimalIntTest, Saturates) {
  // Both limits are tested exactly and one past. INT64_MIN is the delicate one, since its digits
  // without the sign don't fit in an int64_t.
  struct Case {
    const char* text;
    int64_t value;
  } cases[] = {{"9223372036854775807", INT64_MAX},
               {"9223372036854775808", INT64_MAX},
               {"99999999999999999999999", INT64_MAX},
               {"-9223372036854775808", INT64_MIN},
               {"-9223372036854775809", INT64_MIN},
               {"-99999999999999999999999x", INT64_MIN}};
  for (const Case& c : cases) EXPECT_EQ(ParseDecimalInt(c.text), c.value) << c.text;
}

class RuidTest : public testing::Test {
protected:
  RuidTest() {
    // Raised for the fixture's whole life, because the tests write to the scene outside a hold;
    // the destructor lowers it again.
    db.mondoDepth++;
    for (int t = 0; t < 16; t++) db.NewNodeTab(t);
  }
  ~RuidTest() override { db.mondoDepth--; }
  // Appends one row and stores the ruid in it as an 8-byte DT_LONG. The order of the calls is the
  // order of the rows.
  void Row(int table, int field, int64_t ruid) {
    int r = db.GetCount(table);
    db.NewNodeTab(table, r);
    db.Set(DT_LONG, &ruid, 8, table, r, field);
  }
  void Named(const char* name) {
    int r = db.GetCount(A_PHASE);
    db.NewNodeTab(A_PHASE, r);
    db.SetString(name, A_PHASE, r, 0);
  }
  Scene db;
};

TEST_F(RuidTest, FindRowByRuid) {
  EXPECT_EQ(FindRowByRuid(&db, 5, A_OBJ, UidF::Obj), -1);
  Row(A_OBJ, UidF::Obj, 100);
  EXPECT_EQ(FindRowByRuid(&db, 100, A_OBJ, UidF::Obj), 0);
  EXPECT_EQ(FindRowByRuid(&db, 101, A_OBJ, UidF::Obj), -1);
  // The rows now hold 100, 103, 106 and so on up to 247, ascending, with row i holding 100 + 3 *
  // i.
  for (int i = 1; i < 50; i++) Row(A_OBJ, UidF::Obj, 100 + 3 * i);
  for (int i = 0; i < 50; i++) {
    EXPECT_EQ(FindRowByRuid(&db, 100 + 3 * i, A_OBJ, UidF::Obj), i);
    // These values fall in the gaps, such as 101 between rows 0 and 1; the last, 248, lies past
    // the end. A near miss must give -1, not a neighbouring row.
    EXPECT_EQ(FindRowByRuid(&db, 101 + 3 * i, A_OBJ, UidF::Obj), -1);
  }
  EXPECT_EQ(FindRowByRuid(&db, 0, A_OBJ, UidF::Obj), -1);
}

TEST_F(RuidTest, MakeNumberedName) {
  Str out;
  MakeNumberedName(&db, A_PHASE, 0, "Phase", &out);
  EXPECT_STREQ(out.Text(), "Phase1");
  Named("Phase1");
  Named("Phase7");
  Named("Phase3");
  // The highest number is 7, but the last matching row is Phase3, so the answer is 3 + 1.
  MakeNumberedName(&db, A_PHASE, 0, "Phase", &out);
  EXPECT_STREQ(out.Text(), "Phase4");  // the last match counts
  // A second scene is used because the names already in db would decide the number.
  Scene other;
  other.mondoDepth++;
  for (int t = 0; t < 16; t++) other.NewNodeTab(t);
  for (const char* n : {"Phase", "Other"}) {
    int r = other.GetCount(A_PHASE);
    other.NewNodeTab(A_PHASE, r);
    other.SetString(n, A_PHASE, r, 0);
  }
  MakeNumberedName(&other, A_PHASE, 0, "Phase", &out);
  EXPECT_STREQ(out.Text(), "Phase1");
  // Neither a bare "Phase" nor one followed by a letter carries a number, so counting still starts
  // at 1.
  other.NewNodeTab(A_PHASE, 2);
  other.SetString("PhaseX", A_PHASE, 2, 0);
  MakeNumberedName(&other, A_PHASE, 0, "Phase", &out);
  EXPECT_STREQ(out.Text(), "Phase1");
  other.mondoDepth--;
}

// A larger unit is used only once the time exceeds one of it: 3600 seconds is still 60.0 minutes
// and 604800 still 7.0 days, while two days is past 24 hours and reads 2.0 days.
TEST(ClockSkewMessageTest, LargestFittingUnit) {
  const struct {
    double sec;
    const char* unit;
  } cases[] = {{90, "1.5 minutes"}, {3600, "60.0 minutes"}, {86400, "24.0 hours"},
               {604800, "7.0 days"}, {2 * 86400, "2.0 days"}, {3 * 604800, "3.0 weeks"}};
  for (const auto& c : cases) {
    Str text;
    ClockSkewMessage(c.sec, &text);
    EXPECT_EQ(std::string(text.Text()),
              std::string("Unsynchronized clocks, can not open this file successfully for another ") + c.unit +
                  ". Quillmere must quit.");
  }
}

// -1 stands for no sleep, which a recorded wait can't be confused with.
int gSleptMs = -1;
std::string gBoxText;

class ClockSkewTest : public RuidTest {
protected:
  static void SetUpTestSuite() {
    SetClockSkewSleep([](int ms) { gSleptMs = ms; });
    SetDialogAnswerHook([](int templateId, const char*, const char* text) {
      // Only the text that comes with template -1 is kept, and a null text is stored as empty.
      if (templateId == -1) gBoxText = text ? text : "";
      return templateId == 145 ? 7 : 1;
    });
  }
  static void TearDownTestSuite() { SetClockSkewSleep(nullptr); }
  void SaveStampAhead(double sec) {
    // Stamps count 100-ns ticks, so a second is 1e7 of them; a negative value puts the save in the
    // past.
    int64_t t = CurrentTimeStamp() + static_cast<int64_t>(sec * 1e7);
    db.Set(DT_LONG, &t, 8, A_SCENE, ScnF::SaveStamp);
  }
};

TEST_F(ClockSkewTest, PastStampGoesOn) {
  gSleptMs = -1;
  SaveStampAhead(-10);
  EXPECT_EQ(CheckClockSkew(&db), 1);
  EXPECT_EQ(gSleptMs, -1);
  Scene none;  // no settings at all: nothing to guard
  none.mondoDepth++;
  none.NewNodeTab(0);
  EXPECT_EQ(CheckClockSkew(&none), 1);
  none.mondoDepth--;
}

TEST_F(ClockSkewTest, SmallSkewWaitsInOneSleep) {
  gSleptMs = -1;
  SaveStampAhead(30);
  EXPECT_EQ(CheckClockSkew(&db), 1);
  // The wait exceeds the 30 seconds even though some time has passed since the stamp was made, so
  // the check adds a margin; the upper limit keeps it under half a second.
  EXPECT_GT(gSleptMs, 30000);
  EXPECT_LE(gSleptMs, 30500);
}

TEST_F(ClockSkewTest, LargeSkewAsksToQuit) {
  gBoxText.clear();
  // The extra second keeps the skew above two days while the test runs, and one decimal still
  // shows it as 2.0.
  SaveStampAhead(2 * 86400 + 1);
  EXPECT_EQ(CheckClockSkew(&db), 0);
  EXPECT_EQ(gBoxText,
            "Unsynchronized clocks, can not open this file successfully for another 2.0 days. Quillmere must quit.");
}

std::vector<std::string> gLogged;

TEST_F(ClockSkewTest, WhileABatchJobOpensItsSceneTheMessagesGoToTheBatchLog) {
  TheClockSkewLog = [](Scene*, const char* text) { gLogged.push_back(text); };
  const struct {
    double ahead;
    int batch;
    int result;
    const char* logged;  // the start of the one line logged; null: none
    bool box;
  } kCases[] = {
      {30, 1, 1, "Resynchronizing clocks, please wait for 3", false},
      {2 * 86400 + 1, 1, 0,
       "Unsynchronized clocks, can not open this file successfully for another 2.0 days. Quillmere must quit.", false},
      {30, 0, 1, nullptr, false},
      {2 * 86400 + 1, 0, 0, nullptr, true},
  };
  for (const auto& c : kCases) {
    gLogged.clear();
    gBoxText.clear();
    gSleptMs = -1;
    SaveStampAhead(c.ahead);
    BatchOpeningScene = c.batch;
    EXPECT_EQ(CheckClockSkew(&db), c.result) << c.ahead << " " << c.batch;
    // Cleared before the assertions, since a failing ASSERT_EQ leaves the test at once and would
    // carry the flag into later tests.
    BatchOpeningScene = 0;
    if (c.logged) {
      ASSERT_EQ(gLogged.size(), 1u) << c.ahead;
      // Compares only the start of the line. The expected text for the short skew ends after the
      // first digit, so 30 and 31 seconds both pass.
      EXPECT_EQ(gLogged[0].rfind(c.logged, 0), 0u) << gLogged[0];
    } else {
      EXPECT_TRUE(gLogged.empty()) << c.ahead;
    }
    EXPECT_EQ(!gBoxText.empty(), c.box) << c.ahead << " " << c.batch;
    EXPECT_EQ(gSleptMs > 0, c.result == 1) << c.ahead;  // only the short skew waits
  }
  TheClockSkewLog = nullptr;
}

}  // namespace
