// The roto matte of a shot's frame for one object: 255 where a pixel
// belongs to the object by the shot's roto layers, 0 elsewhere; for the
// garbage object (row -1) the other way round, a matte of everything the
// garbage splines do not cover.
#pragma once

class ImgBuffer;
class QilI;
struct ObjRef;

// With writeAsPixels clear the matte becomes a fresh 8-bit alpha plane of
// the target; set, it replaces the target's pixels (grey rows of a mono
// target, else red = green = blue).
void ComputeRotoAlpha(QilI* scene, int shot, const ObjRef* object, int frame, ImgBuffer* target,
                      int writeAsPixels);
// The matte of the shot's camera: the form Save Sequence calls (nothing
// is written for a shot without a camera).
void ComputeShotRotoAlpha(QilI* scene, int shot, int frame, ImgBuffer* target, int writeAsPixels);
