// Stand-in for the view cache of the main window until it is built: only
// the choice of where a scene's window states come from. There are no
// cached windows yet to bring in line with them.
#pragma once

class QilI;
class VuCache;

// Sets the scene source's "Viewport Settings" by preference 332: mode 0
// without `force` empties them; mode 1, `force`, or mode 2 with a scene
// writer id (table 0 field 100) other than this installation's replaces
// them by copies of the user source's "Viewport Settings"; otherwise they
// stay. Runs in the open store transaction or in no-undo mode; without
// either (or without a store) it does nothing. `cache` may be null.
void ResetSceneViewportSettings(VuCache* cache, QilI* scene, int force);

// ---- the window states of the view cache ----
//
// Each window kind and instance keeps its state in a view-state preset: the
// child "<kind>.<instance>" (type "WindowState") of the scene source's
// "Viewport Settings". A VuState is one edit of such a preset; it opens a
// store transaction when a write (or the creation of the preset) needs one
// and none is open, and accepts it when it goes.

#include <cstdint>

#include "core/str.h"
#include "platform/win32.h"

class WFPreset;

class VuState {
public:
  ~VuState();  // ends the edit: accepts the transaction it opened
  int GetInt(const char* name, int fallback) const;
  POINT GetPoint(const char* name, POINT fallback) const;
  void GetString(const char* name, Str* out) const;  // empty when absent
  // The "placement" rectangle; false when absent.
  bool GetPlacement(RECT* out) const;
  // The index of the first value of that name and type, appended (null
  // type) when missing; -1 without a preset.
  int FindOrAddValue(const char* name, int type);
  void SetPoint(const char* name, POINT pt);
  void SetDouble(const char* name, double value);
  void SetString(const char* name, const char* text);
  // Opens a transaction for the writes when none is open.
  void Hold();

  WFPreset* preset = nullptr;
  int opened = 0;  // this edit began the open transaction
};

// Asks an open window to write its state into its view-state preset.
constexpr UINT kMsgSaveWindowState = 3867;

class VuCache {
public:
  // Opens (with `create`, makes) the view-state preset of a window kind and
  // instance and remembers it for the window. False when there is none.
  // A negative instance asks for the first of -1, -2, ... that no other
  // open window of that kind holds, so windows of a kind that come and go
  // (the floating panel carriers) each keep a placement of their own.
  static bool OpenWindowState(VuCache* cache, VuState* state, int kind, int instance, int create,
                              HWND window);
  // Opens the window's preset for writing and records its placement; false
  // when the window has none.
  static bool SaveWindowState(VuCache* cache, VuState* state, HWND window);
  // Opens the window's preset for edits; false when the window has none.
  static bool UpdateWindowState(VuCache* cache, VuState* state, HWND window);
  // Has the window save its state (kMsgSaveWindowState), then forgets it.
  static void CloseWindowState(VuCache* cache, HWND window);
};
extern VuCache TheVuCache;
