// The preview movie's render: a window-less copy of a perspective view
// drawn frame by frame into an off-screen frame buffer of its own OpenGL
// context, each frame the average of the quality's jittered and
// time-shifted samples, handed to the writer of the output's extension.
// Frames are drawn on the main thread in slices of about 1/12 s that a
// detached driver thread asks for, one after the other, with message 1160
// to the dialog; the main loop handles input between slices.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "persp/perspprvu.h"
#include "persp/perspsample.h"
#include "core/base/win32.h"

class BaseMovieOutput;
class Perspect;
struct MyGLView;

constexpr UINT kMsgPreviewSlice = 1160;

struct PreviewRender {
  Perspect* view = nullptr;  // the window-less copy the frames are drawn from
  PreviewOptions* options = nullptr;
  int shot = -1, camera = -1;
  BaseMovieOutput* writer = nullptr;  // owned
  int firstFrame = 0, lastFrame = -1;
  std::atomic<int> nextFrame{-1};  // -1: the render has ended (read by the driver)
  int renderFrame = 0, frameOffset = 0;
  float percent = 0;
  int offscreen = 0;
  // The render's own context: a hidden window's offscreen GL view.
  HWND glHost = nullptr;
  MyGLView* glView = nullptr;
  uint32_t fbo = 0, colorRb = 0, depthRb = 0;
  uint8_t* readback = nullptr;  // width x height x 4, 64-byte aligned
  uint16_t* accum = nullptr;    // one sum per read-back byte, two samples or more
  size_t frameBytes = 0;
  std::vector<uint8_t> colorFrame;
  std::vector<float> depthFrame;
  PerspSampling sampling;
  double shutterAngle = 180, shutterPhase = -90;
  std::atomic<HWND> dialog{nullptr};  // receives the slices' message; cleared by the driver at the end
  HANDLE wakeEvent = nullptr;  // the driver waits on it between slices
  int64_t lastProgressTime = 0;
  int writeFailed = 0;
  // Drawn once per slice's progress: the progress text and percent.
  void (*showProgress)(PreviewRender* r, int shownFrame, float percent) = nullptr;
};

// Prepares size, writer, frame buffer and buffers, then starts the driver
// thread: 1 when the render runs; 0 when it did not start, with nothing
// left behind (no writer, no file, no GL objects).
int StartPreviewMovie(PreviewRender* r);
// The body of the driver thread.
void PreviewMovieThread(PreviewRender* r);
// The slice of message 1160, on the main thread.
void PreviewSlice(PreviewRender* r);
// Draws one frame with its samples and hands it to the writer: false when
// writing failed.
bool RenderPreviewFrame(PreviewRender* r, int frame);
// Releases the off-screen resources and closes the writer; the movie is
// opened only when the file closed well and the writer makes movies. 1
// when the file closed well.
int FinishPreviewMovie(PreviewRender* r);
// Detaches and deletes both render buffers and the frame buffer.
void DeletePreviewFrameBuffer(PreviewRender* r);

// The opener of finished movies ("file:" + path); unset in batch runs and
// tests that install none, so nothing opens.
extern int (*ThePreviewOpener)(const char* target);
