// The tile view's window (class "Simul"): docked instances 0-3 in layout
// panes, floating "RivadAduro" windows from 4 on. It keeps its settings in
// its view state, lays the tiles out over the selection, draws them, steps
// the frame with the wheel and loads frames on its own worker thread.
#pragma once

#include <memory>
#include <vector>

#include "core/base/win32.h"
#include "tracker/panels/vidudacmds.h"
#include "tracker/vidudaedit.h"
#include "tracker/vidudalayout.h"
#include "tracker/vidudashow.h"
#include "ui/oglfont.h"
#include "ui/oglicons.h"
#include "ui/timescrub.h"
#include "ui/panels/tooltip.h"

class QilI;
class VidudAWorker;
struct MyGLView;

constexpr char kSimulClass[] = "Simul";
constexpr int IDM_LAUNCH_VIDUDA = 40396;
// wParam a Str* to fill, lParam the client point (x low word, y high word);
// non-zero when a text was produced.
constexpr UINT WMU_GETTIPTEXT = 3851;

// Drag modes of the tiles and the scroll bar.
enum TileDragMode : int {
  kTileIdle = 0,
  kTileMoveKey = 1,
  kTileMoveKeepOffset = 11,
  kTileMoveOffset = 2,
  kTileKnob = 3,
  kTilePan = 4,
  kTileFrameDrag = 5,
  kTileScrub = 55,
};

// The window's creation parameter.
struct VidudACreate {
  QilI* scene;
  int instance;
};

// A visible tile of one tracker: its origin, its listed frame and the last
// frame of its curve segment.
struct TileSpot {
  int x, y, f;
  int end = 0;
};

class VidudA final : public OGLTip, public TimeScrub {
public:
  VidudA(QilI* scene, HWND window, int instance);
  ~VidudA() override;
  char* GetTipText(HWND wnd, POINT pt) override;
  void RedrawOwner() override;
  int GetFrame() override;
  void SetFrame(int frame) override;
  void Refresh() override;

  LRESULT HandleMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  void LoadTileSizes();
  void SetupViewport();
  void BuildTrackerList();
  void Paint();
  void Draw();
  // The tracker and frame of the tile under a client point (BuildTrackerList
  // first); the hit's point inside the tile in `hit`.
  TileRef TileUnder(int x, int y, TileHit* hit = nullptr);
  void ShowPopupMenu(POINT p);
  LRESULT OnCommand(int id);
  // The mouse on the tiles and on the scroll bar.
  void LeftDown(WPARAM keys, POINT p);
  void LeftUp();
  void MouseMove(WPARAM keys, POINT p);
  void RightDown(WPARAM keys, POINT p);
  void CaptureLost(WPARAM keys, POINT p);
  void MiddleDown(WPARAM keys, POINT p);
  void MiddleUp();
  void ScrollBarMouse(UINT msg, POINT p);
  void StartTileDrag(WPARAM keys, POINT p, int t, int f, const TileHit& hit);
  void DragKey(WPARAM keys, POINT p);
  void DragOffset(WPARAM keys, POINT p);
  // A right press, Escape or the loss of the capture: the drag leaves
  // everything as before the press.
  void CancelDrag(WPARAM keys, POINT p);
  LRESULT HandleMouse(UINT msg, WPARAM wParam, LPARAM lParam);
  // The tile texture grown to hold w x h pixels (the context current).
  void EnsureTexture(int w, int h);
  void UploadTilePixels(const uint32_t* pixels, int w, int h);
  int StrobeFrame(int t, int k);
  void DrawTileImage(int t, int x, int y, int listed);
  // A planar tracker's rectified picture uploaded; false without one.
  bool DrawPlanarPixels(int t, int f, int* w, int* h);
  void DrawMarks(int t, const TileSpot& tile);
  void DrawLabels(int t, const std::vector<TileSpot>& tiles);
  void DrawTracker(int t, const std::vector<TileSpot>& tiles);
  void EndTileText();
  void ReleaseTileTexture();
  // Which label of a tile a point inside it (tile coordinates) is on.
  int TileLabelAt(int t, int f, int px, int py);
  // The window's right edge for a width that holds whole columns.
  int SnapWidth(int left, int right);

  HWND hwnd;
  int instance;
  bool floating;
  TileGeometry g;
  int xOffset = 0, yOffset = 0;
  int stereo = 0, showFom = 1, showErr = 1, bigTiles = 0, forceRow = 0;
  TileShow show;
  MyGLView* glView = nullptr;
  std::unique_ptr<VidudAWorker> worker;
  struct TileShotRef* shotRef = nullptr;
  int strobing = 0;
  float pixelScale = 1;
  OGLFont* font = nullptr;
  unsigned texture = 0;
  float maxPointSize = 1;
  // The scroll knob's caps when the context's points are too small for them.
  OGLIcons capIcons{};
  // Where tile pixels come from; null: the shown shot (tests give their own).
  const struct TrackImages* images = nullptr;
  int textureW = 0, textureH = 0;
  // Between the steps of an animated expansion; null: repaint and pause.
  void (*animationPause)(VidudA* view) = nullptr;

  // Drags.
  int dragMode = kTileIdle;
  int dragTracker = -1, dragFrame = -1;
  POINT dragDown{0, 0}, cursorBack{0, 0};
  TileDrag drag;
  double offsetAtPress[2] = {0, 0};
  int knobStartY = 0, knobStartOffset = 0;
  int panX = 0, panY = 0;
  int frameAtPress = 0;
  POINT lastRightClick{0, 0};
  // The scroll knob (left, top, right, bottom), empty until drawn.
  RECT knob{0, 0, -1, -1};
  bool knobHover = false;
};

void RegisterSimul();
LRESULT VidudAWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
// The view of a "Simul" window; null for any other.
VidudA* VidudAOf(HWND window);
// Opens a floating view, or with "Only one floating (other)" closes the
// open one instead.
HWND LaunchRivadAduro(QilI* scene);
// The docked view of a layout pane whose type makes "Simul" windows: the
// pane type's creation parameter is the instance (0 "RivadAduro", 1 "Other
// RivadAduro", 2 "LRivadAduro", 3 "RRivadAduro"). Null for other types.
HWND CreateRivadAduroPane(QilI* scene, HWND parent, int paneType, const RECT& place);
// Instances 0-9 with a window open.
int VidudAOpenInstances();

// Label areas of a tile, in the order they are tested: the expansion
// handle in the gutter right of the tile, the frame number, the strobe
// mark, the name; 0 the image.
enum TileLabel : int { kTileImage = 0, kTileFrameLabel = 1, kTileNameLabel = 2, kTileStrobeLabel = 3, kTileExpandHandle = 4 };
// Measured label texts: widths and heights, and the font's ascent (A) and
// line height (B).
struct TileLabelSizes {
  double frameW = 0, frameH = 0, strobeW = 0, nameW = 0, nameH = 0, A = 0, B = 0;
};
// The mouse messages the tiles and the scroll bar take.
bool IsTileMouseMessage(UINT msg);
int HitTestTileLabels(const TileLabelSizes& m, int tileW, int tileH, int x, int y);
