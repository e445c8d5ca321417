// View states: every window's placement and own settings, kept as presets of
// type "Viewport Setting" in the holder "Current" / "Viewport Settings" of a
// preset source (the scene source, 3, for the windows; the user source, 2,
// for the preferences' copies). A view state is found by its values
// ("MenuID", "InstanceNumber", "SecondaryName", "HWND"), never by its name.
//
// VuState is the short-lived editor of one view state: Begin opens a preset
// store transaction (or joins the open one) and the end accepts it as one
// undo unit. VuCache (one instance, TheVuCache) carries the window-state
// operations, the display lists and the choice between the scene's view
// states and the preferences'. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/str.h"
#include "core/base/win32.h"

class QilI;
class WFPreset;

// Asks a window to write its view state now (wParam 0, lParam 0): a window
// that has one calls VuCache::SaveWindowState and, when that returns true,
// writes its own settings through the same VuState.
constexpr UINT WMU_SAVEVIEWSTATE = 3867;
constexpr UINT kMsgSaveWindowState = WMU_SAVEVIEWSTATE;

// Window kinds with a meaning of their own here.
constexpr int kVuMainWindow = 40002;    // the main window itself
constexpr int kVuContentView = 40079;   // the panel carrier
constexpr int kVuScriptBar = 40319;     // identified by "SecondaryName"
constexpr int kVuScriptDialog = 40501;  // identified by "SecondaryName"
constexpr int kVuAssistant = 40526;
constexpr int kVuAdvancedFeatures = 1238;

// The placement values (exact, case-sensitive): what identifies a view state
// and where its window stands; every other value is a setting.
bool IsPlacementValueName(const char* name);
// The name of a window kind of the table, or null for any other MenuID.
const char* WindowKindTableName(int menuId);

// The holder of the view states of a source; created when missing where the
// store allows (a transaction this thread holds, or no-undo mode) unless
// `noCreate`. Null without a store, source or permission to create.
WFPreset* VuHolder(int src, int noCreate = 0);

class VuState {
 public:
  VuState() = default;
  ~VuState() { End(); }
  VuState(const VuState&) = delete;
  VuState& operator=(const VuState&) = delete;

  // Starts an edit of `preset` (not null). A unit this VuState still holds
  // is accepted first under its old label. Inside an open store transaction
  // the edits join it (state -1); otherwise a transaction is opened here
  // (state 1) and the end accepts it as one undo unit named `label`.
  void Begin(const char* label, WFPreset* preset);
  // Accepts the transaction this VuState opened; back to idle in any case.
  void End();
  // Points at a preset for reading only (or for writes inside the caller's
  // own transaction, or a detached preset); records nothing itself.
  void Attach(WFPreset* p) { preset = p; }

  // Index of the first value with this name and type; an empty value
  // (WFVT_null) is appended when there is none.
  int FindOrAddValue(const char* name, int type);

  // Each replaces the value of its name and type (or appends one), so
  // exactly one remains. A null text stores the empty text.
  void SetInt(const char* name, int v);
  void SetDouble(const char* name, double v);
  void SetI64(const char* name, int64_t v);
  void SetPoint(const char* name, POINT pt);
  void SetDoublePoint(const char* name, double x, double y);
  void SetRect(const char* name, const RECT& r);
  void SetString(const char* name, const char* text);
  void SetXform(const char* name, const double* twelve);
  void SetHwnd(HWND window);  // the "HWND" value; null: no handle

  // Each reads the first value of the name and type into `out` and returns
  // true, or stores the default and returns false. Integers are the nearest
  // integer (ties to even). A number that is not finite, or outside the
  // range of an int for the integer readers, reads as absent.
  bool GetInt(const char* name, int* out, int fallback) const;
  bool GetDouble(const char* name, double* out, double fallback) const;
  bool GetI64(const char* name, int64_t* out, int64_t fallback) const;
  bool GetPoint(const char* name, POINT* out, POINT fallback) const;
  bool GetDoublePoint(const char* name, double* x, double* y, double fx, double fy) const;
  bool GetRect(const char* name, RECT* out, const RECT& fallback) const;
  bool GetString(const char* name, Str* out, const char* fallback) const;
  bool GetXform(const char* name, double* out, const double* fallback) const;
  // The handle of the first WFVT_hwnd "HWND" value; null when none.
  void GetHwnd(HWND* out) const;
  // "placement" as GetRect; `out` stays as it is when absent.
  bool GetPlacement(RECT* out) const;
  // Keeps "placement" usable on the current displays: shrunk and moved into
  // the work area at its centre, or removed when a side is under 16 pixels.
  void FitPlacementToScreen();
  // Removes every value that is not a placement value, last first.
  void RemoveSettings();

  // Writes the scene's scratch entries at and below `path` (four indices;
  // null: the whole database) whose id, less the bits of `ignoreMask`,
  // equals `kind`, as "scratch%d" values from `first`; returns the next
  // free number. `kind` and `ignoreMask` must not share a bit.
  int SaveScratch(QilI* scene, int kind, int ignoreMask, int first, const int* path);
  // Sets the saved entries back; stops at the first missing number, skips
  // entries that do not parse or do not fit the database.
  void RestoreScratch(QilI* scene) const;

