// The tile view's frame loader: one detached thread per view that loads
// frames into the shot's RAM cache on request and asks the window to
// redraw. It reaches the window only by PostMessage; Stop waits for it.
#pragma once

#include <mutex>

#include "core/base/win32.h"

class QilI;

constexpr UINT WMU_TILEFRAMEREADY = 3857;

// Loads one frame; true when an image came back. The default fetches it
// through the shot's images (and releases it at once).
using TileFrameLoader = bool (*)(void* context, int frame);

class VidudAWorker {
public:
  static constexpr int kEmpty = -1, kQuit = -2, kSlots = 4;

  VidudAWorker(HWND window, TileFrameLoader loader, void* context);
  ~VidudAWorker();  // stops the thread when still running
  VidudAWorker(const VidudAWorker&) = delete;
  VidudAWorker& operator=(const VidudAWorker&) = delete;

  void Start();
  // Puts the frame in the first empty slot and wakes the thread; false when
  // all four are taken.
  bool Request(int frame);
  // Asks the thread to end and waits until it has (a load in progress
  // finishes first).
  void Stop();
  int Slot(int i);

  static bool LoadShotFrame(void* sceneAndShot, int frame);

private:
  static void Main(void* self);
  // The next frame to load, kQuit to end, kEmpty when nothing is asked.
  int Take();

  HWND window;
  TileFrameLoader loader;
  void* context;
  std::recursive_mutex lock;
  int slots[kSlots] = {kEmpty, kEmpty, kEmpty, kEmpty};
  HANDLE wake = nullptr;
  HANDLE done = nullptr;
  bool running = false;
};

// The context of LoadShotFrame.
struct TileShotRef {
  QilI* scene;
  int shot;
};
