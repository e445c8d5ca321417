#include "platform/dlghook.h"

#include <atomic>

namespace {
std::atomic<DialogAnswerHook> gHook{nullptr};
}

DialogAnswerHook SetDialogAnswerHook(DialogAnswerHook hook) { return gHook.exchange(hook); }

int AskDialogAnswerHook(int templateId, const char* caption, const char* text) {
  DialogAnswerHook hook = gHook.load();
  return hook ? hook(templateId, caption, text) : kNoAnswer;
}
