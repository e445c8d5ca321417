// The "Viewport" window: the orthographic 3-D view of the scene along one
// axis (top, bottom, left, right, front or back). It shows a grid, the
// meshes, lights, helper points, the trackers' 3-D points, cameras and
// moving objects with their paths and an axis triad, and with the mouse it
// selects, lassoes, moves, rotates and scales, creates objects, edits
// pivots, pans, zooms and scrubs time. Main thread only.
//
// View coordinates of a world point p: u = row 0 · p + t0 (to the right),
// v = row 1 · p + t1 (up), d = row 2 · p + t2 (towards the viewer). With the
// centre (cu, cv) in view units, the zoom z in pixels per world unit and the
// client size w × h, a point lands on pixel x = (u - cu)·z + w/2,
// y = (cv - v)·z + h/2 (w/2, h/2 integer halves).
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/str.h"
#include "core/transform.h"
#include "core/base/win32.h"
#include "ui/ocreator.h"
#include "ui/timescrub.h"
#include "ui/panels/tooltip.h"

class QilI;
class Thing;
class Map3D;
class VGLttipHolder;
struct MyGLView;
struct OGLFont;

enum ViewportKind : int { kVptTop = 1, kVptBottom = 2, kVptLeft = 3, kVptRight = 4, kVptFront = 5, kVptBack = 6 };

// The creation data of CreateWindowEx for the class "Viewport".
struct ViewportCreate {
  QilI* scene;
  int kind;
};

// The creation objects of the 3-D views' menus: command id, creation type
// and the display bits choosing one turns on.
struct VptCreationObject {
  int id, code;
  unsigned viewBits;
};
constexpr int kVptCreationObjectCount = 14;
extern const VptCreationObject kVptCreationObjects[kVptCreationObjectCount];

// The view-state kind of the viewports; the instance is the view's kind.
constexpr int kViewportMenuId = 40012;
constexpr UINT WMU_REORIENT = 1167;

// The zoom stays within these pixels per world unit, whatever the wheel,
// the right drag or a stored state ask.
constexpr double kVptMinZoom = 1e-9;
constexpr double kVptMaxZoom = 1e9;

// Drag states (the mouse state machine).
enum ViewportDragState : int {
  kVptZoomDrag = -1,
  kVptIdle = 0,
  kVptPan = 1,
  kVptCreate = 2,
  kVptSelect = 3,
  kVptLasso = 8,
  kVptLassoOff = 9,
  kVptScrub = 55,
};

// The view mapping: view = r · world + t (r's rows are the u, v and depth
// directions in world coordinates).
struct VptOrient {
  double r[3][3];
  double t[3];
};

// The base orientation of a kind and its display name; another kind gets
// zeros and "".
void VptBaseOrientation(int kind, VptOrient* out, const char** name);
// out = a then b (b applied to a's result).
void VptCompose(VptOrient* out, const VptOrient& a, const VptOrient& b);
// The general inverse; a singular 3×3 gives all zeros.
void VptInvert(VptOrient* out, const VptOrient& in);
// A scene pose (row vectors, p·M + t) as a mapping, and back.
VptOrient VptFromTransform(const Transform& xform);
Transform VptToTransform(const VptOrient& orient);
void VptApply(const VptOrient& o, const double p[3], double out[3]);

// The minor grid step for a zoom: the power of ten not below 10 / zoom.
double VptGridStep(double zoom);
// The spacing label: "%g" within [1e-6, 1e6], else "%.0e".
void VptSpacingLabel(double step, Str* out);
// A stored or computed zoom kept finite, positive and within the bounds.
double VptClampZoom(double zoom);

class Viewport;

class VptCreator : public OCreator {
public:
  explicit VptCreator(Viewport* view) : view(view) {}
  void PlaceAt(int x, int y, Transform* out) override;
  Vector PointAt(int x, int y) override;
  double PixelsPerUnit(int x, int y) override;
  HWND GetWindow() override;
  Viewport* view;
};

class Viewport : public TTipBase, public TimeScrub {
public:
  Viewport(QilI* scene, int kind, HWND window);
  ~Viewport() override;
  Viewport(const Viewport&) = delete;
  Viewport& operator=(const Viewport&) = delete;

  // --- tooltips and the time scrub ---
  int GetTipText(HWND wnd, POINT pt, Str* out) override;
  int GetTipColor() override { return tipColour; }
  int GetFrame() override;
  void SetFrame(int frame) override;
  void Refresh() override;

