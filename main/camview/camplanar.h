// Planar trackers in the camera view: the one picture both painters draw
// (search region, outline, grid, corner handles, centre cross, pose pyramid
// and in-plane masks) and the hit test of the same parts. The geometry is
// read once into a PlanarLook, in client pixels, so the Cairo and OpenGL
// pictures and the picking cannot drift apart. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "core/base/win32.h"

class CamView;
class QilI;

// Tracker appearance flag (scene trackerViewFlags) "Show Planar 3D Pyramids",
// the bit the View menu's item switches.
constexpr unsigned kAppearPlanarPyramids = 1u << 12;

// Part codes of CamView::HitPlanarTracker, in the order they are tested.
enum : int {
  kPlanarHitCentre = 0x1000,
  kPlanarHitMaskVertex = 0x4000,
  kPlanarHitMaskCurve = 0x2000,
  kPlanarHitCorner = 0x800,
  kPlanarHitBeyondCorner = 0x10000,
  kPlanarHitLine = 0x400,
  kPlanarHitApex = 0x8000,
  kPlanarHitSearchCorner = 0x200,
  kPlanarHitBeyondSearch = 0x20000,
  kPlanarHitSearchEdge = 0x100,
  kPlanarHitSolved = 4,
  kPlanarHitSeed = 2,
};

// The pointer over a part: the application cursor it shows (0: the view's
// item cursor).
struct PlanarPartInfo {
  int code;
  int cursor;
};
// The entry of a part code; null for 0 or a code the hit test never gives.
const PlanarPartInfo* FindPlanarPart(int code);
// The tip over a part of a planar tracker with this description: the
// corner's name for a corner part (element 0 TL, 1 TR, 2 BL, 3 BR), the
// mask's number `spline` (from 0) and control point `element` for mask
// parts; the description alone for any other part.
std::string PlanarPartTip(const std::string& description, int code, int element, int spline);

// What the camera view needs of the planar floor above it; start-up
// installs them. Without them a tracker has no search region, mask
// outlines are the polygons through their vertices and the C key creates
// no planar tracker.
struct CamPlanarHooks {
  // The search corners TL, TR, BL, BR at the frame; 0 when there are none.
  int (*searchCorners)(QilI* scene, int tracker, int frame, double out[8]) = nullptr;
  // The closed outline (x, y pairs, back at its start) of n points with
  // their sharp-corner bytes, to the tolerance.
  void (*maskOutline)(int n, const double* xy, const unsigned char* sharp, double tolerance,
                      std::vector<double>* out) = nullptr;
  // Starts creating a planar tracker at the client point.
  void (*createAt)(QilI* scene, CamView* view, POINT pt) = nullptr;
};
void InstallCamPlanarHooks(const CamPlanarHooks& hooks);
const CamPlanarHooks& TheCamPlanarHooks();

struct PlanarMaskLook {
  int first = 0;          // the mask's first vertex in the tracker's list
  bool minus = false, selected = false;
  std::vector<POINT> vertices;    // client points of the control vertices
  std::vector<POINT> outline;     // the curve, closed
  std::vector<int> pieceVertex;   // control vertex (within the mask) of outline piece k
};

// One planar tracker at one frame as the view shows it.
struct PlanarLook {
  int tracker = -1, owner = -1;
  bool ownObject = false, selected = false, cross = false, locked = false, flashing = false, zwt = false;
  bool valid = false, key = false, handles = false, is3D = false;
  int ownColour = 0;
  bool haveSearch = false, searchKeyed = false, cornerKeyed = false;
  double searchD[8] = {};  // search corners, client pixels unrounded
  POINT search[4] = {};
  double records[12] = {};
  double cornerD[8] = {};  // corners, client pixels unrounded
  POINT corner[4] = {};
  std::vector<POINT> grid;  // pairs of end points
  POINT crossArm[4] = {};   // the u arm's ends, then the v arm's
  bool pyramid = false;
  POINT centre{0, 0}, apex{0, 0};
  std::vector<PlanarMaskLook> masks;
  bool maskHandles = false;  // vertex handles of the selected mask shown
};

// Reads the tracker at the frame as the view shows it (no 3-D map needed).
void ReadPlanarLook(CamView* view, int tracker, int frame, PlanarLook* out);

// The base colour (its pen width in *width) and the outline's colour (-1:
// the base pen stays) the two painters share.
int PlanarBaseColour(const PlanarLook& look, int lineWidth, int* width);
int PlanarOutlineColour(const PlanarLook& look, QilI* scene);