  // Fields, in order.
  int state = 0;  // 0 idle; 1 opened the transaction; -1 joined one
  Str label;
  WFPreset* preset = nullptr;  // not owned
};

// What opens the floating windows that LaunchFloatingWindows brings back;
// start-up installs them. A null opener leaves its windows closed.
struct VuOpeners {
  // The Advanced Features dialog, owned by the main window.
  void (*openAdvancedFeatures)(QilI* scene) = nullptr;
  // The panel carrier with its panels (secondary -99: none).
  void (*openContentView)(QilI* scene, int primary, int secondary) = nullptr;
  // A script toolbar by name: 1 opened, 0 known but its definition did not
  // read, -1 unknown (its view state is then deleted).
  int (*openScriptBar)(QilI* scene, const char* name) = nullptr;
  // A tool script by name: 1 run, -1 unknown (its view state is deleted).
  int (*openToolScript)(QilI* scene, const char* name) = nullptr;
  // The assistant (its "windowstate" was 0); null: WM_COMMAND 40526 to the
  // main window, which starts it.
  void (*openAssistant)(QilI* scene) = nullptr;
  // A crash-report breadcrumb for opening or closing a window kind.
  void (*breadcrumb)(const char* category, int menuId) = nullptr;
};
void InstallVuOpeners(const VuOpeners& openers);

class VuCache {
 public:
  // ---- finding view states (in `holder`) ----
  // Index of the first view state whose "HWND" names this live window; -1.
  static int FindWindowState(WFPreset* holder, HWND window);
  // By MenuID and "SecondaryName" when `name` is not empty, else by MenuID
  // and "InstanceNumber" (both read with default 0); -1 when none.
  static int FindWindowKindState(WFPreset* holder, int menuId, int instance, const char* name);
  // In the scene source: the first view state of this MenuID, or null.
  static WFPreset* FindStateByMenuID(int menuId);
  // "InstanceNumber" of the window's view state; -1 when it has none.
  static int GetInstanceNumber(HWND window);
  static bool IsWindowKindOpen(const char* name, int menuId, int instance);
  // The name a new view state gets.
  static void WindowKindName(int menuId, const char* name, Str* out);

  // ---- window life (the scene source; `cache` may be null) ----
  // Opens (creating when missing) the view state of a kind and instance for
  // the window (null before it exists), leaving `state` open on it.
  static bool OpenWindowState(VuCache* cache, VuState* state, int menuId, int instance,
                              int floating, HWND window);
  static bool OpenNamedWindowState(VuCache* cache, VuState* state, const char* name, int menuId,
                                   int floating, HWND window);
  // Begins `state` on an existing view state of the kind; creates nothing.
  static bool ExamineWindowState(VuCache* cache, VuState* state, int menuId, int instance,
                                 const char* name);
  // Begins `state` on the window's view state for the caller's changes.
  static bool UpdateWindowState(VuCache* cache, VuState* state, HWND window);
  // Brings the placement values up to date, removes the settings and leaves
  // `state` open for the window to write them again.
  static bool SaveWindowState(VuCache* cache, VuState* state, HWND window);
  // WMU_SAVEVIEWSTATE to every open window that has a view state.
  static void SaveAllWindowStates(VuCache* cache);
  // Records the window's view state closed after it saved itself.
  static int CloseWindowState(VuCache* cache, HWND window);
  static void CloseAllFloatingWindows(VuCache* cache, QilI* scene);
  // Places the main window and opens again every floating window that was
  // open. Only the window kinds of the table are opened.
  static void LaunchFloatingWindows(VuCache* cache, QilI* scene);

  // ---- displays ----
  static void RefreshDisplays(VuCache* cache, int force);
  static void AddDisplayAtPoint(VuCache* cache, int x, int y);
  // Maps the recorded displays onto the connected ones and moves every
  // recorded placement proportionally into its new work area.
  static void AdjustPlacements(VuCache* cache);

  // ---- scene and preferences ----
  static void LoadSceneViewState(VuCache* cache, QilI* scene, int force);
  static void CopyViewStatesToSource(VuCache* cache, int dst, int placementsOnly);
  static void LoadOldSceneViewState(VuCache* cache, QilI* scene, int ignoreScene);
  // One older one-line view state appended to the holder of `dst` (negative:
  // the scene source).
  static void ReadOldViewString(VuCache* cache, const char* text, int dst);

  // Fields, in order.
  std::vector<RECT> displays;
  std::vector<RECT> storedMonitors;
  std::vector<RECT> monitorMap;
};
extern VuCache TheVuCache;

// The preference-panel commands on view states, each one store unit.
void SetSceneAsPreferences(int placementsOnly);  // "Set Scene as Preferences" / "Placements as ..."
void RemoveViewStatePreferences();               // "Remove these preferences"
// "Set Scene TO Preferences": with a scene and vucacheMode not 0, the
// floating windows close and the scene's interface is set up again from
// the preferences' view states.
void SetSceneToPreferences(QilI* scene);
