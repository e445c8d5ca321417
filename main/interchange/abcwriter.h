// Alembic export of the solved scene: the entry the scene script object's
// "ExportABC" method calls, the record of one export run, its options and
// the writers of cameras, moving objects (nested as their GeoH hierarchy)
// and meshes.
//
// The file is Y-up: a scene point (x, y, z) is written as (x, z, -y). A
// camera's transform is written as P · A, a moving object's and a mesh's
// as B · X · A (A the axis conversion, B its inverse); option Z keeps the
// scene's axes. An item that changes over the shot gets one sample per
// frame on the shot's uniform time sampling, any other one sample on
// sampling 0. Every object name is unique within the archive. Runs on the
// main thread from start to end and changes nothing in the scene.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "core/base/str.h"
#include "core/transform.h"
#include "interchange/abckit.h"

class QilI;

// The options string's settings (letters in the comments); defaults inline.
struct AbcExportOptions {
  int markers = 0;           // m: a pyramid mesh under each tracker
  double scaling = 1.0;      // s: on every position, translation and clip distance
  double trksiz = 0.0;       // z: tracker pyramid size, 0 a share of the world size
  int doQuad = 0;            // q (counted): four-sided faces where the mesh has them
  int doScreen = 0;          // S (counted): a projection screen per camera
  int usePreprocessor = 1;   // g
  int uvScreenMode = 1;      // G
  int vgrid = 10;            // v: screen rows, kept within [1, 1000]
  double scnovr = 0.0;       // c
  int lmode = 0;             // L
  int setPlanes = 0;         // C: clipping distances from the scene settings
  int which = 1;             // w: 0 active shot, 1 same rate, 2 same rate and range, 3 all
  int workArea = 2;          // W: 1 entire shot, 2 image-file numbers, else selected part
  int userStart = 0;         // o
  int fixAD = 1;             // D: anamorphic compensation
  int normals = 1;           // n
  bool singleMeshGiven = false;  // M was given
  bool singleMeshValid = false;  // and fits in 64 bits
  int64_t singleMeshId = 0;      // M: a mesh's unique id
  bool wantZup = false;          // Z: keep the scene's axes
};

// Reads an options string left to right: "$" starts a value that runs to
// the next ";" and becomes current; each letter applies the current value
// to its setting. False, with the reason in *error, for a character that is
// no letter of the table or a value that no ";" closes.
bool ParseAbcOptions(const char* options, AbcExportOptions* out, std::string* error);

// One export run.
struct AbcExportContext {
  explicit AbcExportContext(QilI* scene);

  QilI* scene;
  int camera = -1;  // the active object's camera
  std::string fileName;
  AbcOArchive archive;
  AbcOProperty* archiveBounds = nullptr;
  uint32_t timeSampling = 0;
  Transform axisConv{{1, 0, 0, 0, 0, -1, 0, 1, 0, 0, 0, 0}};
  Transform axisConvInv{{1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0}};
  int shot = 0;
  int start = 0, stop = 0;
  double rate = 24.0;
  double aspect = 1.0;
  double worldSize = 100.0;
  int screenColumns = 0;
  std::vector<std::string> usedNames;  // sorted in byte order
  int nameCounter = 0;
  AbcExportOptions options;
  int singleMesh = -1;  // row
};

// 1 written, 0 failed (an earlier file of that name is then kept).
int ExportAlembic(QilI* scene, const char* fileName, const char* options);
// The scene script object's method "ExportABC" (fileName, options): 0
// without a file name; omitted options count as empty ones.
double ExportAlembicMethod(QilI* scene, const char* fileName, const char* options);
// The clock of "_ai_DateWritten" (null: time()), for tests.
void SetAbcExportClock(time_t (*clock)());

// --- timing ---
// The number the shot's frame f is written at is f + this offset.
int AbcFrameOffset(AbcExportContext* ctx, int shot);
// max(1, rint(aspect × rows)).
int AbcScreenColumns(double aspect, int rows);

// --- names, motion, transform samples ---
// Replaces name by the first of name, name_%04d (with the export's running
// counter), ... that the archive does not hold yet, and records it.
void MakeUniqueAbcName(AbcExportContext* ctx, std::string* name);
// 0 when the pose (relative to the GeoH parent, when there is one) stays
// the same over the object's shot; bit 0 position, bit 1 transform.
int GetAbcObjectMotion(AbcExportContext* ctx, int object);
void WriteAbcXformSamples(AbcExportContext* ctx, int object, int animated, AbcOXform* xform);
// The sample matrix of a transform: its rows, each followed by 0, then the
// translation times the export scale and 1.
void AbcMatrixOf(const AbcExportContext* ctx, const Transform& m, double out[16]);

// --- cameras, moving objects, meshes ---
void WriteAbcCamera(AbcExportContext* ctx, int camera, AbcOObject* parent);
void WriteAbcMovingObject(AbcExportContext* ctx, int object, AbcOObject* parent);
void WriteAbcMesh(AbcExportContext* ctx, int mesh, AbcOObject* parent, int camera);
void WriteAbcMeshShape(AbcExportContext* ctx, int mesh, AbcOObject* meshXform, int camera);
// The object's exported, solved trackers under a group transform in
// `parent`; `camera` is the export's camera (anamorphic adjustment).
void WriteAbcTrackers(AbcExportContext* ctx, int object, AbcOObject* parent, int camera);
// The camera's projection screen: a scaled transform under the camera's
// transform and its grid mesh.
void WriteAbcCameraScreen(AbcExportContext* ctx, int camera, AbcOObject* cameraXform);
// Appends the screen grid's positions at the frame (and, when the lists are
// given, its normals and texture coordinates) through the shot's image
// preprocessor: U columns, V rows at distance d.
void BuildScreenGridFromPrep(AbcExportContext* ctx, int camera, int frame, bool uvScreen, int U, int V, double d,
                             std::vector<float>* positions, std::vector<float>* normals, std::vector<float>* uvs);
// The written (u, v) of a stored pair for texture orientation 0 to 7.
void AbcFlipTexCoord(int txFlip, double a, double b, float* u, float* v);
// The row of the table whose unique-id field holds id, or -1.
int AbcRowOfId(QilI* scene, int table, int field, int64_t id);
