// What the object, tracker-part and phase nodes share: curve records over
// a clipped span, key lists read by frame, per-frame soft-lock words and
// on/off change words.
#pragma once

#include "graph/channel.h"
#include "scene/binkey.h"

class QilI;

constexpr double kDegPerRad = 57.29577951308232;
constexpr double kRadPerDeg = 0.017453292519943295;

// [max(a, first), min(b, last)] of the node's frame range: *start and the
// frame count (0 or less when empty).
int ClipSpan(ChannelNode* node, int a, int b, int* start);
// A record for the value with zeroed samples over count frames from start.
ChannelData* NewCurve(ChannelNode* node, int value, const char* id, int start, int count);

// A 1-D key cursor bound only when the slot holds a list.
struct KeyCursor {
  GenKeyChan chan;
  bool ok = false;
  KeyCursor(QilI* scene, int table, int row, int field, int dims = 1);
  double Eval(int frame) { return ok ? chan.Eval1(frame) : 0; }
  bool KeyAt(int frame) { return ok && chan.FindKey(frame) >= 0; }
  // The type word of the key on the frame, -1 none.
  int KeyType(int frame);
  // Gives the key on the frame the type; false when there is none.
  bool SetKeyType(int frame, int type);
  // Keys v at the frame; removes the key on the frame, leaving an emptied
  // list empty. Nothing without a list.
  void Key(int frame, double v) {
    if (ok) chan.SetKey1(frame, v);
  }
  void Unkey(int frame) {
    if (ok) chan.DeleteKeys(frame, 0, 0);
  }
};
// Whether any of `count` key lists from firstField holds a key.
bool AnyKeyIn(QilI* scene, int table, int row, int firstField, int count);
// The shot whose unique id the row's 64-bit field holds; -1 when it holds
// none (0) or no shot has it.
int ShotOfIdField(QilI* scene, int table, int row, int field);
// Samples the list into the record: value × scale, status 2 on a key, else 1.
void SampleKeys(ChannelData* d, QilI* scene, int table, int row, int field, double scale);

// The soft-lock word of the object at the frame (0 past the list).
int LockWordAt(QilI* scene, int object, int frame);
// Lock bits and explicit bits of the frame set at once; the bits that are
// not explicit follow the frame before.
void SetLockWord(QilI* scene, int object, int frame, int lockBits, int explicitBits);
// An on/off track of DT_ENABLE words (frame and state): attached when the
// slot holds a list, else left without words (off throughout).
void AttachTrack(QilI* scene, BinKeys* keys, int table, int row, int field);
// On from the last word at or before the frame; off before the first.
bool TrackOnAt(const BinKeys& keys, int frame);
// A word exactly at the frame.
bool TrackWordOn(const BinKeys& keys, int frame);
// Whether an on/off track holds a change word exactly at the frame.
bool TrackWordAt(QilI* scene, int table, int row, int field, int frame);
// The object's camera: the host walk, ending on a cyclic chain.
int HostCameraOf(QilI* scene, int object);
// Scene setting 4, the axis mode.
int SceneAxisMode(QilI* scene);
// Internal (x, y, z) in the scene's axes: mode 0 (x, y, z), 1 (x, z, -y),
// 2 (x, z, y); any other mode is a broken scene.
void ToSceneAxes(int axisMode, const double in[3], double out[3]);
// The inverse of ToSceneAxes.
void FromSceneAxes(int axisMode, const double in[3], double out[3]);
// The name (field 0) of a row, empty when it has none; renaming a row with a
// non-null name. Renaming is always possible: 1.
void RowName(QilI* scene, int table, int row, Str* out);
int SetRowName(QilI* scene, int table, int row, const char* name);
// Whether the selection is the camera or moving object of the row; making
// it the selection.
bool ObjectRowSelected(QilI* scene, int object);
void SelectObjectRow(QilI* scene, int object);
// An int field of an object row, `fallback` when the row has no such datum.
int ObjIntOr(QilI* scene, int object, int field, int fallback);
