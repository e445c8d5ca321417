/*
 * Composes the selection read-out, shows it through the error log and keeps the last one in a
 * single static record that all scenes share. ShowPointerStatus writes that record.
 * RefreshPointerStatus compares it with the window's present text and shows it again only when the
 * line is still its own and the selection text has changed.
 */
#include "camview/pointerstatus.h"

#include <string>

#include "camview/camview.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "platform/window.h"
#include "scene/qili.h"

namespace {

struct Readout {
  QilI* scene = nullptr;
  std::string before, after, shown;
};

Readout& Last() {
  static Readout last;
  return last;
}

std::string StatusLineText(QilI* scene) {
  // An absent or destroyed window gives an empty text, which cannot equal a non-empty read-out, so
  // the refresh stops there.
  if (!scene->statusWindow || !IsWindow(scene->statusWindow)) return {};
  char text[2048] = "";
  GetWindowText(scene->statusWindow, text, sizeof text);
  return text;
}

}  // namespace

void PointerStatusText(QilI* scene, const char* before, const char* after, Str* out) {
  Str selection;
  GetSelectionStatusText(scene, &selection);
  out->Printf("%s%s: %s%s", before, scene->ui.shouldLock ? "Lock" : "Sel", selection.Text(), after);
}

void ShowPointerStatus(QilI* scene, const char* before, const char* after) {
  if (!TheErrorLog) return;
  Str text;
  PointerStatusText(scene, before, after, &text);
  ErrorLog::ShowStatus(TheErrorLog, text.Text());
  Readout& last = Last();
  last.scene = scene;
  last.before = before;
  last.after = after;
  last.shown = text.Text();
}

void RefreshPointerStatus(QilI* scene) {
  Readout& last = Last();
  if (!scene || last.scene != scene || !TheErrorLog || last.shown.empty()) return;
  if (StatusLineText(scene) != last.shown) return;
  Str text;
  PointerStatusText(scene, last.before.c_str(), last.after.c_str(), &text);
  if (last.shown == text.Text()) return;
  ShowPointerStatus(scene, last.before.c_str(), last.after.c_str());
}
