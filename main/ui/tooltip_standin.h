// Stand-ins for the tooltip machinery, the shared tooltip texts and the key
// bindings shown on menus until the user-interface toolkit and the shortcut
// tables are built. A window's own tooltip text is asked for and kept, but
// no tooltip window shows it yet.
#pragma once

#include <cstdint>

#include "core/str.h"
#include "platform/win32.h"

class QilI;

// A window that shows its own tooltips: a hover of the tooltip delay (timer
// 23) asks GetTipText for the text at the mouse.
class TTipBase {
 public:
  virtual ~TTipBase();
  // The tip at a point of the window's client area; false for none.
  virtual bool GetTipText(POINT pt, Str* out) = 0;
  virtual COLORREF GetTipColor();
  virtual int GetTipDelay();  // milliseconds

  // Mouse moves re-arm timer 23 and hide the tip, presses hide it, the timer
  // asks for the text and keeps it as the shown tip. True when the message
  // was the object's (*result is then the answer).
  static bool RelayToolTipMessage(TTipBase* obj, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                  LRESULT* result);

  HWND tipOwner = nullptr;  // the window timer 23 runs on
  POINT tipPoint{0, 0};     // mouse point of the last move
  int tipShown = 0;
  Str tipText;
};
constexpr UINT kTipTimer = 23;

// A dialog's tooltip table: rows of control id and text, ended by id 0; a
// text of kTipAsk makes the dialog supply it when asked (WM_NOTIFY with code
// kTipTextRequest and a TipTextRequest).
struct ToolTipRow {
  int32_t id;
  const char* text;
};
extern const char kTipAsk[];
constexpr UINT kTipTextRequest = static_cast<UINT>(-520);
struct TipTextRequest {
  NMHDR hdr;             // hwndFrom the control, idFrom its id
  char* text = nullptr;  // filled with malloc'd copies by the dialog
  char* extra = nullptr;
};
// No tooltip window is made yet: null, which DestroyWindow ignores.
HWND CreateDialogToolTips(QilI* owner, const ToolTipRow* table, HWND dialog, int flag);

// Shared tooltip entries.
enum { kSharedTipUndo = 0, kSharedTipRedo = 1 };
void GetToolTipText(int entry, Str* text, Str* extra);

// The key bound to a command in a key context; there is no key table yet,
// so none (0).
int GetShortcutText(int command, int context, Str* out);
// Shows the keys of a key context on a menu's items; nothing to show yet.
void SetMenuAccelerators(QilI* scene, HMENU menu, int context, int a, int b);
