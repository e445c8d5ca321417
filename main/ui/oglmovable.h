// Movable toolbars over the OpenGL views' images: small floating bars of
// buttons that send menu commands to their view. This file holds the model
// shared by drawing, mouse handling and the saved arrangement: the
// collection of a view, its bars and buttons, the two readers of the
// definitions (a preset, else an XML file), the layout of a bar, the
// reaction to a change of the view size, the stacking order and the
// command-state update.
#pragma once

#include <cstdint>

#include "core/base/str.h"
#include "core/base/tab.h"
#include "core/base/win32.h"

struct OGLFont;
struct OGLIcons;
struct ResourceSymbol;
class QilI;
class WFPreset;

// Reserved element ids of hit tests and of the pressed and hot ids.
constexpr int kToolbarGripId = -100;
constexpr int kToolbarCloseId = -101;
// The "Toolbars" submenu's item of bar j (definition order) is this + j.
constexpr int kToolbarMenuBase = 51300;

// A drag mode a button may carry: pressing the button and dragging adjusts
// something continuously (the perspective view's navigation, the camera
// view's gamma, exposure and mask opacity). The view makes the mode with
// itself as its target; a perspective-view mode picks the item under the
// point at the frame the view shows when it is pressed.
class OGLToolbarDragMode {
public:
  // Non-zero when the mode takes the drag.
  virtual int Press(int x, int y, WPARAM keys) = 0;
  // -1: the drag goes on; 1: put the pointer back where the press began;
  // anything else: done.
  virtual int Release(int x, int y, WPARAM keys) = 0;
  // 1: redraw the bar's window; 2: refresh all views; else nothing more.
  virtual int Move(int x, int y, WPARAM keys) = 0;
  // Undoes what the drag changed.
  virtual void Cancel() = 0;
  // Non-zero when the pointer is hidden while the drag runs.
  virtual int HidesPointer() = 0;

protected:
  ~OGLToolbarDragMode() = default;
};

// What a drag mode's press does to the perspective view, which the view
// implements for its toolbars.
class OGLToolbarPerspective {
public:
  // Makes mode the view's current mode; answers the mode it replaced.
  virtual OGLToolbarDragMode* SetMode(OGLToolbarDragMode* mode) = 0;
  // The view's navigation modifier (its "nav_modifier" setting).
  virtual int Navigation() = 0;
  virtual void SetNavigation(int modifier) = 0;
  // The view's flag of a drag running from a toolbar.
  virtual void SetInDrag(int on) = 0;

protected:
  ~OGLToolbarPerspective() = default;
};

// Posted to the perspective view when its bar is closed with the left or
// middle button: the view goes into navigation.
constexpr int kPerspNavigateCommand = 40090;  // IDM_PERSP_NAVIG

struct OGLMovableButton {
  int32_t id = 0;  // command id sent to the view, > 0
  Str name;        // label of text bars
  Str key;         // bar key + "::" + name
  Str tip;
  Str extra;
  Str idText;  // the id as the definition wrote it
  RECT rect{};
  int32_t hotIcon = -1, checkedIcon = -1, normalIcon = -1, disabledIcon = -1;
  Tab<int32_t> overlayIcons;
  int32_t overlayIndex = 0;
  uint32_t colour = 0;  // fill of a checked text button, 0x00BBGGRR
  float alpha = 1.0f;
  int32_t pressed = 0, hot = 0;
  int32_t checked = 0;
  int32_t state = 1;  // 0 disabled; below 0 nothing drawn
  OGLToolbarDragMode* perspectiveMode = nullptr;  // the views' modes, not owned
  OGLToolbarDragMode* cameraMode = nullptr;
  int32_t modeArgument = -1;  // navigation modifier of a perspective drag; -1 keeps the view's
};

class OGLMovableBars;

