// The bits of the scene interface's two display words that the View and
// Shot menus switch and show as check marks: `viewFlags` ("view_flags")
// and `taffyFlags` ("taffy_flags", the tracker appearance).
#pragma once

namespace viewbits {

// view_flags bits.
enum : unsigned {
  kShowMeshes = 0x1,
  kDoubleBuffer = 0x2,  // never switched from the menu
  kShowPoints = 0x4,
  kShowSeeds = 0x8,
  kSolidMeshes = 0x10,
  kShowTrackers = 0x20,
  kTrails = 0x100,
  kShowImage = 0x200,
  kOnlyThisObject = 0x400,
  kShadows = 0x800,
  kOnlySelectedSplines = 0x1000,
  kPrefetch = 0x8000,
  kLensGrid = 0x10000,
  kSeedPaths = 0x20000,
  kTextureAlpha = 0x40000,
  kOutlineSolid = 0x100000,
  kToonWireframe = 0x200000,
  kShowNotes = 0x400000,
  kShowSplines = 0x800000,
};

// taffy_flags bits; the three name items form a partial radio group.
enum : unsigned {
  kAllNames = 0x1,
  kSupervisedNames = 0x2,
  kSelectedNames = 0x4,
  kNamesInViewports = 0x8,
  kCentralDot = 0x10,
  kOnlyDots = 0x20,
  kDotsIn3D = 0x40,
  kDotsInPerspective = 0x80,
  kAlternateColors = 0x100,
  kRadar = 0x200,
  kStereoLinkAxes = 0x400,
  kOnlySelectedTrackers = 0x800,
  kPlanarPyramids = 0x1000,
  kCrosshairs = 0x2000,
  k3DOnlyIfVisible = 0x4000,
};

}  // namespace viewbits