  // --- geometry ---
  void SetupOrientation();
  void PixelToWorld(double x, double y, double out[3]) const;
  void WorldToPixel(const double p[3], double* x, double* y) const;
  // Rounded to whole pixels.
  POINT Project(const double p[3]) const;
  // A wheel of `delta` (±120 a notch) at client point (x, y); points outside
  // the client use the client centre. Redraws and reports the visible size.
  void ZoomAt(int delta, int x, int y);
  void ZoomToFill();
  void ReadClientSize();

  // --- messages ---
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void OnCommand(int id);
  // Brings the popup's checks and greyed items up to date.
  void UpdatePopup(HMENU menu);
  void SaveState();
  void RedrawNow();

  // --- drawing (vptdraw.cpp) ---
  void PaintGDI();
  // Draws the whole picture into dc (client size as read).
  void PaintTo(HDC dc);

  // --- OpenGL (vptgl.cpp) ---
  // The OpenGL view with its font and tooltip holder; without OpenGL the
  // view keeps painting with GDI.
  void CreateGL(HWND wnd);
  void DestroyGL();

  // --- hit testing (vptpick.cpp) ---
  // The item under client pixel `pt` at the frame, or null; the caller owns it.
  Thing* PickThing(int frame, POINT pt);
  // 0 miss, 1 its 3-D mark or planar outline, 2 its seed mark.
  int HitTracker(int tracker, int frame, POINT pt);
  bool IsOnPivotHandle(Thing* item, int frame, POINT pt);
  // Whether an item shows a pivot box now (selection locked in rotate or
  // scale, or a mesh while pivots are edited).
  bool ShowsPivotBox(Thing* item);

  // --- mouse (vptmouse.cpp) ---
  LRESULT OnMouse(UINT msg, WPARAM wParam, LPARAM lParam, bool* handled);
  void CancelDrag(bool releaseCapture);
  void DragPivot(Thing* item, double out[3]);
  int SetCursorNow();

  QilI* qi;
  int kind;
  HMENU popup = nullptr;
  double centre[2] = {0, 0};
  double zoom = 0;
  HWND window;
  int clientWidth = 0, clientHeight = 0;
  const char* name = "";
  VptOrient orient{};
  VptOrient base{};
  HDC backDC = nullptr;
  HBITMAP backBitmap = nullptr;
  HGDIOBJ backPrevious = nullptr;
  int tipColour = 73;

  // OpenGL drawing: the view, font and tip holder (null without OpenGL);
  // each frame writes the anti-alias line factor (0 off) and the backing
  // pixels per client pixel. altTrackerWidth picks the alternate tracker
  // line-width preference.
  MyGLView* glView = nullptr;
  OGLFont* glFont = nullptr;
  VGLttipHolder* glTip = nullptr;
  float aaFactor = 0;
  double backingScale = 1;
  float backingScaleF = 1;
  bool altTrackerWidth = false;

  // The drag (vptmouse.cpp).
  int dragState = kVptIdle;
  POINT press{0, 0};
  int moved = 0;
  double savedCentre[2] = {0, 0};
  POINT zoomAnchor{0, 0};
  POINT firstPress{0, 0};
  Thing* grabbed = nullptr;
  std::vector<POINT> lasso;
  int pickedLinkChild = -1;
  int linkChildAtPress = -1;

private:
  void CreateBackBuffer();
  void ReleaseBackBuffer();
  void OnCreate();
  void OnSize(int width, int height);
};

// The cursor that was current when a viewport drag began.
extern HCURSOR TheViewportSavedCursor;

void RegisterViewportClass();
LRESULT ViewportWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The viewport of a window of the class, or null.
Viewport* GetViewport(HWND hwnd);

// What the right-click menu's resource gives the viewport: submenu 2 of the
// right-click menus. Installed at start-up; null gives no popup.
extern HMENU (*TheViewportPopupSource)(QilI* scene);

// While the flex panel waits for a start or end point: the clicked item
// (null: nothing there) becomes that end of the selected flex, as the
// change "Set start/end of flex", and true; false when nothing waits.
// Installed at start-up; null: nothing ever waits.
extern bool (*TheViewportFlexEndPick)(QilI* scene, Thing* item);

// The process-wide values of rotate and scale drags.
extern int TheVptFine;
extern double TheVptBase;
