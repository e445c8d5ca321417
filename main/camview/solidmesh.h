// Solid meshes over the shot: flat-shaded, depth-tested triangles with
// optional edges and vertices, drawn through the camera view's OpenGL
// context (DrawSolidMeshGL) or into a software fragment renderer through a
// view mapping (DrawSolidMeshSoft). Both share the preparation: the camera
// and its lens at the frame, the vertex projection of meshvtx.h with output
// mode 2, and ParallelCSFaceCheck's culling and shading.
//
// Colours are 0x00BBGGRR; the packed face colours of the software path
// carry the caller's top byte in bits 24-31.
#pragma once

#include "camview/camgl.h"

#include <cstdint>
#include <vector>

#include "camview/meshsource.h"
#include "core/parallel.h"
#include "scene/types/datatypes.h"

class QilI;
class CamView;
class Map3D;
class FragRenderer;

// Culls and shades faces. A face is considered only when its three vertices
// are visible. With a front-face bit array, faces turned away (d > 0) are
// skipped and front faces get their bit; without one both sides are lit.
// Shading runs when a colour output is given; without lights the light sits
// at the camera (intensity -n.c / |c|). Ranges must cover whole bytes of the
// bit array (RunMeshFaceTask's quanta do).
class ParallelCSFaceCheck : public ParallelTask {
 public:
  void Run(int first, int count, int threadIndex) override;

  float base[4] = {0, 0, 0, 0};  // (r, g, b) / 255
  const Face* faces = nullptr;
  const uint8_t* visBits = nullptr;
  int lightCount = 0;
  const float* lights = nullptr;       // 4 floats each, camera space
  const uint8_t* lightKinds = nullptr;  // 1 directional (unit vector), else positional
  int invert = 0;
  uint32_t top = 0;  // ORed into every packed colour
  uint8_t* frontBits = nullptr;
  const float* camSpace = nullptr;  // 4 floats per vertex
  float* faceColors = nullptr;      // 4 floats per face
  uint32_t* packedColors = nullptr;
};

// Adds faces and their flagged edges to a fragment renderer. Edges win the
// depth test against their own face (depth factor 0.999 while added).
class ParallelCSFragl : public ParallelTask {
 public:
  void Run(int first, int count, int threadIndex) override;

  FragRenderer* renderer = nullptr;
  const Face* faces = nullptr;
  const uint8_t* frontBits = nullptr;
  const uint32_t* packedColors = nullptr;
  const float* projected = nullptr;  // mode 2 triples
  const uint8_t* visBits = nullptr;
  int flags = 1;                     // bit 0 fill, bit 1 edges
  uint32_t edgeColor = 0;
  float seamWidth = 0;               // 0: no 360-VR seam test
};

class ParallelCSVtxFragl : public ParallelTask {
 public:
  void Run(int first, int count, int threadIndex) override;

  FragRenderer* renderer = nullptr;
  const uint8_t* vertexColors = nullptr;  // 4 bytes each (r, g, b, -), or null
  const float* projected = nullptr;
  const uint8_t* visBits = nullptr;
  uint32_t constantColor = 0;
  int pointSize = 1;
};

// The working state of one mesh draw or hit test; frees its buffers.
struct SolidMeshWork {
  SolidMeshWork() = default;
  SolidMeshWork(const SolidMeshWork&) = delete;
  SolidMeshWork& operator=(const SolidMeshWork&) = delete;
  ~SolidMeshWork();

  SolidMeshSource mesh;
  int vr = 0;
  int cameraRow = -1;
  int vertexMode = 2;  // MeshVertexOutput of `projected`: depth triples
  uint32_t baseColor = 0;  // selection colour or display colour
  float* projected = nullptr;
  uint8_t* visBits = nullptr;
  float* camSpace = nullptr;
  uint8_t* frontBits = nullptr;  // null for a double-sided mesh
  float* faceColors = nullptr;
  uint32_t* packedColors = nullptr;
  std::vector<float> lights;
  std::vector<uint8_t> lightKinds;
};

enum SolidMeshColours { kSolidNoColour = 0, kSolidFloatColour = 1, kSolidPackedColour = 2 };

// Loads the mesh, sets `map` up for its world transform at the frame,
// projects the vertices and runs the face check (with the scene's shown
// lights when `withLights`). False when the mesh does not exist.
bool PrepareSolidMesh(QilI* scene, int mesh, int frame, Map3D* map, int colours,
                      uint32_t topByte, bool withLights, SolidMeshWork* work);
// The same after the mesh has been loaded into work->mesh.
bool ProjectSolidMesh(QilI* scene, int frame, Map3D* map, int colours, uint32_t topByte,
                      bool withLights, SolidMeshWork* work);
// Its first half: sets `map` up, allocates the arrays (front bits zeroed
// when the mesh hides back faces) and projects the vertices in
// work->vertexMode, without the face check.
// A shown light's vector (a direction for kind 1, else a position) in world
// coordinates: a light fixed in time takes its stored vector, the others
// their position solved at the frame (time mode 0) or over the whole shot
// (1), else the stored vector. False for a hidden light or one without a
// stored vector.
bool ShownLightVector(QilI* scene, int light, int frame, Vector* v, int* kind);
// The mesh's line colour: "Selected Mesh" while it is selected, else its
// display colour (0x00BBGGRR).
uint32_t SolidMeshLineColour(const SolidMeshSource& mesh);

bool ProjectSolidMeshVertices(QilI* scene, int frame, Map3D* map, int colours, bool withLights,
                              SolidMeshWork* work);

// The flagged edges (bit 0: v0-v1, bit 1: v1-v2, bit 2: v2-v0) of one face
// appended as vertex index pairs.
void AppendFaceEdges(const Face& face, std::vector<uint32_t>* indices);
// Whether a face is drawn: its front bit when there is a bit array, else
// all three vertices visible.
bool SolidFaceDrawn(const Face& face, int index, const uint8_t* frontBits, const uint8_t* visBits);

// Line width and pixel scale of the camera view's OpenGL drawing.
struct SolidMeshGLStyle {
  float lineWidth = 0;   // 0: thin
  float pixelScale = 1;  // backing pixels per client unit
};

// The view's context is current with its pixel projection (client units,
// y down, depth range -1 to 1).
void DrawSolidMeshGL(CamView* view, int mesh, int frame, const SolidMeshGLStyle& style = {});
// A translucent mesh and its distance from the camera.
// A mesh and its distance from the camera; CompareMeshDistance (the OpenGL
// view's) sorts translucent meshes farthest first.
using MeshDistance = CamMeshDistance;
// The mesh's "opacity" (1 when it has none).
double SolidMeshOpacity(QilI* scene, int mesh);
// The order the solid-mesh pass draws the shown meshes in: opaque ones in
// table order, then translucent ones farthest from the camera first.
void SolidMeshDrawOrder(QilI* scene, int cameraRow, int frame, std::vector<int>* out);
// The solid-mesh pass of the camera view's OpenGL painting, in that order.
void DrawSolidMeshesGL(CamView* view, int frame, const SolidMeshGLStyle& style = {});

// topByte: the fourth byte of every face and vertex colour.
void DrawSolidMeshSoft(QilI* scene, int mesh, int frame, Map3D* map, FragRenderer* renderer,
                       uint32_t topByte);
