// Pieces of the start-up path: the crash-recovery offer, the start-up
// tables and the main title.
#include <gtest/gtest.h>

#include <Imath/half.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "app/appentry.h"
#include "app/recovery.h"
#include "app/tables.h"
#include "core/base/folders.h"
#include "platform/dlghook.h"
#include "scene/qili.h"
#include "testing/testutil.h"

namespace {
// The answer the hook gives to the recovery question: 6 accepts and 7 declines. SetUp does not
// reset it, so a test that depends on it sets it first.
int gRecoveryAnswer = 6;
int gRecoveryQuestions = 0;
std::string gRecoveryTitle;
// Counts and answers only the recovery question, known by template -1 and its caption; other
// dialogs get 1. The caption is copied into a string, so it can be checked after the dialog call
// has returned.
int AnswerRecovery(int templateId, const char* caption, const char*) {
  if (templateId == -1 && caption && std::strstr(caption, "Crash Recovery")) {
    ++gRecoveryQuestions;
    gRecoveryTitle = caption;
    return gRecoveryAnswer;
  }
  return 1;
}

// Points UserFolder at a test folder, so the note that OfferCrashRecovery looks for is the one a
// test writes there.
struct RecoveryTest : testing::Test {
  void SetUp() override {
    folder = TestFolder();
    // The global gets its own copy, because the fixture's string is gone after the test.
    UserFolder = strdup(folder.c_str());
    note = folder + "/last_crash_file.txt";
    SetDialogAnswerHook(AnswerRecovery);
    gRecoveryQuestions = 0;
  }
  void TearDown() override { SetDialogAnswerHook(nullptr); }
  std::string folder, note;
  Str start, ext;
};

TEST_F(RecoveryTest, YesOpensTheRecoveredSceneAndRemovesTheNote) {
  WriteTextFile(folder + "/shot_recovered.qmf", "scene");
  // The note ends in a Windows line break here and in a plain one in the next test; neither may
  // become part of the path.
  WriteTextFile(note, folder + "/shot_recovered.qmf\r\n");
  gRecoveryAnswer = 6;
  OfferCrashRecovery(&start, &ext);
  EXPECT_EQ(std::string(start.Text()), folder + "/shot_recovered.qmf");
  EXPECT_STREQ(ext.Text(), ".qmf");
  EXPECT_EQ(gRecoveryTitle, "Quillmere Crash Recovery of shot_recovered.qmf");
  EXPECT_FALSE(PathExists(note));
  EXPECT_TRUE(PathExists(folder + "/shot_recovered.qmf")) << "the recovery file stays";
}

TEST_F(RecoveryTest, NoForgetsItButStillRemovesTheNote) {
  WriteTextFile(folder + "/a.qmf", "scene");
  WriteTextFile(note, folder + "/a.qmf\n");
  gRecoveryAnswer = 7;
  OfferCrashRecovery(&start, &ext);
  EXPECT_TRUE(start.IsEmpty());
  EXPECT_TRUE(ext.IsEmpty());
  // With the note gone, the next start does not ask about the same scene again.
  EXPECT_FALSE(PathExists(note));
}

// An empty note is left in place, while one with unusable content is removed. In each case both
// outputs stay empty and no question is asked.
TEST_F(RecoveryTest, UnusableNotesAskNothing) {
  struct Case {
    const char* name;
    std::string text;
    bool keepsNote;
  } cases[] = {
      {"empty note stays", "", true},
      {"missing scene", folder + "/missing.qmf\n", false},
      {"not a scene", folder + "/clip.mov\n", false},
      {"too long", std::string(5000, 'x'), false},
  };
  for (const auto& c : cases) {
    WriteTextFile(note, c.text);
    OfferCrashRecovery(&start, &ext);
    EXPECT_EQ(gRecoveryQuestions, 0) << c.name;
    EXPECT_TRUE(start.IsEmpty()) << c.name;
    EXPECT_EQ(PathExists(note), c.keepsNote) << c.name;
  }
  // This scene exists and has the right extension, so only its size can rule it out.
  WriteTextFile(folder + "/empty.qmf", "");
  WriteTextFile(note, folder + "/empty.qmf\n");
  OfferCrashRecovery(&start, &ext);
  EXPECT_EQ(gRecoveryQuestions, 0) << "a 0-byte scene is not offered";
}

TEST(StartupTables, BilinearWeightsAreAlignedAndSumToOne) {
  BuildBilinearWeights();
  ASSERT_NE(BilinearWeights, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(BilinearWeights) % 64, 0u);
  // The table holds four weights for each pair of fractions in steps of 1/64, with fy choosing the
  // row: 16 / 64 = 0.25 and 32 / 64 = 0.5. The first two weights share 1 - fy and the last two
  // share fy, so the sum is 2 * 0.375 + 2 * 0.125 = 1.
  const float* e = BilinearWeights + (16 * 64 + 32) * 4;  // fy = 0.25, fx = 0.5
  EXPECT_FLOAT_EQ(e[0], 0.75f * 0.5f);
  EXPECT_FLOAT_EQ(e[1], 0.75f * 0.5f);
  EXPECT_FLOAT_EQ(e[2], 0.25f * 0.5f);
  EXPECT_FLOAT_EQ(e[3], 0.25f * 0.5f);
  // Entry 0 has both fractions at 0, so the first sample gets the full weight.
  EXPECT_FLOAT_EQ(BilinearWeights[0], 1.0f);
}

TEST(StartupTables, HalfToByteClampsRoundsAndZeroesNaN) {
  BuildHalfToByte();
  // The table is indexed by the 16-bit pattern of the half, not by its value.
  auto code = [](float v) { return Imath::half(v).bits(); };
  EXPECT_EQ(HalfToByte[code(0.0f)], 0);
  EXPECT_EQ(HalfToByte[code(1.0f)], 255);
  EXPECT_EQ(HalfToByte[code(2.0f)], 255);
  EXPECT_EQ(HalfToByte[code(-1.0f)], 0);
  EXPECT_EQ(HalfToByte[code(0.5f)], 128);  // 127.5 rounds to the even 128
  EXPECT_EQ(HalfToByte[0x7E00], 0);        // NaN
  EXPECT_EQ(HalfToByte[0x7C00], 255);      // +infinity
}

TEST(MainTitle, ComposedFromSceneObjectAndShot) {
  QilI scene(0);
  char title[512];
  scene.activeObjectName.Set("Camera01");
  ComposeMainTitle(&scene, title, sizeof title);
  // rfind with position 0 matches only at the start, so it tests a prefix. Without a file name the
  // title begins with "untitled".
  EXPECT_EQ(std::string(title).rfind("untitled - Quillmere", 0), 0u) << title;
  scene.fileName.Set("C:/jobs/shot.v2.qmf");
  scene.activeShotName.Set("/m/clip.mov");
  scene.activeShotVrMode = 1;
  ComposeMainTitle(&scene, title, sizeof title);
  std::string t = title;
  // The folder and the last extension are dropped; the earlier dot in "shot.v2" stays.
  EXPECT_EQ(t.rfind("shot.v2 - ", 0), 0u) << t;
  EXPECT_NE(t.find(" - Camera01 - /m/clip.mov (360VR)"), std::string::npos) << t;
}

// A scene named to pass for a picture ("holiday" U+202E "gnp.qmf" turned the
// title round and read ".../holidayfmq.png") or for another scene (a
// zero-width space) shows the hidden characters spelled out.
TEST(MainTitle, HiddenCharactersOfTheNamesAreSpelledOut) {
  QilI scene(0);
  char title[512];
  scene.fileName.Set("/jobs/holiday\xE2\x80\xAEgnp.qmf");
  // The literal is split because a hex escape takes in all hex digits that follow: the "e" of
  // "era" would otherwise join \x8B. The same holds for the "c" of "clip" below.
  scene.activeObjectName.Set("Cam\xE2\x80\x8B" "era");
  scene.activeShotName.Set("/m/\xE2\x81\xA6" "clip.mov");
  ComposeMainTitle(&scene, title, sizeof title);
  const std::string t = title;
  EXPECT_EQ(t.rfind("holiday<U+202E>gnp - ", 0), 0u) << t;
  EXPECT_NE(t.find(" - Cam<U+200B>era - /m/<U+2066>clip.mov"), std::string::npos) << t;
}
}  // namespace
