// The colour-curve editor: an OpenGL view (class "Zazide") that draws the
// five curves of the preprocessor window's shot over histograms of its
// frame and edits them with the mouse and a context menu, and the pane
// (template 250) that holds it with the enable and show buttons. One
// Zazide object serves the view and the pane; it belongs to the pane and
// is deleted after it. Every edit is a scene undo step and refreshes the
// preprocessor window. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/dlganchor.h"
#include "core/base/str.h"
#include "core/base/tab.h"
#include "core/base/win32.h"
#include "prep/kurvehist.h"
#include "prep/zazide.h"
#include "ui/timescrub.h"
#include "ui/panels/tooltip.h"

class FetchSpec;
class ImgBuffer;
class OGLFont;
class PrepUI;
class QilI;
struct MyGLView;

constexpr int kZazideDialog = 250;
constexpr int kZazideViewMenuId = 2387;
// Controls of the pane.
constexpr int kZazideEnableFirst = 2389;  // .. 2393: Y, R, G, B, S
constexpr int kZazideShowFirst = 2397;    // .. 2401
constexpr int kZazideHistIn = 2405, kZazideHistOut = 2406, kZazideShowLabel = 2407, kZazideEnablesLabel = 2408;
constexpr int kZazideAnchors = 15;

// Context-menu commands.
enum : int {
  kZazResetCurve = 40724,
  kZazResetAll = 40725,
  kZazCopyToFirst = 40726,    // .. 40729: to Y, R, G, B
  kZazCopyFromFirst = 40730,  // .. 40733
  kZazCopyYToRGB = 40734,
  kZazFilterFirst = 40735,    // .. 40738: kernels 0, 3, 5, 9
  kZazSaturation = 40739,
  kZazAutoMaxInput = 40742,
  kZazMaxOutputFromInput = 40743,
  kZazWriteCube = 40744,
  kZazUndo = 40008,
  kZazRedo = 40009,
};

// Mouse modes.
enum : int {
  kZazIdle = 0,
  kZazDragPoint = 10,
  kZazDragNewPoint = 11,
  kZazDragInputMax = 12,
  kZazDragOutputMax = 13,
  kZazScrub = 55,
};

// What a client point is on: a channel's curve (point -1) or control
// point, or one of the markers.
struct ZazideHit {
  int channel;  // 0 .. 4, or kZazHitInputMax, kZazHitOutputMax, kZazHitNone
  int point;    // the control point, -1 on the curve away from its points
};
constexpr int kZazHitNone = -1, kZazHitInputMax = -2, kZazHitOutputMax = -3;

class Zazide final : public OGLTip, public TimeScrub {
 public:
  Zazide(PrepUI* owner, QilI* scene, int shot);
  ~Zazide() override;
  Zazide(const Zazide&) = delete;
  Zazide& operator=(const Zazide&) = delete;

  char* GetTipText(HWND wnd, POINT pt) override;
  void RedrawOwner() override;
  int GetFrame() override;
  void SetFrame(int frame) override;
  void Refresh() override;

  LRESULT WndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

  // Client size, drawable, projection, plot and range (zazidepaint.cpp).
  void SetupGL();
  void Paint();
  void DrawHistogram(int k);
  void DrawCurve(int k);
  double CurveXToClient(double x) const;
  double CurveYToClient(double y) const;
  void ClientToCurve(POINT p, double* x, double* y) const;

  // The control points and spline of curve k at the current frame.
  void CurveAt(int k, Tab<double>* points, ZazideCurve* curve);
  bool HitTestChannel(int k, POINT p, int* point);
  ZazideHit HitTest(POINT p);
  // Inserts a control point of the edit channel at curve coordinates;
  // its index, or -1 when too close to a neighbour.
  int AddPoint(double x, double y);
  // The frame edits key at: the current frame with key mode on, else 0.
  int KeyFrame();
  bool TipText(POINT p, Str* out);
  void PutMenuChecks(HMENU menu);

  // The editing state machine.
  void LeftDown(POINT p);
  void LeftDoubleClick(POINT p);
  void MouseMove(WPARAM keys, POINT p);
  void LeftUp();
  void RightDown(WPARAM keys, POINT p);
  void CancelMode(WPARAM keys, POINT p);
  void DragPointTo(POINT p);
  void DragMarkerTo(POINT p);

  // Context-menu commands; true when the id was one of them.
  bool Command(int id);
  void WriteCube();

  // Histograms (zazidehist.cpp).
  void GatherHistograms();
  void AutoSetMaxInput();
  void SetMaxOutputFromInput();

  // The pane (zazidedlg.cpp).
  void RefreshDialog();
  void PickEditChannel();
  void DialogCommand(int id, int code);
  // The preprocessor window's refresh after a change.
  void RefreshOwner();

  QilI* scene;
  HWND view = nullptr;
  HWND dialog = nullptr;
  PrepUI* owner;
  int32_t shot;
  int32_t clientW = 0, clientH = 0;
  int32_t pixelW = 0, pixelH = 0;
  float lineScale = 1;
  RECT plot{20, 10, 20, 10};
  double range[4] = {0, 0, 1, 1};
  int32_t editChannel = 0;
  int32_t showBits = 1;
  int32_t histMode = 1;
  int32_t kernel = 5;
  int32_t histSaturation = 1;
  KurveHist histograms[5];
  FetchSpec* cachedSpec = nullptr;
  ImgBuffer* cachedImage = nullptr;
  std::vector<float> vertexBuffer;
  OGLFont* font = nullptr;
  MyGLView* glView = nullptr;
  HMENU contextMenu = nullptr;
  HWND dialogTips = nullptr;
  POINT menuPoint{0, 0};
  int32_t mode = kZazIdle;
  int32_t moved = 0;
  int32_t pressX = 0, pressY = 0;
  int32_t dragPoint = -1;
  DlgAnchor anchors[kZazideAnchors]{};
  // Where the raw frame of a histogram gather comes from (a new image or
  // null); null: the shot's reader. Tests give their own.
  ImgBuffer* (*readRawFrame)(Zazide* z, const FetchSpec& spec) = nullptr;
};

// The object the next "Zazide" window takes on WM_CREATE (the pane sets it
// around its creation).
void SetCreatingZazide(Zazide* z);
// Registers the window class "Zazide" (start-up).
void RegisterZazide();
LRESULT ZazideViewProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR ZazideDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// The pane's object, or null.
Zazide* ZazideOf(HWND dialog);

// "Drag CP %c%d": the undo label of a drag of point i of channel k.
void ZazideDragLabel(int k, int i, Str* out);
// The cube export's default file name: the image name without folder and
// last extension (a digits-only suffix is kept), "colormap" without one.
void ZazideCubeName(const char* imageName, Str* out);
