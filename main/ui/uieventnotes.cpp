#include "ui/uieventnotes.h"

#include <atomic>

int UIEventNotes::posted = 0;
int UIEventNotes::lastKind = 0;

namespace {
// Set from the listener's thread while the user interface posts.
std::atomic<UIEventNoteHook> gNoteHook{nullptr};
}  // namespace

void SetUIEventNoteHook(UIEventNoteHook hook) { gNoteHook.store(hook); }

void UIEventNotes::Post(int id, HWND wnd, int kind) {
  posted++;
  lastKind = kind;
  if (UIEventNoteHook hook = gNoteHook.load()) hook(id, wnd, kind);
}
