// Fixture base of the key map tests: a private user folder, a temporary
// folder for key files, and every message box's text recorded, not shown.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dlghook.h"
#include "testing/testutil.h"

inline std::vector<std::string>& RecordedBoxes() {
  static std::vector<std::string> boxes;
  return boxes;
}

class KeyMapTest : public ::testing::Test {
 protected:
  explicit KeyMapTest(const char* tag) : tag_(tag) {}
  void SetUp() override {
    UsePrivateUserFolder();
    folder = MakeTempDir(tag_);
    oldHook = SetDialogAnswerHook([](int templateId, const char*, const char* text) {
      if (templateId != -1) return kNoAnswer;
      RecordedBoxes().push_back(text ? text : "");
      return 1;
    });
    RecordedBoxes().clear();
  }
  void TearDown() override { SetDialogAnswerHook(oldHook); }

  std::string folder;
  DialogAnswerHook oldHook = nullptr;

 private:
  const char* tag_;
};
