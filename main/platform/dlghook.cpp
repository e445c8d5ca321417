/*
 * Holds two process-wide hook pointers in atomics, so one thread may swap a hook while another
 * loads it; each setter hands back the old pointer, which lets a caller restore it afterwards.
 */
#include "platform/dlghook.h"

#include <atomic>

namespace {
std::atomic<DialogAnswerHook> gAnswerHook{nullptr};
std::atomic<DialogDriveHook> gDrive{nullptr};
}  // namespace

DialogAnswerHook SetDialogAnswerHook(DialogAnswerHook hook) { return gAnswerHook.exchange(hook); }

int AskDialogAnswerHook(int templateId, const char* caption, const char* text) {
  DialogAnswerHook hook = gAnswerHook.load();
  return hook ? hook(templateId, caption, text) : kNoAnswer;
}

DialogDriveHook SetDialogDriveHook(DialogDriveHook hook) { return gDrive.exchange(hook); }

void CallDialogDriveHook(HWND dialog, int templateId) {
  if (DialogDriveHook hook = gDrive.load()) hook(dialog, templateId);
}
