// A frame's spot passes split into bands of rows that several pool
// threads scan at once, for a round with few frames a thread: a thread
// that ends its frames early takes bands of frames still in work instead
// of waiting for them. The bands' candidates, put together in row order,
// give the same blips as SearchFrameSpots.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "tracker/blippass.h"

class QilI;

// The spot passes SearchFrameSpots makes on a shot's frames, in order:
// none, one, or the big size and then the small one, the second with a
// grid of the first's blips.
struct SpotPasses {
  int count = 0;
  BlipPassSpec spec[2];
  bool small[2] = {};  // the pass uses a thread's small-size cache
  bool corners = false;
};
SpotPasses FrameSpotPasses(QilI* scene, int shot, int w, int polarity);

// The bands of each pass when a round shares its frames' rows: enough
// that a thread's share can be a band instead of a frame, few enough that
// the smoothing each band starts with stays small. (Two measured a little
// faster than four or eight on fifteen threads.)
inline constexpr int kSpotBands = 2;

class SpotBands {
public:
  ~SpotBands();
  // For frames of the shot w pixels wide, each pass in `bands` bands, the
  // frames in slots 0 .. slots - 1.
  void Init(QilI* scene, int shot, int w, int polarity, int bands, int slots);
  int Parts() const { return passes.count * bands; }
  // The frame in slot `slot` begins; a slot holds one frame at a time.
  // Its parts and its close may run on other threads once the opening
  // thread has published that it opened it (a release, such as a store
  // with memory_order_release the others acquire).
  void Open(int slot);
  // Part k (0 .. Parts() - 1) of the slot's frame on its image, with the
  // calling thread's buffers.
  void Scan(int slot, int part, const BlipImage* image, BlipThreadBuffers* buffers);
  // After all its parts: the frame's blips as SearchFrameSpots gives them
  // when `complete` (else nothing changes); the slot's outputs are kept for
  // the next frame to open.
  void Close(int slot, int frame, const BlipImage* image, BlipThreadBuffers* buffers, bool complete);

private:
  struct Band {
    Tab<Blip> cand;
    int32_t histogram[kBlipBuckets];
  };
  using Outputs = std::vector<Band>;
  BlipFilterCache* CacheOf(int pass, BlipThreadBuffers* buffers) const;
  void EndPass(int pass, int frame, const BlipImage* image, Outputs* out, BlipGrid* grid, BlipThreadBuffers* buffers);

  QilI* scene = nullptr;
  int shot = -1, bands = 1;
  SpotPasses passes;
  std::vector<Outputs*> open;  // per slot; each entry written only by its frame's opening and close
  std::mutex lock;             // guards spare
  std::vector<Outputs*> spare;
};
