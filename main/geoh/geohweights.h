// GeoH vertex weights: which vertices of its bound mesh each GeoH object
// moves and how strongly (object fields 100-102), the weight-map file they
// came from, the weighted centre of an object's vertices, normalising the
// weights of a rig, and deforming a mesh's vertices by its posed rig in the
// three modes of the root's field 114.
//
// Writes run in the caller's hold and are not refused for locked objects:
// the lock freezes the joint, not its weights.
#pragma once

#include <cstdint>
#include <ctime>
#include <vector>

#include "scene/objaxs.h"

class QilI;
class JeoNode;
class Str;

// Rewrites fields 101 (the v < mesh vertex count with mask[v] != 0), 100
// (their weights[v], or empty without weights) and 102 (faces whose three
// vertices are all masked), and binds o to the mesh when it does not match
// yet. Without a mask the present field 101 is the mask and only 102 and
// the binding are rewritten.
void SetGeoHVertexWeights(QilI* scene, ObjRef o, int mesh, const uint8_t* mask,
                          const float* weights);
// Index of the vertex in field 101, -1 when absent (*insertAt then the
// index of the first larger one).
int FindGeoHVertex(QilI* scene, ObjRef o, int vertex, int* insertAt);
void ClearGeoHVertexWeights(QilI* scene, ObjRef o);
void ClearGeoHFaces(QilI* scene, ObjRef o);
// Field 94 = path, 95 = the file's modification time (now when it cannot be
// examined) as local time then GMT: "2026-01-02T03:04:05 (2026-01-02T03:04:05GMT)".
void SetGeoHWeightMapFile(QilI* scene, ObjRef o, const char* path);
void FormatGeoHStamp(time_t t, Str* out);
// The weighted centre of o's vertices at the frame in the drawing cache's
// coordinates (the mesh's, times its scale, deformed); every cache vertex
// when o lists none or holds the mesh itself; (0, 0, 0) without a mesh or
// weight.
void GetGeoHCentroid(QilI* scene, double out[3], ObjRef o, int frame);
// Makes every vertex's weights over the rig of the mesh's parent object sum
// to 1 (the root takes the rest); with rebuild the weights are first
// partitioned between each joint and its children, and the rig is set to
// mode 2. The number of vertices changed; -1 without a parent object or
// with a rig of one object.
int NormalizeGeoHWeights(QilI* scene, int mesh, int rebuild);

// The bones of the rig that deforms the mesh (the mesh's parent object,
// then its GeoH descendants depth first) and the vertex's weight on each,
// summing to 1: a descendant bound to the mesh takes its listed weight (1
// when it lists the vertex without weights, 0 when it does not list it),
// the root takes the rest, and a vertex the descendants over-weight is
// scaled back to 1. The list of bones is the same for every vertex. The
// number of bones; 0 when the mesh has no parent object.
int GetVertexBoneWeights(QilI* scene, int mesh, int vertex, std::vector<int>* bones,
                         std::vector<float>* weights);

// The deformations of a rig posed in a node tree (ComputeTransforms or
// LoadPathPose done): xyz holds the count rest positions (three per vertex)
// and receives the deformed ones. Nodes whose binding does not match their
// mesh contribute nothing; vertex numbers past the array are skipped.
// Mode 1: a normalised blend in which children take precedence.
void DeformBlendNormalized(JeoNode* root, double* xyz, int count);
void DeformBlendNormalized(JeoNode* root, float* xyz, int count);
// Mode 2: rest + Σ w·(rest·G − rest) over the joints listing a vertex.
void DeformAdditive(JeoNode* root, double* xyz, int count);
void DeformAdditive(JeoNode* root, float* xyz, int count);
// Mode 0: each joint's motion about its frame applied in place, depth first;
// flag 2 skips the node's own list.
constexpr int kDeformSkipSelf = 2;
void DeformNested(JeoNode* node, int flags, double* xyz, int count);
void DeformNested(JeoNode* node, int flags, float* xyz, int count);
