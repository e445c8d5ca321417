// A tiny in-memory stand-in for the scene database and the shots' images,
// only for the tests of curve tuning: the tables it reads (shots, objects,
// curves, curve control points) with the Get/GetCount/Set path semantics.
#pragma once

#include <cstring>
#include <vector>

#include "core/curvetune.h"
#include "scene/binkey.h"

// points[p][f] is control point p at frame f. The inner lists may be shorter than the shot: Get
// answers a zero key past their end and Set grows them.
struct FakeCurve {
  int parent = 0;
  // Each word joins a frame number with the kEnableOn bit, so kEnableOn | 3 switches the curve on
  // from frame 3.
  std::vector<uint32_t> enables;
  double filterSize = 1.0;
  int searchWidth = 4;
  double sharpness = 1.0;
  double rejection = 0.5;
  std::vector<std::vector<RotoKey>> points;  // per control point, per frame
};

// GetRegion16 hands the pixels on without checking their size, so a test must fill width * height
// * 4 values, 16384 for the default 64 by 64.
struct FakeShot {
  double aspect = 1.0;
  int start = 0, stop = 0;
  int width = 64, height = 64;
  std::vector<uint16_t> pixels;  // 4 channels per pixel, rows of `width`
};

class FakeCurveScene : public CurveScene {
public:
  std::vector<FakeShot> shots;
  std::vector<int> objectShot;  // ObjF::Shot of each object
  std::vector<FakeCurve> curves;
  int playFirst = 0, playLast = 0;
  // Counts the GetRegion16 calls, so a test can show that a curve was skipped before an image was
  // fetched.
  int frameReads = 0;

  // A negative index asks for the size of the table one level up, so those tests must come before
  // the lines that index with a1 or a2.
  int GetCount(int a0, int a1, int a2, int a3) override {
    if (a0 == -1) return kRootTableCount;
    if (a0 == A_CURVE && a1 < 0) return static_cast<int>(curves.size());
    if (a0 == A_CURVE && a2 == CurveF::Enables) return static_cast<int>(curves[a1].enables.size());
    if (a0 == A_CURVEVTX && a2 < 0) return static_cast<int>(curves[a1].points.size());
    if (a0 == A_CURVEVTX) return static_cast<int>(curves[a1].points[a2].size());
    return 0;
  }

  // A path that matches no branch leaves dst as it was. Only the frame index of a control point
  // may run past the end; a1 and a2 must be valid.
  void Get(int type, void* dst, int len, int a0, int a1, int a2, int a3) override {
    // Copies the smaller of the field's size and len, so a short destination is not overrun.
    auto put = [&](const void* v, size_t n) { std::memcpy(dst, v, n < size_t(len) ? n : size_t(len)); };
    if (a0 == A_SHOT) {
      const FakeShot& s = shots[a1];
      if (a2 == ShotF::ImageAspect) put(&s.aspect, 8);
      if (a2 == ShotF::Start) put(&s.start, 4);
      if (a2 == ShotF::Stop) put(&s.stop, 4);
    } else if (a0 == A_OBJ && a2 == ObjF::Shot) {
      put(&objectShot[a1], 4);
    } else if (a0 == A_CURVE) {
      const FakeCurve& c = curves[a1];
      switch (a2) {
        case CurveF::Object: put(&c.parent, 4); break;
        case CurveF::Enables: put(&c.enables[a3], 4); break;
        case CurveF::FilterSize: put(&c.filterSize, 8); break;
        case CurveF::SearchWidth: put(&c.searchWidth, 4); break;
        case CurveF::AdjSharpness: put(&c.sharpness, 8); break;
        case CurveF::AdjRejection: put(&c.rejection, 8); break;
      }
    } else if (a0 == A_CURVEVTX) {
      const std::vector<RotoKey>& list = curves[a1].points[a2];
      RotoKey k = a3 < static_cast<int>(list.size()) ? list[a3] : RotoKey{0, 0.0f, 0.0f};
      put(&k, sizeof k);
    }
  }

  void Set(int type, const void* src, int len, int a0, int a1, int a2, int a3) override {
    // Control point keys are the one thing that can be written through the path; a test changes
    // other fields directly in the vectors.
    if (a0 != A_CURVEVTX || type != DT_ROTOKEY) return;
    std::vector<RotoKey>& list = curves[a1].points[a2];
    // Writing frame 5 of a 4-frame list makes it 6 long, with frame 4 as a zero, unkeyed entry.
    if (a3 >= static_cast<int>(list.size())) list.resize(a3 + 1, RotoKey{0, 0.0f, 0.0f});
    std::memcpy(&list[a3], src, sizeof(RotoKey));
  }

  void GetPlayRange(int* first, int* last) override {
    *first = playFirst;
    *last = playLast;
  }
  int ShotWidth(int shot) override { return shots[shot].width; }
  int ShotHeight(int shot) override { return shots[shot].height; }
  bool GetRegion16(int shot, int frame, Region16* out) override {
    // The frame number plays no part in the picture: each frame of a shot shows the same pixels.
    // The stride is counted in pixels, not bytes.
    frameReads++;
    const FakeShot& s = shots[shot];
    out->width = s.width;
    out->height = s.height;
    out->stride = s.width;
    out->pixels = s.pixels;
    return true;
  }
};
