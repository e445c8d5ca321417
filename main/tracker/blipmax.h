// The blip search: for every non-skip frame of a range of a shot, the
// bright and dark spots of two sizes (and corners when the shot asks for
// them) as the frame's blip list, and the areal motion map from the
// previous non-skip frame; for a stereo pair also the map between the
// eyes. Frames run one at a time as pool tasks, each pool thread with its
// own buffers; progress and stopping go through the scene's run state.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tracker/arealdot.h"
#include "tracker/blipbands.h"
#include "tracker/blippass.h"

class QilI;
class ReadAhead;

// Services of subsystems that sit above the tracker, installed by them at
// start-up. Null members leave their step out.
struct BlipSearchHooks {
  // The neural-network detector: true when it took the range (its result
  // in *result, and when false the reason in *why); it takes a range only
  // when the shot's model is available.
  bool (*neural)(QilI* scene, int shot, int sfrm, int efrm, bool* result, std::string* why) = nullptr;
  // Gives every blip of frames [first, last] the object of the roto mask
  // that holds it (-1 none).
  void (*assignMasks)(QilI* scene, int shot, int first, int last) = nullptr;
  // With the shot's keying on: drops the candidates [first, count) of a
  // frame that lie off the screen, one from each one's score bucket.
  void (*keyFilter)(QilI* scene, int shot, int frame, Tab<Blip>* candidates, int first, int32_t* histogram,
                    int buckets, int shift) = nullptr;
};
void InstallBlipSearchHooks(const BlipSearchHooks& hooks);
// Gives the blips of frames [first, last] their roto-mask objects through
// the installed hook (nothing without one).
void AssignBlipsToMasks(QilI* scene, int shot, int first, int last);
const BlipSearchHooks& TheBlipSearchHooks();

// One shot of a search.
struct BlipShotContext {
  QilI* scene = nullptr;
  int shot = -1, sfrm = 0, efrm = -1;
  ReadAhead* plan = nullptr;
  // Per frame of the range: the nearest earlier non-skip frame inside it
  // (-1 none), or kSkipped.
  std::vector<int> previous;
  std::vector<BlipThreadBuffers> buffers;  // one per pool thread
  std::vector<ArealWorkspace> workspaces;

  static constexpr int kSkipped = -10;
  void Init(QilI* scene, int shot, int sfrm, int efrm);
  // The previous-frame table; empty lists for frames without one; the
  // areal map list reaching efrm. Runs on the calling thread.
  void Prepare();
  // Frame sfrm + i with this thread's buffers; false for a skip frame.
  bool DoFrame(int i, int threadIndex);
  // The same in parts that threads share (FrameBlipFinder's): after
  // InitParts, BeginParts fetches the frame's image, ScanPart scans one
  // band of one pass, and EndParts (false for a skip frame) stores the
  // blips and does the rest of DoFrame when the frame ran whole.
  void InitParts(int bands);
  int Parts() const { return spots.Parts(); }
  void BeginParts(int i);
  void ScanPart(int i, int part, int threadIndex);
  bool EndParts(int i, int threadIndex, bool complete);
  void Free();

private:
  // After the frame's blips: the areal map from the previous frame and the
  // blips' masks.
  void FinishFrame(int i, int threadIndex);
  SpotBands spots;
  std::vector<BlipImage*> images;  // per frame of the range, while in parts
  std::mutex imageLock;            // guards spare
  std::vector<BlipImage*> spare;
};

// The polarity of the shot's camera's configuration ('polr', rounded).
int BlipPolarity(QilI* scene, int shot);

// The spot passes of one frame on its grey image (step 4 of the search),
// and the corners when the shot asks for them.
void SearchFrameSpots(QilI* scene, int shot, int frame, const BlipImage* image, int polarity,
                      BlipThreadBuffers* buffers);
// The blips of one frame: cleared, then (unless a skip frame) found anew.
// Without buffers every pass allocates its own.
void FindBlipsInFrame(QilI* scene, int shot, int frame, BlipThreadBuffers* buffers);
// The whole range [sfrm, efrm]; false when a stereo pair's eyes differ in
// size or aspect ("Stereo shots must have identical size and aspect"), the
// range is reversed (one log line) or the neural search failed, with the
// reason in *why when given; true otherwise, also when stopped.
bool FindBlips(QilI* scene, int shot, int sfrm, int efrm, std::string* why = nullptr);
// FindBlips and then LinkBlipsForShot over [sfrm, efrm]. For a shot that
// is not stereo, without the neural search, on a pool of more than one
// thread, they share one round: each pair of frames is linked as soon as
// both have their blips (FindAndLinkFrames), with the same blips and
// links. `searched`, when given, is called once when the search has
// ended, from the thread that ended it, while the last pairs may still be
// linking. False when the search failed (FindBlips, the reason in *why).
bool FindAndLinkBlips(QilI* scene, int shot, int sfrm, int efrm, const std::function<void()>& searched,
                      std::string* why = nullptr);
