// Textures from footage, run on the scene: for every frame of a shot in
// which a participating mesh is enabled and the shot's camera has a pose,
// every mesh is projected, blocking meshes are drawn into the surface lists
// and the participating meshes' texels are sampled from the frame
// (mesh/texgen.h). At the end the textures are stored into the mesh rows
// and written to their files (mesh/texstore.h).
//
// Threads: ComputeTextures may run on a worker thread; every scene write it
// makes (the shot it sets, the textures, the hold of the worker) is run on
// the main thread through CallOnMainThread, so a main thread that waits for
// it must keep serving the send queue. While a worker runs, the scene's
// drawingSuspended flag is set and the views paint only their background.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/base/str.h"
#include "core/base/win32.h"

class ImgBuffer;
class QilI;

// 1 when it ran to the end; 0 when it stopped on the cancel flag or a
// texture was refused (its size outside 1 .. 32768 or past the memory
// budget, with a message). mesh >= 0: that mesh over its shot (set first
// to the active shot when it has none); mesh < 0: every shot in turn, each
// with the meshes that take their texture from it. progress is in percent
// of the current shot.
int ComputeTextures(QilI* scene, int* mesh, std::atomic<int>* cancel, std::atomic<double>* progress);

// The solve's texture step: every mesh over its shot, stopping when *stop
// (the solver's stop flag) becomes nonzero; 1 done, 0 stopped.
int RecomputeAllTextures(QilI* scene, int* stop);

// What the progress dialog and its worker share.
struct TextureExtractionContext {
  QilI* scene = nullptr;
  Str title;
  int (*worker)(QilI*, int*, std::atomic<int>*, std::atomic<double>*) = ComputeTextures;
  std::atomic<double> progress{0};  // percent, shown by the dialog
  std::atomic<int> cancel{0};       // raised by the dialog's Cancel
  int mesh = -1;
};

// The worker's body: with drawing suspended and inside a hold of its own
// (unless one is open), runs the extraction; the hold is cancelled when it
// stopped, else accepted as "Compute textures". 1 when it ran to the end.
int TextureExtractionWorker(TextureExtractionContext* context);
// Runs the extraction under the program's progress dialog (RunProgressWork,
// owned by parent), whose Cancel stops it; 1 when it ran to the end, 0 when
// cancelled or when the dialog could not be shown.
int ComputeCancelableTexture(QilI* scene, HWND parent, int* mesh);

// Test seams. The frame source (default: the shot's frame as its settings
// make it; a referenced image or null); the message shown when a texture
// is refused (default: a message box); the memory budget of the textures
// of one run (0: from the machine's memory).
struct TextureRunHooks {
  ImgBuffer* (*frame)(QilI* scene, int shot, int frame) = nullptr;
  void (*message)(QilI* scene, const char* text) = nullptr;
  int64_t budgetBytes = 0;
};
void SetTextureRunHooks(const TextureRunHooks& hooks);
