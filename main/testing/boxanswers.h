// Message boxes answered without a person: while one lives, every box is
// answered OK and its text kept, in order.
#pragma once

#include <string>
#include <vector>

#include "platform/dlghook.h"

class AnsweredBoxes {
 public:
  AnsweredBoxes() : previous(SetDialogAnswerHook(Answer)) { Texts().clear(); }
  ~AnsweredBoxes() { SetDialogAnswerHook(previous); }
  AnsweredBoxes(const AnsweredBoxes&) = delete;
  AnsweredBoxes& operator=(const AnsweredBoxes&) = delete;
  const std::vector<std::string>& Shown() const { return Texts(); }

 private:
  static std::vector<std::string>& Texts() {
    static std::vector<std::string> texts;
    return texts;
  }
  static int Answer(int templateId, const char*, const char* text) {
    if (templateId != -1) return kNoAnswer;  // a dialog runs
    Texts().push_back(text ? text : "");
    return IDOK;
  }
  DialogAnswerHook previous;
};
