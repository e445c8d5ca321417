// The application of preferences on a machine of the test's own (memory,
// clock, sound): the default and the bounds of the RAM cache limit, the
// decode modes, the crash-report consent, and the completion sound.
#include "panels/prefsapply.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/folders.h"
#include "core/base/globals.h"
#include "image/framecache.h"
#include "panels/crashlayer/crashlayer.h"
#include "panels/crashreport.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/prefids.h"
#include "testing/testutil.h"
#include "tracker/access/linepick.h"
#include "ui/analytics.h"

namespace {

constexpr uint64_t kGiB = 1ull << 30;
constexpr int64_t kMiB = 1 << 20;
// The preferences behind these ids have different types: the first is written as a double, the
// second as a string and the last two as ints, so each has to go through its matching setter
// below.
constexpr int kSndAfter = 43, kDoneSound = 44, kConsent = 499, kDecodeModes = 500;

uint64_t gMachine = 32 * kGiB;
uint64_t TestMachine() { return gMachine; }
// With -1 here the machine's memory is the only upper bound, which the 32768 MiB rows of the cache
// test rest on.
int64_t NoCgroup() { return -1; }

double gNow = 0;
double TestNow() { return gNow; }
std::vector<std::string> gPlayed;
bool gPlayable = true;
int gBeeps = 0;
// The return value is what the sound code sees as success, so setting gPlayable to false sends it
// to the beep while the path is still recorded.
bool RecordPlay(const char* path) {
  gPlayed.push_back(path);
  return gPlayable;
}
void RecordBeep() { ++gBeeps; }

class PrefsApplyTest : public testing::Test {
protected:
  void SetUp() override {
    // The store is created only when there are no preferences yet, so values written earlier in
    // the same process stay. A test that depends on a preference has to set it itself.
    if (!TheWFPrefs) WFPStore::Create();
    TheMemoryProbe.machineBytes = TestMachine;
    TheMemoryProbe.cgroupLimit = NoCgroup;
    gMachine = 32 * kGiB;
    SetCompletionSoundHooks({TestNow, RecordPlay, RecordBeep});
    // A start that is still waiting for its end would otherwise pair with the first end of this
    // test.
    ResetCompletionSoundTimer();
    gPlayed.clear();
    gPlayable = true;
    gBeeps = 0;
    DecodeModesOverride = -1;
  }
  void TearDown() override {
    // The probe, the hooks and the override are process-wide, so they go back to their defaults
    // and nothing keeps calling the functions above.
    TheMemoryProbe = MemoryProbe{};
    SetCompletionSoundHooks({});
    DecodeModesOverride = -1;
    FrameCacheList::ResetForTests();
  }
  static void SetNumber(int id, double v) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    // SetDouble takes the id first, while SetInt and SetString take the value first. With two ints
    // a swap would still compile and write to the wrong preference.
    TheWFPrefs->SetDouble(id, v);
    TheWFPStore->Accept("Test preferences");
  }
  static void SetInt(int id, int v) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(v, id);
    TheWFPStore->Accept("Test preferences");
  }
  static void SetText(int id, const char* v) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetString(v, id);
    TheWFPStore->Accept("Test preferences");
  }
};

TEST_F(PrefsApplyTest, CacheLimitFromTheMaximumCachePreference) {
  const struct {
    double pref;
    double storedGB;  // the preference afterwards
    int64_t limitMiB;
  } cases[] = {
      {0, 19.2, 19660},      // 60 % of 32 GiB, stored; 19.2 x 1024 = 19660.8 truncated
      {0.05, 0.05, 128},     // never below 128 MiB
      {-3, -3, 128},         // below 0 counts as 0 GiB
      {1e30, 1e30, 32768},   // at most the machine's memory, not an overflowed limit
      {40, 40, 32768},
      {2.5, 2.5, 2560},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pref);
    SetNumber(PrefId::MaxCache, c.pref);
    ApplyPreferences();
    EXPECT_NEAR(PrefDouble(PrefId::MaxCache), c.storedGB, 1e-9);
    EXPECT_EQ(FrameCacheList::Limit(), c.limitMiB * kMiB);
  }
}

// A command line value of -1 means that none was given and lets the preference through. 0 is a
// real choice and beats the preference of 500.
TEST_F(PrefsApplyTest, DecodeModesFromTheCommandLineElseThePreference) {
  const struct {
    int commandLine, pref, expected;
  } cases[] = {{-1, 500, 500}, {0, 500, 0}, {12, 500, 12}, {-1, 23, 23}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commandLine);
    DecodeModesOverride = c.commandLine;
    SetInt(kDecodeModes, c.pref);
    ApplyPreferences();
    EXPECT_EQ(TheHotPrefs.decodeModes, c.expected);
    // Applying adds its record at the end, so the last one belongs to this row; back() needs a
    // list that is not empty.
    ASSERT_FALSE(TheAnalytics.records.empty());
    const Analytics::Record& r = TheAnalytics.records.back();
    EXPECT_EQ(r.name, "ReloadPrefs");
    ASSERT_EQ(r.fields.Count(), 1);
    EXPECT_STREQ(r.fields.Key(0), "DecodeModes");
    EXPECT_EQ(r.fields.Value(0), std::to_string(c.expected));
  }
}

