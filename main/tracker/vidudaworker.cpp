/*
 * Runs a small mailbox between the window and one loading thread. Request fills one of four slots
 * and releases `wake`; Main wakes, takes a slot, loads the frame and posts a message if an image
 * came back. Stop uses the same slots to send kQuit and then waits on `done`. The lock guards only
 * the slots and is not held during a load, so Request never waits for one.
 */
#include "tracker/vidudaworker.h"

#include <chrono>
#include <thread>

#include "image/imgbuffer.h"
#include "platform/kernel.h"
#include "platform/message.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

VidudAWorker::VidudAWorker(HWND window, TileFrameLoader loader, void* context)
    : window(window), loader(loader), context(context) {
  wake = CreateSemaphore(nullptr, 0, 0x7FFFFFFF, nullptr);
  done = CreateSemaphore(nullptr, 0, 1, nullptr);
}

VidudAWorker::~VidudAWorker() {
  // The thread uses both semaphores until it ends, so it must be stopped before they are closed.
  Stop();
  CloseHandle(wake);
  CloseHandle(done);
}

void VidudAWorker::Start() {
  if (running) return;
  // Refused, no frame loads and Stop waits for nothing.
  running = _beginthread(&VidudAWorker::Main, 0, this, "loading the tiles' frames") == 0;
}

// The frame must not be negative, since -1 and -2 mark empty and quit. Asking twice for one frame
// takes two slots.
bool VidudAWorker::Request(int frame) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  for (int& slot : slots) {
    if (slot != kEmpty) continue;
    slot = frame;
    ReleaseSemaphore(wake, 1, nullptr);
    return true;
  }
  return false;
}

void VidudAWorker::Stop() {
  if (!running) return;
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    // Filling every slot drops the frames still waiting and leaves no room for a new Request, so
    // the thread's next Take finds kQuit.
    for (int& slot : slots) slot = kQuit;
  }
  ReleaseSemaphore(wake, 1, nullptr);
  WaitForSingleObject(done, INFINITE);
  running = false;
}

int VidudAWorker::Slot(int i) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  return slots[i];
}

// Goes by slot order, not by age: with 10, 11, 12 waiting, taking 10 frees the first slot, and a
// new 13 put there is loaded before 11.
int VidudAWorker::Take() {
  std::lock_guard<std::recursive_mutex> hold(lock);
  for (int& slot : slots) {
    if (slot == kEmpty) continue;
    int value = slot;
    slot = kEmpty;
    return value;
  }
  return kEmpty;
}

void VidudAWorker::Main(void* arg) {
  auto* self = static_cast<VidudAWorker*>(arg);
  for (;;) {
    WaitForSingleObject(self->wake, INFINITE);
    int frame = self->Take();
    if (frame == kEmpty) continue;
    if (frame == kQuit) break;
    if (self->loader(self->context, frame)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      PostMessage(self->window, WMU_TILEFRAMEREADY, 0, 0);
    }
  }
  // Must stay the last use of `self`: once this is released, Stop returns and the object may be
  // destroyed.
  ReleaseSemaphore(self->done, 1, nullptr);
}

// The context is read again at each load, so the TileShotRef must live until Stop has returned.
bool VidudAWorker::LoadShotFrame(void* sceneAndShot, int frame) {
  auto* ref = static_cast<TileShotRef*>(sceneAndShot);
  ShotImages* images = ref->scene->GetShotImages(ref->shot);
  ImgBuffer* image = images ? images->GetFrame(frame, 0) : nullptr;
  if (!image) return false;
  image->Release();
  return true;
}
