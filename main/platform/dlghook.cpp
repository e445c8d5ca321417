#include "platform/dlghook.h"

#include <atomic>

namespace {
std::atomic<DialogAnswerHook> gHook{nullptr};
std::atomic<DialogDriveHook> gDrive{nullptr};
}  // namespace

DialogAnswerHook SetDialogAnswerHook(DialogAnswerHook hook) { return gHook.exchange(hook); }

int AskDialogAnswerHook(int templateId, const char* caption, const char* text) {
  DialogAnswerHook hook = gHook.load();
  return hook ? hook(templateId, caption, text) : kNoAnswer;
}

DialogDriveHook SetDialogDriveHook(DialogDriveHook hook) { return gDrive.exchange(hook); }

void CallDialogDriveHook(HWND dialog, int templateId) {
  if (DialogDriveHook hook = gDrive.load()) hook(dialog, templateId);
}
