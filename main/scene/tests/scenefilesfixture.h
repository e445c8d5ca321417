// A scene with a preset store in a private folder, for the scene file tests:
// preferences set through the store, message boxes answered and recorded.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/base/folders.h"
#include "platform/dlghook.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "prefs/tests/storetest.h"
#include "scene/types/fields.h"
#include "scene/nodetab.h"
#include "scene/qili.h"
#include "scene/tests/scenefixture.h"
#include "testing/testutil.h"

namespace scenefiles {

// Message boxes shown (their texts) and the answers queued for them (1,
// OK, when none is queued).
inline std::vector<std::string> gBoxes;
inline std::deque<int> gAnswers;

inline int AnswerBox(int templateId, const char*, const char* text) {
  if (templateId != -1) return kNoAnswer;
  gBoxes.push_back(text ? text : "");
  if (gAnswers.empty()) return 1;
  const int a = gAnswers.front();
  gAnswers.pop_front();
  return a;
}

class SceneFilesTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    dir = user;
    WFPStore::Create();
    gBoxes.clear();
    gAnswers.clear();
    oldHook = SetDialogAnswerHook(AnswerBox);
    scene.emplace(0);
    NewScene(&*scene);
  }
  void TearDown() override {
    scene.reset();
    SetDialogAnswerHook(oldHook);
    StoreTest::TearDown();
  }
  void SetPref(int id, int value) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(value, id);
    TheWFPStore->Accept("test preference");
  }
  // A recorded change of the scene (counts as unsaved).
  void Change(int value) {
    scene->Begin(QM_BEGIN_TAG);
    scene->SetInt(value, A_SCENE, ScnF::NextTrackerNumber);
    scene->Accept("test change");
  }
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  static std::string Bytes(const std::string& path) {
    auto b = scenefixture::ReadRaw(path);
    return std::string(b.begin(), b.end());
  }
  static bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
  }

  std::string dir;
  DialogAnswerHook oldHook = nullptr;
  std::optional<QilI> scene;
};

}  // namespace scenefiles
