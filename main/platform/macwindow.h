// The record behind every window handle, the record pool and the class
// registry. Shared by the files of the window layer; the rest of the program
// sees only HWND.
#pragma once

#include <pthread.h>

#include "core/base/win32.h"

typedef struct _GtkWidget GtkWidget;
struct MacDC;
struct MacProperty;
struct MacTimerEntry;
struct MyDialogInfo;

struct MacWindow {
  GtkWidget* parentNSWindow;  // the GtkWindow that shows this window
  GtkWidget* nsWindow;        // own GtkWindow of a top-level window, else null
  GtkWidget* nsView;          // the MyView of this window
  MacWindow* nextInList;      // global window list; next free record in the pool
  HWND parent;                // parent of a child, owner of a top-level window
  HWND firstChild;            // topmost child
  HWND nextSibling;
  uint32_t exStyle;
  uint32_t style;
  uint32_t classSize;
  uint32_t classStyle;
  WNDPROC wndProc;
  int32_t classExtra;
  int32_t wndExtra;
  HINSTANCE classInstance;
  HICON classIcon;
  HCURSOR classCursor;
  HBRUSH classBackground;
  LPCSTR classMenuName;
  char* className;  // owned
  HINSTANCE instance;
  int32_t id;
  void* userData;
  void* userData2;
  uint8_t* extraBytes;  // owned, wndExtra zero-filled bytes
  MacDC* ownDC;
  MacProperty* properties;  // owned
  RECT clientRect;   // screen coordinates (top-level) or parent client coordinates
  RECT frameInsets;  // window rectangle = client rectangle + insets
  RECT restoreRect;
  void* menu;
  DLGPROC dialogProc;
  char* text;  // owned, null when none
  GtkWidget* hScroll;
  GtkWidget* vScroll;
  MacTimerEntry* timers;
  MyDialogInfo* dialogInfo;
  pthread_t ownerThread;
  int32_t destroying;
  int32_t alive;
  int32_t childView;  // shown as a view inside its parent (not a top-level window)
  int32_t edited;     // the title's edited mark (SetDocumentEdited), kept across new texts
};

// Puts the window's text on its GtkWindow's title, behind the edited mark
// when the window has one.
void ShowWindowTitle(MacWindow* w);

constexpr LONG kNoClientRect = static_cast<LONG>(0x80000000u);

// The pool of window records (first in, first out) and the global list.
MacWindow* AllocWindowRecord();
void FreeWindowRecord(MacWindow* w);
MacWindow* DesktopRecord();
bool IsPoolRecord(const MacWindow* w);
// Appends to / unlinks from the global window list headed by the desktop.
void LinkWindowRecord(MacWindow* w);
void UnlinkWindowRecord(MacWindow* w);

// A registered class: the first 64 bytes of WNDCLASS and its own name copy.
struct MacClassNode {
  MacClassNode* next;
  WNDCLASS wc;  // lpszClassName points at name
  char* name;
};
const MacClassNode* FindWindowClass(LPCSTR name);
// The C-locale case-insensitive compare of class names.
bool ClassNamesEqual(const char* a, const char* b);

// Child-list helpers (the desktop record's list holds the top-level windows).
void AppendChild(MacWindow* parent, MacWindow* child);
void PushFrontChild(MacWindow* parent, MacWindow* child);
void UnlinkChild(MacWindow* parent, MacWindow* child);
// The list a window is kept in: its parent's for a child view, the desktop's
// for a top-level window.
MacWindow* ListHolder(MacWindow* w);
// Whether the record is shown as a child view (as opposed to a top-level
// window, which has its own GtkWindow).
inline bool IsChildView(const MacWindow* w) { return w->childView != 0; }

// Makes the calling thread the main thread (InitApplication).
void SetMainThreadToCaller();
