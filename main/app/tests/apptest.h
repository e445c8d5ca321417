// Shared pieces of the application services' tests: message boxes
// answered without a person, and a fresh preset store over a private user
// folder.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "core/folders.h"
#include "platform/dlghook.h"
#include "platform/win32.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"

// Each box as "caption|text", oldest first; every box gets BoxAnswer().
inline std::vector<std::string>& AnsweredBoxes() {
  static std::vector<std::string> boxes;
  return boxes;
}
inline int& BoxAnswer() {
  static int answer = IDOK;
  return answer;
}
inline int AnswerAndRecordBoxes(int templateId, const char* caption, const char* text) {
  if (templateId != -1) return kNoAnswer;
  AnsweredBoxes().push_back(std::string(caption ? caption : "") + "|" + (text ? text : ""));
  return BoxAnswer();
}

// The user folder points at `folder` and the store is made anew; the box
// hook records. Close puts everything back.
struct PrivateStore {
  void Open(const std::string& userFolder, int answer) {
    folder = userFolder;
    oldUser = UserFolder;
    UserFolder = const_cast<char*>(folder.c_str());
    unsetenv(kFacilityPresetsEnv);
    unsetenv(kUserPresetsEnv);
    WFPStore::Create();
    oldHook = SetDialogAnswerHook(AnswerAndRecordBoxes);
    AnsweredBoxes().clear();
    BoxAnswer() = answer;
  }
  void Close() {
    SetDialogAnswerHook(oldHook);
    delete TheWFPrefs;
    TheWFPrefs = nullptr;
    delete TheWFPStore;
    TheWFPStore = nullptr;
    UserFolder = oldUser;
  }
  std::string folder;
  char* oldUser = nullptr;
  DialogAnswerHook oldHook = nullptr;
};
