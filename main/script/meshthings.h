// A mesh's parts as scripts see them: live lists of its vertices, vertex
// colours, normals, texture coordinates and faces (read and written in the
// scene at every access), one face, and snapshots made by the mesh's member
// functions: its quads, its edges and an edge accumulator that scripts fill.
// Element indexes are 1-based; vertex numbers read from faces are stored
// value + 1.
#pragma once

#include <cstdio>
#include <vector>

#include "mesh/meshedges.h"
#include "scene/types/datatypes.h"
#include "script/sceneframe.h"

// The live element lists; owner is the mesh row.
class QilMeshElementListThing : public QilOwnerListThing {
public:
  using QilOwnerListThing::QilOwnerListThing;
  // Element lists never compare equal.
  double Compare(TmsRef* other) override { return 1; }
  // The boilerplate's answers for calls and new, by the class's own rules.
  TmsRef* OperatorNew() override { return TmsRef::OperatorNew(); }
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override { return TmsRef::Call(name, args, line); }

protected:
  // The vertex count, 0 for a row that is no mesh.
  int Vertices();
  bool Valid();
};

#define QIL_MESH_LIST(Cls, Type)                                             \
  class Cls : public QilMeshElementListThing {                               \
  public:                                                                    \
    using QilMeshElementListThing::QilMeshElementListThing;                  \
    TmsRef* Clone() override { return new Cls(interp, line, owner); }        \
    const char* TypeName() override { return Type; }                         \
    int ObjectCount() override;                                              \
    TmsRef* ObjectAt(int index, int line) override;                          \
    int SetObjectAt(int index, TmsRef* value, TmsRef* target) override;
QIL_MESH_LIST(QilMeshVtxListThing, "QilMeshVtxList")
  TmsRef* OperatorNew() override;
  // Selection by index and "Update" of the bounding box.
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;
};
QIL_MESH_LIST(QilMeshVtxColorListThing, "QilMeshVtxColorList")
  TmsRef* OperatorNew() override;
  // "Clear".
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;
};
QIL_MESH_LIST(QilMeshNormListThing, "QilMeshNormList")
};
QIL_MESH_LIST(QilMeshTexCoListThing, "QilMeshTexCoList")
  // "Update" of the texture-coordinate bounds.
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;
};
QIL_MESH_LIST(QilMeshFaceListThing, "QilMeshFaceList")
  TmsRef* OperatorNew() override;
  // Selection by index.
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;
};
#undef QIL_MESH_LIST

// One face: row the mesh, second the face from 0.
class QilMeshFaceThing : public QilItemThing {
public:
  using QilItemThing::QilItemThing;
  TmsRef* Clone() override { return CloneAs<QilMeshFaceThing>(); }
  const char* TypeName() override { return "QilMeshFace"; }
  void Describe(char* buf) override { std::snprintf(buf, 256, "QilMeshFace %d %d", row, second); }
  // "vA", "vB", "vC" and the six "show" names; "No such attribute" else.
  TmsRef* GetAttr(const char* name, int line) override;
  int SetAttr(const char* name, TmsRef* value, TmsRef* target) override;

protected:
  int KeyCount() const override { return 2; }
};

// A copy of one quad record: its code and three vertex numbers.
class QilMeshQuadThing : public QilItemThing {
public:
  QilMeshQuadThing(Tamsel* interp, int line, int code, int v0, int v1, int v2)
      : QilItemThing(interp, line, v0, v1, v2), code(code) {}
  TmsRef* Clone() override { return new QilMeshQuadThing(interp, line, code, row, second, third); }
  const char* TypeName() override { return "QilMeshQuad"; }
  void Describe(char* buf) override { std::snprintf(buf, 256, "QilMeshQuad %d %d %d %d", row, second, third, code); }
  // Equal or not: quads have no order.
  double Compare(TmsRef* other) override;
  // "vA" .. "vD" and the "show" names; "No such attribute" else.
  TmsRef* GetAttr(const char* name, int line) override;
  int code;
};

// The faces with their quads, copied when made.
class QilMeshQuadListThing : public QilItemListThing {
public:
  using QilItemListThing::QilItemListThing;
  TmsRef* Clone() override;
  const char* TypeName() override { return "QilMeshQuadList"; }
  int ObjectCount() override { return static_cast<int>(records.size()); }
  TmsRef* ObjectAt(int index, int line) override;
  std::vector<Face> records;
};

// Objects that hold data of their own order by address: equal only to
// themselves.
class QilAddressThing : public TmsRef {
public:
  using TmsRef::TmsRef;
  TmsRef* Evaluate() override { return this; }
  int Kind() override { return kTmsObject; }
  double Compare(TmsRef* other) override { return other == this ? 0 : other < this ? 1 : -1; }
};

// The edge structure of a mesh when it was made: per vertex its first edge
// record, and the records.
class QilMEdgeThing : public QilAddressThing {
public:
  // Empty: every vertex without edges, records zeroed.
  QilMEdgeThing(Tamsel* interp, int line, int vertices, int edges)
      : QilAddressThing(interp, line), firstEdge(vertices > 0 ? vertices : 0, -1),
        records(edges > 0 ? edges : 0, MeshEdgeRecord{0, 0, 0, -1}) {}
  TmsRef* Clone() override;
  const char* TypeName() override { return "QilMEdge"; }
  void Describe(char* buf) override {
    std::snprintf(buf, 256, "QilMEdge %d,%d", static_cast<int>(firstEdge.size()), static_cast<int>(records.size()));
  }
  // The counts and the records by 1-based number; 0 out of range.
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;
  std::vector<int32_t> firstEdge;
  std::vector<MeshEdgeRecord> records;
};

class QilMEdAccumThing : public QilAddressThing {
public:
  QilMEdAccumThing(Tamsel* interp, int line) : QilAddressThing(interp, line) {}
  TmsRef* Clone() override;
  const char* TypeName() override { return "QilMEdAccum"; }
  void Describe(char* buf) override { std::snprintf(buf, 256, "QilMEdAccum %d,%d", accum.VertexCount(), accum.EdgeCount()); }
  // Reset, counts, AddEdge, FindEdge, GetEdge and the per-vertex entries.
  TmsRef* Call(const char* name, Tab<TmsRef*>& args, int line) override;
  MEdAccum accum;
};
