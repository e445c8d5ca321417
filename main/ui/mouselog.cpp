/*
 * Turns mouse messages into breadcrumb lines. LogMouseMessage drops a repeated move, has
 * FormatMouseMessage word the rest and hands the text to AddBreadcrumb. gLast, the state behind
 * that filter, is set only when a line is logged, and ResetMouseLog clears it.
 */
#include "ui/mouselog.h"

#include "core/base/crashtrail.h"
#include "core/dlgstr.h"
#include "core/base/globals.h"
#include "platform/window.h"
#include "scene/qili.h"

namespace {

struct LastLogged {
  UINT msg = 0;
  HWND window = nullptr;
  // One of HoldStatusText's literals, so the bare pointer can be kept and compared.
  const char* status = nullptr;
  int dragging = 0;
  bool any = false;
};
LastLogged gLast;

}  // namespace

void MouseMessageName(UINT msg, Str* out) {
  static const struct {
    UINT msg;
    const char* name;
  } kNames[] = {
      {WM_KEYDOWN, "WM_KEYDOWN"},         {WM_MOUSEMOVE, "WM_MOUSEMOVE"},       {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"},
      {WM_LBUTTONUP, "WM_LBUTTONUP"},     {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"}, {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"},
      {WM_RBUTTONUP, "WM_RBUTTONUP"},     {WM_RBUTTONDBLCLK, "WM_RBUTTONDBLCLK"}, {WM_MBUTTONDOWN, "WM_MBUTTONDOWN"},
      {WM_MBUTTONUP, "WM_MBUTTONUP"},     {WM_MBUTTONDBLCLK, "WM_MBUTTONDBLCLK"}, {WM_CAPTURECHANGED, "WM_CAPTURECHANGED"},
  };
  for (const auto& n : kNames)
    if (n.msg == msg) {
      out->Set(n.name);
      return;
    }
  out->Printf("#%u", msg);
}

const char* HoldStatusText(const QilI* scene) {
  if (!scene) return "???";
  // Tested before `holding`, so a scene that is both reads "Suspended".
  if (scene->mondoDepth > 0) return "Suspended";
  return scene->holding ? "Holding" : "Idle";
}

void FormatMouseMessage(Str* out, HWND window, UINT msg, int dragging, const QilI* scene) {
  Str name, cls;
  MouseMessageName(msg, &name);
  int id = 0;
  // A handle may outlive its window; the class then stays empty and the id 0.
  if (window && IsWindow(window)) {
    GetClassNameStr(window, &cls);
    id = static_cast<int>(GetWindowLong(window, GWL_ID));
  }
  out->Printf("%s HWND 0x%p (%s: %d) dragging %d status: %s", name.Text(), static_cast<void*>(window), cls.Text(),
              id, dragging, HoldStatusText(scene));
}

void LogMouseMessage(HWND window, UINT msg, int dragging) {
  const QilI* scene = TheSceneInterface;
  const char* status = HoldStatusText(scene);
  // A move that changes nothing since the last logged move adds nothing to
  // the trail but length.
  if (msg == WM_MOUSEMOVE && gLast.any && gLast.msg == WM_MOUSEMOVE && gLast.window == window &&
      gLast.status == status && gLast.dragging == dragging)
    return;
  // Button messages replace it too: move, move, down, move, move logs the first move, the press
  // and the third move.
  gLast = LastLogged{msg, window, status, dragging, true};
  Str text;
  FormatMouseMessage(&text, window, msg, dragging, scene);
  AddBreadcrumb(text.Text(), 0);
}

void ResetMouseLog() { gLast = LastLogged{}; }
