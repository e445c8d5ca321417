// The camera view: the 2-D window ("RadOr") that shows the image of one
// shot, as seen by one camera or moving object, with the trackers drawn over
// it. Docked views are instances 0-3 (made by the view area for its panes),
// floating "Camera View" windows instances 4-11 (OpenCameraView).
//
// Coordinates. Normalised image coordinates (NDC) run from -1 at the left
// (top) edge of the image to +1 at the right (bottom) edge, y down. A pixel
// edge coordinate e (0 at the left edge of pixel 0, imgW at the right edge
// of the last) has NDC 2e / imgW - 1; client x = panX + scaleX * e. The
// pixel aspect is folded into scaleX and scaleY. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/base/str.h"
#include "core/base/tab.h"
#include "core/base/win32.h"
#include "scene/objaxs.h"
#include "ui/carrier.h"  // CamViewRef
#include "ui/timescrub.h"
#include "ui/viewtips.h"
#include "ui/vucache.h"  // WMU_SAVEVIEWSTATE

class QilI;
class OffscreenDC;
class OGLMovableBars;
class WFPreset;
class CamMode;

// Private messages of the view (numbers fixed).
constexpr UINT WMU_CAMZOOM = 3840;  // wParam's signed high word: wheel delta
constexpr UINT WMU_RESTOREVIEWSTATE = 3868;
constexpr UINT WMU_CAMMENUSTATE = 3872;
constexpr int kCamViewMenuId = 40231;  // "Floating Camera"
constexpr int kFirstFloatingCamView = 4;
constexpr int kLastFloatingCamView = 11;

// Creation parameters of a "RadOr" window.
struct CamViewCreate {
  QilI* scene;
  int instance;
};

// Bit n set while a floating camera view with instance n exists.
extern uint32_t FloatingCamViewInstances;

class CamView : public TTipBase, public TimeScrub {
 public:
  CamView(QilI* scene, HWND hwnd, int instance);
  ~CamView() override;

  int GetTipText(HWND wnd, POINT pt, Str* out) override;
  int GetTipColor() override { return tipColor; }
  int GetFrame() override;
  void SetFrame(int frame) override;
  void Refresh() override;

  LRESULT HandleMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

  void AttachToActiveObject();
  void SetObject(const int* row);
  void UpdateShotInfo();
  void MakeShotActive();
  // width 0: the size of the shot's images.
  void UpdateImageGeometry(int width, int height);
  void ZoomAt(int delta, int x, int y);
  // Commands of the view (camcmd.cpp); what it does not handle goes on to
  // the action dispatcher.
  void OnCommand(int id, int code);
  // 1 (and any mode above 5) zoom 1 at the origin, 2 the fitted image
  // centred, 3/4/5 one image pixel on 1/0.5/2 client pixels about the centre,
  // 0 as 2 with Control, 3 with Shift, else 1.
  void ZoomPreset(int mode);
  void PanByFraction(double dx, double dy);
  void NDCToClient(const double ndc[2], double* x, double* y) const;
  void ClientToNDC(double x, double y, double ndc[2]) const;
  // Pans so that the normalised image point sits at the client centre and
  // updates the image geometry.
  void PanToCentre(const double ndc[2]);
  void RecreateOffscreen();
  // The geometry half of WM_SIZE with the new client size: keeps the image
  // point at the client centre in the centre, also when the image size
  // changed meanwhile.
  void OnResize(int newClientW, int newClientH);
  void SaveState();
  void RestoreState();
  // "Zoom: ..." or the two-scale form.
  void ZoomStatusText(Str* out) const;

  // Painting and the tracker overlay (campaint.cpp, camoverlay.cpp).
  void Paint(HWND wnd);
  // Everything of a paint after BuildSelectionMap, into any device context
  // (a memory DC in tests and benchmarks).
  void PaintInto(HDC dc);
  bool ImageStage(HDC dc);
  // The image stage for a given frame: its display pixels, the geometry
  // for their size, the background and the visible pixel range scaled into
  // visRect.
  bool DrawFrame(HDC dc, class ImgBuffer* frame);
  // The display pixels of the frame as a DIB; `kept`: they are pixelBuffer
  // (else the caller frees them). False without pixels.
  bool PrepareFrame(class ImgBuffer* frame, BITMAPINFOHEADER* header, uint8_t** pixels, bool* kept);
  // The picture of a deep frame with the display gamma and exposure in
  // pixelBuffer; false when the 8-bit path shows the frame.
  bool DeepGammaStage(class ImgBuffer* frame, BITMAPINFOHEADER* header);
  void DrawTrackers(HDC dc, class Map3DCamView* map);
  // The trackers in the order they are painted (the highlighted last).
  void ForTrackersInPaintOrder(const std::function<void(int)>& draw);
  void BuildSelectionMap();

