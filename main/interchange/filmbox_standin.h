// Stand-ins for the FBX writers not built yet: meshes, trackers and the
// projection screen write nothing; the rig pass only nests the nodes of
// GeoH children under their parents' nodes (no skeleton attributes, skins
// or pivots).
#pragma once

#include "core/transform.h"

class QilI;
class FbxNode;
struct FbxExportContext;

void ExportFbxTrackers(FbxExportContext* ctx, int object, FbxNode* parent);
void ExportFbxMesh(FbxExportContext* ctx, int mesh, FbxNode* parent);
void ExportFbxScreen(FbxExportContext* ctx, int camera, FbxNode* cameraNode);
void ExportFbxRigAttribute(FbxExportContext* ctx, int object, FbxNode* node);
void NestFbxGeoHNodes(FbxExportContext* ctx);
void ExportFbxSkinsAndPivots(FbxExportContext* ctx);