struct OGLMovableBar {
  Str name;  // title and key of saved arrangements
  Str key;   // prefix + "::" + name
  int32_t stacked = 0, txtonly = 0, visible = 1;
  POINT location{};
  OGLMovableBars* owner = nullptr;
  HWND window = nullptr;
  int32_t largeFont = 0;
  OGLIcons* icons = nullptr;
  OGLFont* font = nullptr;  // none: texts are measured with the bar's GDI font
  Tab<OGLMovableButton*> buttons;
  SIZE cellSize{};
  POINT iconOffset{};
  double iconScale[2] = {1, 1};
  RECT barRect{}, gripRect{}, closeRect{};
  int32_t tracking = 0, pressedId = 0, hotId = 0, gripFlags = 0, closeFlags = 0, moving = 0;
  POINT downPoint{}, downLocation{};
  OGLToolbarDragMode* savedMode = nullptr;  // the perspective view's mode before a drag-mode press
  int32_t savedNavigation = 0, savedChecked = 0;

  static void Init(OGLMovableBar* bar, const char* name, OGLFont* font, OGLIcons* icons, SIZE cell, POINT iconOffset,
                   int largeFont, const char* key);
  static void AddButton(OGLMovableBar* bar, int id, const char* idText, const char* name, const char* tip,
                        const char* extra);
  static void Layout(OGLMovableBar* bar);
  static int GetChecked(const OGLMovableBar* bar, int id);
  // Draws the bar with OpenGL in a 2-D projection of client pixels; the
  // caller's line width is restored, the current colour left changed. A
  // text bar needs an OpenGL font for its labels.
  static void DrawGL(const OGLMovableBar* bar, float lineWidth);
  // The same picture with GDI, always in the text style.
  static void DrawGDI(const OGLMovableBar* bar, HDC dc);

  // The element under a client point: kToolbarGripId, kToolbarCloseId, the
  // id of the first button there, or -1.
  static int HitTest(const OGLMovableBar* bar, POINT p);
  static void SetPressed(OGLMovableBar* bar, int id, bool on, bool keepPressedId);
  static void SetHot(OGLMovableBar* bar, int id, bool on);
  static bool IsPressed(const OGLMovableBar* bar, int id);
  static bool IsHot(const OGLMovableBar* bar, int id);
  // The tip under a client point (a new text the caller deletes), or null.
  static Str* GetTipText(const OGLMovableBar* bar, int x, int y);
  // The camera view's mouse handling of one bar: moving by the grip,
  // turning by a double click on it, closing, clicks sent to the view as
  // WM_COMMAND (high word 0 left, 1 right, 0xAA double click) and the drag
  // modes of its buttons. 1 when the bar took the message; *result is
  // always 0.
  static int HandleCamMouse(OGLMovableBar* bar, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                            LRESULT* result);
  // The same for the perspective view: the middle button works like the
  // left one (its click sends high word 2), moves and ends of moves answer
  // 0, closing the bar posts kPerspNavigateCommand, and a drag mode becomes
  // the view's current mode while it runs.
  static int HandlePerspMouse(OGLMovableBar* bar, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT* result);
  static void Free(OGLMovableBar* bar);  // the buttons; the record is the caller's
};

// The command states a view reports to its bars.
class OGLMovableOracle {
public:
  // Bits of what was filled: 1 checked, 2 colour, 4 alpha; 0 when the id is
  // not the oracle's.
  virtual int GetCommandState(int id, int32_t* checked, int32_t* colour, float* alpha) = 0;

protected:
  ~OGLMovableOracle() = default;
};

// What the toolbars need of the floors above them, installed at start-up:
// the translation table and the preference fonts. Unset members leave the
// English texts and the context's own font.
struct OGLToolbarServices {
  // The "xmltools" entry of a button key: its text (translated when there
  // is a translation) and its English text; 0 when the table lacks it.
  int (*lookupTip)(const char* key, Str* text, Str* english) = nullptr;
  // The title of the "Toolbars" submenu, translated like other texts.
  void (*menuTitle)(Str* title) = nullptr;
  // The bold UI font (largeFont 0) or the bold large UI font (1); the
  // caller does not delete it.
  HFONT (*barFont)(int largeFont) = nullptr;
};
void InstallToolbarServices(const OGLToolbarServices& services);
const OGLToolbarServices& ToolbarServices();