TEST_F(PrefsApplyTest, LinePicksFollowTheLineHitTolerance) {
  // A horizontal segment from (0, 10) to (20, 10) and a point 7 pixels above
  // it: on the line only once the tolerance reaches 7.
  const POINT a{0, 10}, b{20, 10}, p{10, 3};
  // The bound is inclusive: the distance is exactly 7, so a tolerance of 7 is near and 6 is not.
  const struct {
    int pref;
    bool near;
  } cases[] = {{7, true}, {6, false}, {12, true}, {0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pref);
    SetInt(PrefId::HitLineTol, c.pref);
    ApplyPreferences();
    EXPECT_EQ(PointNearSegment(a, b, p), c.near);
  }
}

TEST_F(PrefsApplyTest, ConsentGivenRevokedOrLeft) {
  const std::string folder = TestFolder();
  InitCrashReporter("/opt/Quillmere.app", folder.c_str(), "2025.2.2068");
  // The order of the steps matters: -1 leaves the consent as the step before set it, so it is
  // tried once after a 1 and once after a 0.
  const struct {
    int pref, consent;
  } steps[] = {{1, 1}, {-1, 1}, {0, 0}, {-1, 0}, {1, 1}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.pref);
    SetInt(kConsent, s.pref);
    ApplyPreferences();
    EXPECT_EQ(CrashUserConsent(), s.consent);
  }
  CloseCrashReporter();
}

TEST_F(PrefsApplyTest, CompletionSoundAfterLongEnoughOperations) {
  // Each case: the calls at their times (0 start, 1 end), "sndafter" in
  // minutes, whether the sound plays.
  struct Call {
    double at;
    int finished;
  };
  // The clock runs in seconds and the preference in minutes, so 3 asks for 180: an end at 180
  // plays and one at 179 does not. In the third row the time counts from 0, giving 200; counted
  // from the second start it would be 100 and silent.
  const struct {
    const char* what;
    double minutes;
    std::vector<Call> calls;
    size_t sounds;
  } cases[] = {
      {"long enough", 3, {{0, 0}, {180, 1}}, 1},
      {"2:59 of 3 minutes", 3, {{0, 0}, {179, 1}}, 0},
      {"a second start keeps the first", 3, {{0, 0}, {100, 0}, {200, 1}}, 1},
      {"an end without a start", 3, {{0, 1}, {500, 1}}, 0},
      {"one end per start", 3, {{0, 0}, {200, 1}, {400, 1}}, 1},
      {"0 minutes means no sound", 0, {{0, 0}, {5000, 1}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetNumber(kSndAfter, c.minutes);
    // The clock goes back to 0 for each case, so no start from the case before may remain.
    ResetCompletionSoundTimer();
    gPlayed.clear();
    for (const Call& call : c.calls) {
      gNow = call.at;
      CompletionSoundTimer(call.finished);
    }
    EXPECT_EQ(gPlayed.size(), c.sounds);
  }
}

TEST_F(PrefsApplyTest, ABareSoundNameIsInTheSupportFolder) {
  // SupportFolder is a heap string. The old pointer is kept aside and put back after the test's
  // own copy is freed.
  char* const saved = SupportFolder;
  SupportFolder = strdup("/opt/Quillmere/support");
  SetNumber(kSndAfter, 1);
  const struct {
    const char* pref;
    const char* path;
  } cases[] = {
      {"hurrah.wav", "/opt/Quillmere/support/hurrah.wav"},
      {"/home/a/done.wav", "/home/a/done.wav"},
      {"sounds\\done.wav", "sounds\\done.wav"},
  };
  for (const auto& c : cases) {
    SetText(kDoneSound, c.pref);
    gPlayed.clear();
    gNow = 0;
    CompletionSoundTimer(0);
    // One second past the single minute asked for, so that every row plays and just the path is in
    // question. A backslash counts as a separator too, which is why the third path is left as it
    // is.
    gNow = 61;
    CompletionSoundTimer(1);
    ASSERT_EQ(gPlayed.size(), 1u) << c.pref;
    EXPECT_EQ(gPlayed[0], c.path);
  }
  EXPECT_EQ(gBeeps, 0) << "every file played";
  free(SupportFolder);
  SupportFolder = saved;
}

// The comparison with a list of one path also shows that the failed file is not tried a second
// time before the beep.
TEST_F(PrefsApplyTest, ASoundFileThatCannotBePlayedBeepsInstead) {
  SetNumber(kSndAfter, 1);
  SetText(kDoneSound, "/nowhere/hurrah.wav");
  gPlayable = false;
  gNow = 0;
  CompletionSoundTimer(0);
  gNow = 61;
  CompletionSoundTimer(1);
  EXPECT_EQ(gPlayed, std::vector<std::string>{"/nowhere/hurrah.wav"}) << "the file is tried first";
  EXPECT_EQ(gBeeps, 1);
}

}  // namespace
