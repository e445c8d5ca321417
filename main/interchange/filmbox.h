// FBX export of the solved scene: the entry the scene script object's
// "ExportFBX" method calls, the record of one export run, its options
// string and the writers of cameras, moving objects, materials, shot
// textures, lights, helpers and flexes.
//
// The file is Y-up: a scene point (x, y, z) is written as (x, z, -y), a
// scene transform X as fromFile · X · toFile. Every key is linear, one per
// frame of the shot being written, at SetFrame(frame + frameOffset) on the
// only layer "Base Layer" of the only take "Take 001". Runs on the main
// thread from start to end.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/transform.h"
#include "interchange/fbxkit.h"

class QilI;

// The options string's settings (letters in the comments); defaults inline.
struct FbxExportOptions {
  std::string format;     // F: writer description; empty the native one
  std::string fbxyear;    // V: file version identifier ("FBX202000")
  std::string marker;     // m: tracker display type
  std::string units;      // u: unit name ("cm")
  std::string password;   // P
  double scaling = 1.0;   // s: factor on every coordinate and distance
  double trksiz = 0.002;  // z: marker size as a fraction of the world size
  int frameMode = 2;  // B: frame numbering (0 b is the first frame, 1 shift by b, 2 file numbers)
  int frameBase = 0;  // b
  int embed = 0;      // e: media in the file
  int fov = 0;        // f (counted): 0 horizontal, 1 vertical field of view, 2 focal length
  int doScreen = 0;   // S (counted)
  int usePreprocessor = 1;  // g
  int uvScreenMode = 1;     // G
  int vgrid = 10;           // v: screen rows, kept within [1, 1000]
  int flat = 0;             // t: 2 lit shot texture, 4 self-lit meshes, 1 self-lit unless lit
  double relfar = 0;        // c
  int lmode = 1;            // L
  int fbxRotOrder = 1;      // R: 0 ZXY, 1 XYZ, 2 ZYX, 3 YXZ; anything else acts as 1
  int setPlanes = 0;        // C: clipping planes and the back-plate distance
  int which = 1;            // w: 0 current camera, 1 cameras at the document rate, else all
  int pcmode = 0;           // p
  int doQuad = 0;           // q (counted)
  int useOriginals = 0;     // o
  int makeVertUniq = 0;     // M
  int exportTrackers = 0;   // T (counted)
  int fixScreen = 0;        // x
  int squareSize = 0;       // r: square r × r cameras with 90 degrees and no lens curve
  int doAlphaTrans = 0;     // a (counted)
  int fixAD = 1;            // D
  double camhack = 0;       // H: degrees about each camera's vertical axis
};

// Reads an options string left to right: "$" starts a value that runs to
// the next ";" (or the end) and becomes current; each letter applies the
// current value to its setting. Characters that are no letter of the table
// are skipped.
void ParseFbxOptions(const char* options, FbxExportOptions* out);

// One export run.
struct FbxExportContext {
  explicit FbxExportContext(QilI* scene);
  ~FbxExportContext();  // destroys the exporter and the FBX scene
  FbxExportContext(const FbxExportContext&) = delete;
  FbxExportContext& operator=(const FbxExportContext&) = delete;

