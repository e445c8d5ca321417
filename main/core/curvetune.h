// Curve tuning: snaps the control points of the scene's 2-D curves to the
// nearest strong colour edges of the shot's image, frame by frame, keying
// them there. Reached from the curve panel ("Tune curve on frame") and the
// curve tracking dialog; both open the scene hold around the call.
#pragma once

#include <atomic>

#include <cstdint>
#include <vector>

// The scene's table, field and type numbers and its RotoKey record; only
// these header-only definitions are used here, the database itself lies
// above this library and is reached through CurveScene.
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"

// A whole frame as four 16-bit channels per pixel.
struct Region16 {
  std::vector<uint16_t> pixels;
  int width = 0, height = 0;
  int stride = 0;  // pixels per row
};

// What curve tuning uses of the scene: the database reads and writes by path
// (table a0, then a1, a2, a3; −1 ends the path) with the semantics of the
// scene's own Get/GetCount/Set, plus the scene object's play range and the
// shots' images.
class CurveScene {
public:
  virtual ~CurveScene() = default;
  // Children of the table or elements of the list at the path; 0 when missing.
  virtual int GetCount(int a0, int a1, int a2, int a3) = 0;
  // Copies the value at the path; a list index past the end gives the
  // list's default element.
  virtual void Get(int type, void* dst, int len, int a0, int a1, int a2, int a3) = 0;
  // Stores a value at the path, a list growing with default elements.
  virtual void Set(int type, const void* src, int len, int a0, int a1, int a2, int a3) = 0;
  virtual void GetPlayRange(int* first, int* last) = 0;
  virtual int ShotWidth(int shot) = 0;
  virtual int ShotHeight(int shot) = 0;
  // The whole frame of the shot; false when it cannot be read.
  virtual bool GetRegion16(int shot, int frame, Region16* out) = 0;
};

// Tunes the curves at the frames. curve < 0: every curve; frame < 0: the play
// range (rangeFlag) or the active object's shot range (nothing happens then
// without an active object). activeObject null: no active object, so curves
// of every object count. keyMode 1: only frames where some control point is
// keyed, −1 only where none is, 0 all. progress (percent) and cancel may be
// null; another thread may read the one and set the other during the run.
// With continuous update the unkeyed frames are re-derived after every frame
// so the next frame starts from positions interpolated through the new keys.
void CurveToon(CurveScene* scene, int curve, int frame, const int* activeObject, int continuousUpdate,
               int keyMode, int rangeFlag, std::atomic<double>* progress, const std::atomic<int>* cancel);

// The curve services tuning relies on, until the curves subsystem provides
// them. Keyed flag of a control point at a frame (0 past its list; point < 0:
// 1 when any point of the curve is keyed there).
int IsCurveKeyed(CurveScene* scene, int curve, int point, int frame);
// Re-derives the unkeyed elements of a control point's per-frame list from
// natural splines of x and y over the keyed frames (point < 0: every point).
void RecalcCurvePoint(CurveScene* scene, int curve, int point);
