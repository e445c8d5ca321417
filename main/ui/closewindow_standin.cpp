/*
 * Walks the scene's floating view list in order, skipping handles that are no longer windows, and
 * closes at most one.
 */
#include "ui/closewindow_standin.h"

#include <cstring>

#include "platform/window.h"
#include "scene/qili.h"

bool CloseWindowByClass(QilI* scene, const char* className) {
  for (HWND w : scene->floatingViewList) {
    char name[64] = {};
    if (!IsWindow(w) || !GetClassName(w, name, sizeof name) || std::strcmp(name, className) != 0) continue;
    SendMessage(w, WM_CLOSE, 0, 0);
    return true;
  }
  return false;
}