  QilI* scene;
  int camera = -1;  // the active object's camera
  std::string fileName;
  FbxExporter* exporter = nullptr;
  FbxScene* fbxScene = nullptr;
  FbxNode* root = nullptr;
  FbxAnimStack* take = nullptr;
  FbxAnimLayer* layer = nullptr;
  std::vector<FbxNode*> objectNodes;  // per row of the objects table
  std::vector<FbxNode*> meshNodes;    // per row of the meshes table
  Transform toFile{{1, 0, 0, 0, 0, -1, 0, 1, 0, 0, 0, 0}};
  Transform fromFile{{1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0}};
  double customRate = 24.0;
  FbxTime::EMode timeMode = FbxTime::eFrames24;
  int firstFrame = -1, lastFrame = -1;
  int frameOffset = 0;
  double frameRate = 24.0;
  double imageAspect = 1.0;
  double worldSize = 100.0;
  int screenColumns = 1;
  FbxExportOptions options;
  Transform cameraAdjust{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  FbxMesh* chisel = nullptr;  // the trackers' shared shape, made on first use
  // The vertex-cache files this export has named: nodes whose names give
  // the same file name ("a/b" and "a_b", or one name twice) get their own.
  std::set<std::string> cacheFiles;

  FbxManager* manager() const;
  // The rotation order the options give, 1 for a value outside 0 to 3.
  int RotOrder() const;
  FbxTime TimeOf(int frame) const;
};

// 1 written, 0 failed (nothing written then, and an earlier file of that
// name is kept).
int ExportFbx(QilI* scene, const char* fileName, const char* options);
int WriteFbxScene(FbxExportContext* ctx, const char* fileName);
// The scene script object's method "ExportFBX" (fileName, options): 0
// without a file name; omitted options count as empty ones.
double ExportFbxMethod(QilI* scene, const char* fileName, const char* options);

// The process-wide manager the export and the import share.
FbxManager* TheFbxManager();

// --- timing ---
// The offset the numbering mode gives a shot's frames.
int FbxFrameOffset(FbxExportContext* ctx, int shot);
// Sets the context's rate and time mode, and the kit's global mode.
void SetFbxFrameRate(FbxExportContext* ctx, double rate);
// The per-camera timing from the camera's shot.
void SetFbxCameraTiming(FbxExportContext* ctx, int camera);

// --- transforms, cameras and moving objects ---
void XformToEulerDegrees(int order, const Transform* xform, double* xyz);
void SetNodeTransform(FbxExportContext* ctx, const Transform* xform, FbxNode* node);
int IsCameraFovConstant(QilI* scene, int object);
int GetObjMotionFlags(QilI* scene, int object);  // bit 0 position, bit 1 orientation
void ExportFbxObjectXform(FbxExportContext* ctx, int object, FbxNode* node);
void ExportFbxCamera(FbxExportContext* ctx, int camera);
void ExportFbxMovingObjects(FbxExportContext* ctx, int camera);
// A linear key with automatic tangents.
void AddFbxKey(FbxAnimCurve* curve, FbxTime time, double value);

// --- materials and shot textures ---
FbxSurfacePhong* MakeFbxMaterial(FbxExportContext* ctx, FbxNode* node, uint32_t color,
                                 double opacity);
FbxFileTexture* MakeFbxShotTexture(FbxExportContext* ctx, int shot, const char* name,
                                   FbxSurfacePhong* material);
// (R, G, B) / 255 of a 0x00BBGGRR colour.
FbxDouble3 FbxColorOf(uint32_t color);

// --- meshes and trackers ---
// The mesh as a node under `parent` (nothing when it is not exported);
// `camera` is the exported camera, whose anamorphic distance may bend it.
void ExportFbxMesh(FbxExportContext* ctx, int mesh, FbxNode* parent, int camera);
// The object's exported, solved trackers under a group node in `parent`.
void ExportFbxTrackers(FbxExportContext* ctx, int object, FbxNode* parent, int camera);
// 1 when the tracker's world position at some frame of its shot after the
// start differs from the one at the start (a NaN differs), else 0.
int IsTrackerPositionAnimated(QilI* scene, int tracker);

// The camera's projection screen as a child of its node.
void ExportFbxScreen(FbxExportContext* ctx, int camera, FbxNode* cameraNode);

// --- lights, helpers, flexes ---
void ExportFbxLights(FbxExportContext* ctx);
void ExportFbxHelpers(FbxExportContext* ctx);
void ExportFbxFlex(FbxExportContext* ctx, int flex, FbxNode* parent);
void AnimateColorFromChannels(FbxExportContext* ctx, FbxProperty property, int table, int row,
                              int first);
