// Helpers the FBX export's writers share.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/transform.h"
#include "scene/types/datatypes.h"
#include "scene/objaxs.h"

class QilI;
class FbxAnimCurve;
class FbxNode;
class FbxFileTexture;
struct FbxExportContext;

// Fields read without asserting: a missing row or field (or one of another
// type) gives the fallback.
int FbxRowInt(QilI* scene, int table, int row, int field, int fallback);
double FbxRowDouble(QilI* scene, int table, int row, int field, double fallback);
bool FbxRowVector(QilI* scene, int table, int row, int field, Vector* out);

// The number of the shot's first image when the shot is a numbered image
// sequence (its reader's first file number in *firstFile), else -1.
int FbxFirstImageOfShot(QilI* scene, int shot, int* firstFile);

// The exported frame numbering shared by the exporters: mode 1 numbers from
// `base`, mode 2 from the shot's first image file (else `base`), any other
// mode shifts the shot's frames so its start lands on `base`.
int ExportFrameOffset(QilI* scene, int shot, int mode, int base);

// p · toFile × scaling.
void FbxPointToFile(const FbxExportContext* ctx, const double* p, double* out);

// The exported control points of a mesh, numbered as the mesh writer
// numbers them: their count and, when that numbering is not the vertices',
// the mesh vertex each stands for (-1 none).
struct FbxControlPoints {
  int count = 0;
  const int32_t* vertexOf = nullptr;
};
FbxControlPoints ExportedControlPoints(FbxExportContext* ctx, int mesh, int vertexCount);

// --- rigs (filmboxrig.cpp) ---
// The skeleton attribute of a rig member's node: root, limb or effector.
void ExportFbxRigAttribute(FbxExportContext* ctx, int object, FbxNode* node);
// Every GeoH member's node under its parent's node.
void NestFbxGeoHNodes(FbxExportContext* ctx);
// Bones mode: the skins of deformed meshes, then the pivot bones.
void ExportFbxSkinsAndPivots(FbxExportContext* ctx);

// --- vertex caches ---
// Where the cache of a node goes beside the export file: the folder (the
// export file's folder and its name without extension followed by "_fpc"),
// the file in it, and that file relative to the export file's folder. The
// node name becomes a file name: "/" and "\" turn into "_", and so do
// leading dots, so no cache leaves the folder or hides in it.
struct FbxCachePaths {
  std::string folder, file, relative;
};
FbxCachePaths GetFbxCachePaths(const std::string& exportFile, const char* nodeName, bool maya);
// Makes the folder and attaches a cache and its deformer to the node's
// mesh; nothing when the folder cannot be made.
void AttachFbxVertexCache(FbxExportContext* ctx, FbxNode* node);
// Fills the attached cache with `points` points for every exported frame:
// fill (frame, xyz) gives the frame's points. Without a cache nothing
// happens; a failed open prints `openError` with the reason and writes
// nothing; a failed close prints "File vertex cache save error: %s\n".
void WriteFbxVertexCache(FbxExportContext* ctx, FbxNode* node, int points,
                         const std::function<void(int frame, double* xyz)>& fill,
                         const char* openError);

// Moves a vertex by the anamorphic adjustment when it is active: into the
// camera's frame, the height scaled by z / (z - d) at or beyond the depth
// limit, and back.
void AnamorphicAdjustVertex(const AnamorphicAdjustRec& adjust, double v[3]);

// The set-up every file texture of the export shares: standard use, UV
// mapping, the model's material, no swap, no translation, rotation or scale.
void SetUpFbxFileTexture(FbxFileTexture* texture);
// The texture coordinate (a, b) oriented by `txFlip`: 0 to 7 pick a bit set
// from a table, larger values are the bit set; bit 4 swaps the pair, bit 1
// turns U into 1 - U, bit 2 V into 1 - V.
void FbxFlipTexCoord(int txFlip, double a, double b, double* u, double* v);

// --- the projection screen's rules, which the Alembic screen shares ---
// Whether the distortion comes from the image preprocessor (1) or the
// solver (0): asks or warns when the scene's distortion and `Based on`
// disagree.
int ScreenUsesPreprocessor(QilI* scene, int camera, int usePreprocessor);
// Mode 2 always, mode 1 when the shot's lens preset needs a full map; any
// other mode gives the normal screen.
bool ScreenIsUvScreen(QilI* scene, int shot, int uvScreenMode);
// The warp's field at the frame for the shot's interlace setting; a
// setting above 4 counts as 0 (progressive).
int ScreenFieldFlag(int interlace, int frame);
// The screen's distance: relfar world sizes, else the far clip or the
// preference's share of the world size, just inside the far clip.
double ScreenDistance(QilI* scene, double relfar, double worldSize);
