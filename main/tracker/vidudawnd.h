// The tile view's window (class "Simul"): docked instances 0-3 in layout
// panes, floating "RivadAduro" windows from 4 on. It keeps its settings in
// its view state, lays the tiles out over the selection, draws them, steps
// the frame with the wheel and loads frames on its own worker thread.
#pragma once

#include <memory>
#include <vector>

#include "platform/win32.h"
#include "tracker/vidudalayout.h"
#include "tracker/vidudashow.h"

class QilI;
class VidudAWorker;
struct MyGLView;

constexpr char kSimulClass[] = "Simul";
constexpr int IDM_LAUNCH_VIDUDA = 40396;

// The window's creation parameter.
struct VidudACreate {
  QilI* scene;
  int instance;
};

class VidudA {
public:
  VidudA(QilI* scene, HWND window, int instance);
  ~VidudA();
  LRESULT HandleMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  void LoadTileSizes();
  void SetupViewport();
  void BuildTrackerList();
  void Paint();
  void Draw();

  QilI* scene;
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
};

void RegisterSimul();
LRESULT VidudAWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
// The view of a "Simul" window; null for any other.
VidudA* VidudAOf(HWND window);
// Opens a floating view, or with "Only one floating (other)" closes the
// open one instead.
HWND LaunchRivadAduro(QilI* scene);
// Instances 0-9 with a window open.
int VidudAOpenInstances();
