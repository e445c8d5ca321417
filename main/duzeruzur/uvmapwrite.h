// The UV distortion maps of a shot's lens distortion, as its image
// preprocessor sets it up (uvmap.h has the map format): the undistortion map
// has the preprocessor's output size and addresses the source image, the
// redistortion map has the source size and addresses the undistorted image.
// Written for the current frame as two files, or as a numbered sequence of
// one direction, in DPX, OpenEXR, PNG, SGI or TIFF files.
#pragma once

#include "core/base/str.h"
#include "core/base/win32.h"

class ImgBuffer;
class QilI;
class WarpMap;

// The preferences of the maps (group "Image Output").
namespace UVMapPref {
enum : int {
  DpxMode = 260,
  ExrMode = 261,
  PngMode = 262,
  SgiMode = 263,
  TifMode = 264,
  Suffix = 265,
  Margin = 266,
  NoClipExr = 297,
  ExrCompression = 448,
  SgiCompression = 449,
  TifCompression = 450,
};
}

// How a file's maps are written, chosen by its extension and the
// preferences: mode 0..5 (3 and up float; 1 and 4 straight alpha, 2 and 5
// premultiplied), the writer's settings and the clip flag.
struct UVMapFormat {
  bool isFloat = false;
  int alphaMode = 0;  // 0 none, 1 straight, 2 premultiplied
  bool clip = true;
  Str compression{"none"};
};
void ChooseUVMapFormat(const char* path, bool clip, UVMapFormat* out);

// Where the map's pixels point: a map point (normalised, -1..1 across the
// map) to a point of the addressed image (normalised the same way); 0 when
// the point does not map.
class UVMapPoints {
public:
  virtual ~UVMapPoints() = default;
  virtual int Map(const double in[2], double out[2]) const = 0;
};
// Through the preprocessor's warp, in the direction the flags give.
class UVMapWarp : public UVMapPoints {
public:
  UVMapWarp(const WarpMap& warp, int flags) : warp(warp), flags(flags) {}
  int Map(const double in[2], double out[2]) const override;
  const WarpMap& warp;
  int flags;
};

// Fills a map of width x height addressing an image of addrWidth x
// addrHeight through the warp, with margin pixels of the addressed image
// counted as inside. Null when the map cannot be made.
ImgBuffer* GenerateUVMap(const UVMapPoints& points, int width, int height, int addrWidth, int addrHeight,
                         bool isFloat, int alphaMode, bool clip, double margin);

// The maps of a shot frame; the pixel aspect of the image whose size the
// map has goes to *pixelAspect. Null when no map can be made.
ImgBuffer* MakeUVMap16(QilI* scene, int shot, int frame, bool redistort, int alphaMode, double* pixelAspect);
ImgBuffer* MakeUVMapFloat(QilI* scene, int shot, int frame, bool redistort, int alphaMode, bool clip,
                          double* pixelAspect);

// Writes one map file (its format by its extension); true on success.
bool WriteUVMapFile(QilI* scene, int shot, int frame, const char* path, bool redistort, bool clip);

// The redistortion partner of an undistortion file: the suffix after the
// base name, /maps/a.0001.exr -> /maps/a.0001Redistort.exr.
void RedistortPartnerName(const char* path, const char* suffix, Str* out);

// One map per frame of the shot from the first file name on, numbered up;
// true when every frame was written, false when cancelled or when any file
// failed.
bool WriteUVMapSequence(QilI* scene, HWND parent, int shot, const char* first, const char* compression,
                        bool redistort, bool isFloat, int alphaMode, bool clip);

// The share of a sequence done after frame f of start..stop; a one-frame
// sequence is done.
double UVMapSequencePercent(int f, int start, int stop);

// The Shot menu's commands on the current shot and frame; true when the
// remembered file name changed (the views then want a refresh).
bool WriteDistortionMaps(QilI* scene);
bool WriteDistortionSequence(QilI* scene, HWND parent, bool redistort);
