// The 3-D object panel (dialog template 110): creates primitive objects,
// shows, hides, deletes and colours the selection, picks the viewport tool,
// types exact positions, angles, scales and segment counts into its
// spinners, keys and resets camera and object paths and sets the mesh
// options. Every change is one undoable step. Main thread only.
#pragma once

#include "core/base/win32.h"

class QilI;
struct ToolTipRow;

constexpr int kXyzPanelTemplate = 110;
constexpr int kXyzPanelIndex = 5;  // its place among the carrier's panels
enum : int {
  kXyzCreateList = 1072,
  kXyzSwatch = 1076,
  kXyzLock = 1080,
  kXyzCosys = 1083,
  kXyzMove = 1086,
  kXyzRotate = 1089,
  kXyzScale = 1093,
  kXyzCreate = 1096,
  kXyzMakeKey = 1078,
  kXyzSpinX = 1107,
  kXyzSpinY = 1108,
  kXyzSpinZ = 1109,
  kXyzDistance = 1110,
  kXyzBackFaces = 1113,
  kXyzInvertNormals = 1114,
  kXyzDelete = 1115,
  kXyzShow = 1116,
  kXyzReset = 1118,
  kXyzWhole = 1120,
  kXyzBlast = 1122,
  kXyzCastShadows = 1342,
  kXyzCatchShadows = 1343,
  kXyzReloadMesh = 2008,
  kXyzOpacity = 2010,
  kXyzTextureName = 2015,
  kXyzCreateTexture = 2018,
  kXyzTexturePanel = 2029,
  kXyzFar = 2059,
  kXyzSegments = 2071,
  kXyzExportable = 2255,
  kXyzVtxCache = 2307,
};
constexpr int kXyzNoColor = 0x404040;
// Segment counts of the built-in primitives stay within these.
constexpr double kXyzMinSegments = 1, kXyzMaxSegments = 1024;

// Opens the panel as a child of parent; the dialog parameter is the scene.
HWND OpenXyzPanel(QilI* scene, HWND parent);
INT_PTR XyzPanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Reloads every control; flags bit 0 leaves the tool buttons and the
// controls of an empty selection alone. Nothing without a window.
void RefreshXyzPanel(QilI* scene, HWND hwnd, int flags);
// The creation list's position of a creation kind (-1 for a negative one).
int CreationKindToListIndex(int kind);
// The creation kind of a list position.
int ListIndexToCreationKind(int index);
// Puts the panel's tooltip table "xyzpan" at the head of the tooltip
// tables, and the vertex-cache dialog's "vtxcache" in front of it when its
// rows are given.
void RegisterXyzTooltipTables(const ToolTipRow* vertexCacheRows);

// What the panel opens but does not own; null ones do nothing.
struct XyzPanelHooks {
  void (*toggleVertexCacheDialog)(QilI* scene) = nullptr;
  HWND (*openTexturePanel)(QilI* scene) = nullptr;
};
void InstallXyzPanelHooks(const XyzPanelHooks& hooks);

// The spinner notification (message 1906), for the dialog procedure.
void XyzSpinnerNotify(QilI* scene, HWND hwnd, WPARAM wParam);
