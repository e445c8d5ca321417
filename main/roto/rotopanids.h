// Control ids of the roto panel (dialog template 137) that the camera
// view's roto tools read and release.
#pragma once

constexpr int kRotoPanelTemplate = 137;
constexpr int kRotoPanelIndex = 8;  // its place among the carrier's panels
enum : int {
  kRotoInfo = 2355,
  kRotoList = 1261,
  kRotoObject = 1273,
  kRotoInvert = 1354,
  kRotoIgnore = 1356,
  kRotoLock = 2259,
  kRotoShow = 1353,
  kRotoKeyAll = 1428,
  kRotoEnable = 1355,
  kRotoCircle = 1278,
  kRotoBox = 1281,
  kRotoCreate = 1277,
  kRotoColor = 2260,
  kRotoMoveUp = 1263,
  kRotoMoveDown = 1265,
  kRotoDelete = 1275,
  kRotoMaskML = 2582,
  kRotoAlpha = 2568,
  kRotoImport = 1429,
};
