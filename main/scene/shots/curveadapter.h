// Curve tuning over the real scene: CurveScene's path reads and writes go
// straight to the scene database, the play range and the shots' images to
// the scene interface object.
#pragma once

#include "core/curvetune.h"

class QilI;

class QilICurveScene : public CurveScene {
public:
  explicit QilICurveScene(QilI* scene) : scene(scene) {}

  int GetCount(int a0, int a1, int a2, int a3) override;
  void Get(int type, void* dst, int len, int a0, int a1, int a2, int a3) override;
  // Inside the caller's hold, like every scene write.
  void Set(int type, const void* src, int len, int a0, int a1, int a2, int a3) override;
  void GetPlayRange(int* first, int* last) override;
  int ShotWidth(int shot) override;
  int ShotHeight(int shot) override;
  // The whole frame at 16 bits per channel (R, G, B, spare), rows padded to
  // a multiple of 4 pixels; on an interlaced shot the rows of the other
  // field are the floor average of their neighbours. False for a shot
  // without an image set.
  bool GetRegion16(int shot, int frame, Region16* out) override;

  QilI* scene;
};