  // Picking (campick.cpp).
  int PickTracker(POINT pt, int frame);
  int HitTestTracker(POINT pt, int tracker, int frame, class Map3DCamView* map);
  int HitTrackerHandles(int tracker, int frame, int x, int y);
  // The automatic tracker whose drawn diamond (widened by the line
  // tolerance) holds the point, the one drawn on top, or -1. The pick finds
  // one only near its pattern box's sides; a tip names the one the pointer
  // rests on.
  int AutomaticTrackerUnder(POINT pt, int frame);
  // Planar trackers (camplanar*.cpp): the Cairo and OpenGL pictures of one
  // tracker, and the part under a client point (camplanar.h's codes; the
  // element index and the mask's first vertex, each -1 when not set).
  void DrawPlanarTracker(HDC dc, int tracker, int frame);
  void DrawPlanarTrackerGL(int tracker, int frame);
  int HitPlanarTracker(int tracker, POINT pt, int frame, class Map3DCamView* map, int* element, int* mask);
  // The tracker line width: preference 30, or 456 in the alternate-size
  // state.
  int TrackerLineWidth() const;
  // A new item of the selection family that the caller deletes, or null.
  class Thing* PickThing(int frame, POINT pt);
  // `part`: 4 i for the whole line i, 4 i + 1 and 4 i + 2 for its ends.
  bool PickCheckline(POINT pt, const int* obj, int* part);
  // The blip under the point among those shown (index in the frame's list)
  // and the note under it (its row); -1 for none (camlayers.cpp).
  int PickBlip(POINT pt, int shot, int frame);
  int PickNote(POINT pt, int frame);

  // Mouse and keyboard (cammouse.cpp): every message of the mouse, the
  // capture, the cursor shape and Escape; true when it was handled.
  bool OnMouseMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // WM_CONTEXTPOINT: the keyboard's context menu opens at the one selected
  // tracker where it shows on this frame, else at the view's centre.
  LRESULT ContextPoint(LPARAM lParam);
  // The drag's anchor: the view's mouse point in normalised coordinates.
  void SetMouseNDC(LPARAM point, double* x, double* y);
  // The drag position with the fine-motion gain of the modifiers.
  void DragToNDC(WPARAM wParam, LPARAM lParam, bool allowMirror, double* x, double* y);
  // Click-created trackers, the tracker popup (camcreate.cpp, campopup.cpp).
  void CreateTrackerAtMouse(double x, double y);
  // `when` 0 at a click, 1 at a drop, 2 during a drag.
  void ShowTrackerPopup(int when);
  void PlaceTrackerPopup();
  void DestroyTrackerPopup();
  // Pan to follow (camgroup.cpp): the selection's mean position moves to
  // the client centre; the caller redraws.
  void CenterOnSelection();

  QilI* scene = nullptr;
  HWND hwnd = nullptr;
  HWND hPopupTracker = nullptr;
  HMENU contextMenu = nullptr;  // the right-click menu, owned by its maker
  OGLMovableBars* bars = nullptr;      // the movable toolbars (camtoolbar.cpp)
  WFPreset* barSettings = nullptr;     // detached arrangement of the bars, kept in the view state
  CamMode* displayModes[3] = {};       // gamma, exposure, roto opacity drags
  HANDLE hDrawDib = nullptr;
  OffscreenDC* offscreen = nullptr;
  uint8_t* pixelBuffer = nullptr;  // malloc'd; kept from paint to paint
  size_t pixelBufferBytes = 0;
  int floating = 0;
  int instance = 0;
  int64_t objRuid = 0;
  int objRow = 0;
  int shotRow = -1;
  double zoom = 1.0;
  double panX = 0, panY = 0;
  void* swIcons = nullptr;
  double scaleX = 1.0, scaleY = 1.0;
  int altSize = 0;  // the alternate-size state: lines take their own width
  int visX0 = 0, visY0 = 0, visX1 = 0, visY1 = 0;
  int visRect[4] = {0, 0, 0, 0};
  int imgW = 0, imgH = 0;
  int clientW = 0, clientH = 0;
  void* glView = nullptr;               // the OpenGL view, null in the software path
  struct CamGLState* gl = nullptr;      // its font, icons, tip and per-paint state (camgl.h)
  // The OpenGL path (camgl.cpp).
  void CreateGL(HWND wnd);
  void DestroyGL(HWND wnd);
  void PaintGL(HWND wnd);
  // The time burn-in at the bottom right, when the camera view is one of
  // its destinations (camburnin.cpp).
  void DrawBurnInGL(int frame);
  void DrawBurnInGDI(HDC dc, int frame);
  HBITMAP burnBitmap = nullptr;  // the GDI glyph strip, made on first use
  // Everything of an OpenGL paint into the current context and frame
  // buffer of the given backing size.
  void PaintGLScene(int backingW, int backingH);
  // The image stage of an OpenGL paint for a given frame.
  bool DrawFrameGL(class ImgBuffer* frame);
  double dragGain = 1.0;
  double mouseNdcX = 0, mouseNdcY = 0;
  int tipColor = 0;
  int partnerObj = -1;
  Tab<int> shownSel;
  Tab<uint8_t> shownSelFlag;
  double gamma = 1.0;
  double exposure = 0.0;
  int channel = 0;
  int rotoMode = 0;
  double rotoAlpha = 0;
};

void RegisterCamView();
LRESULT CamViewWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// A floating camera view; null when none was opened (the toggle closed one,
// or all eight instances are in use).
HWND OpenCameraView(QilI* scene);
bool IsCamViewWindow(HWND hwnd, CamView** out);
LPARAM GetCursorClientPos(HWND hwnd);
// True when some camera view shows the active shot, exactly one tracker s
// is selected, s is not `tracker`, and `tracker` belongs to s's object or
// its stereo partner.
bool CanLinkTrackers(QilI* scene, const int* tracker);
// The selection read-out of the status line.
void GetSelectionStatusText(QilI* scene, Str* out);
// Every camera view that exists, oldest first.
const std::vector<CamView*>& LiveCamViews();
// The camera views of the scene; `late` marks the floating ones.
int FindCamViews(QilI* scene, Tab<CamViewRef>* out);
void CloseFloatingCamViews(QilI* scene);
