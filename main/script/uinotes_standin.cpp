/*
 * Both functions share one static list, built on first use; a full list loses its front before
 * each append.
 */
#include "script/uinotes_standin.h"

namespace {
std::vector<UIEventNote>& Notes() {
  static std::vector<UIEventNote> notes;
  return notes;
}
}  // namespace

void PostUIEventNote(int kind, int id) {
  std::vector<UIEventNote>& n = Notes();
  if (n.size() >= 64) n.erase(n.begin());
  n.push_back({kind, id});
}

const std::vector<UIEventNote>& RecordedUIEventNotes() { return Notes(); }