class OGLMovableBars {
public:
  HWND window = nullptr;
  int32_t largeFont = 0;
  Tab<OGLMovableBar*> bars;         // stacking order: 0 is the top-most
  Tab<OGLMovableBar*> barsInOrder;  // definition order
  int32_t nomwid = 0, nomhei = 0;   // the client size the locations refer to
  // The view's toolbar refresh after a drag mode took a press (it may
  // change button labels); none does nothing.
  void (*refreshToolbar)(void* view) = nullptr;
  void* view = nullptr;
  QilI* scene = nullptr;  // the view's scene interface: refreshed after mode drags
  OGLToolbarPerspective* perspective = nullptr;  // the owning perspective view, or none

  ~OGLMovableBars();

  // From the child named `name` (type "Movable Toolbar Definitions") of the
  // current complete preset; 1 when it is there.
  static int LoadDefinitionsFromPresets(OGLMovableBars* bars, const WFPreset* current, const char* name,
                                        OGLFont* font, OGLIcons* icons, const char* prefix);
  // 1 when the XML file was read and parsed.
  static int LoadDefinitionsFromFile(OGLMovableBars* bars, const char* path, OGLFont* font, OGLIcons* icons,
                                     const char* prefix);
  // The definitions file to read ("camtool14.xml", "pertool14.xml"): the
  // user folder's when it opens for reading, else the support folder's.
  static Str DefinitionsFilePath(const char* fileName);
  // The presets' definitions when the store holds them, else the file's.
  static int LoadDefinitions(OGLMovableBars* bars, const WFPreset* current, const char* name, const char* fileName,
                             OGLFont* font, OGLIcons* icons, const char* prefix);
  static void OnViewResize(OGLMovableBars* bars, int width, int height);
  static void MoveToFront(OGLMovableBars* bars, OGLMovableBar* bar);
  static void UpdateStates(OGLMovableBars* bars, OGLMovableOracle* oracle);
  static void SetButtonText(OGLMovableBars* bars, int id, const char* text);
  // A button id from its definition text: a decimal prefix when the text
  // starts with a digit, else a symbol of the table; 0 for none.
  static int ResolveButtonId(const char* idText, const ResourceSymbol* table);

  // The saved arrangement (a detached preset named and typed "Movable
  // Toolbar Settings", one child per bar in stacking order).
  static void ReadSettings(WFPreset* viewSettings, WFPreset** arrangement);
  static void ApplySettings(OGLMovableBars* bars, const WFPreset* arrangement);
  static void SaveSettings(const OGLMovableBars* bars, WFPreset** arrangement);
  static void StoreSettings(const WFPreset* arrangement, WFPreset* viewSettings);

  // Refreshes the "Toolbars" submenu of menu: the bars in definition order,
  // the open ones checked, before the view's last four items.
  static void FillToolbarsMenu(const OGLMovableBars* bars, HMENU menu);
  // The tip of the top-most visible bar under the point, or null.
  static Str* GetTipText(const OGLMovableBars* bars, int x, int y);

  // A bar appended to both lists (the collection owns it).
  OGLMovableBar* NewBar(const char* name, OGLFont* font, OGLIcons* icons, int size, const char* prefix);
};

// The older one-text arrangement: "W H\n" then "{name}flags x y\n" per bar
// (flags: 1 visible, 2 txtonly, 4 stacked). 1 on success; *out holds what
// was parsed before a failure (null when the first line is bad).
int ParseLegacyToolbarSettings(const char* text, WFPreset** out);
