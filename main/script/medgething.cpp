// The edge snapshot and the edge accumulator of scripts: numbers are
// 1-based; the snapshot answers 0 for a number out of range, the
// accumulator reports an error.
#include <cstring>

#include "script/listthing.h"
#include "script/meshcalls_pvt.h"
#include "script/meshthings.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

// The call's arguments rounded; false unless there are exactly n, each
// with a value.
bool Ints(Tab<TmsRef*>& args, int n, int* out) {
  // The count is checked before anything is evaluated, so a caller may try 2 and then 1 without
  // evaluating an argument twice. On failure `out` may be partly filled.
  if (args.Count() != n) return false;
  for (int i = 0; i < n; ++i) {
    TmsRef* v = args[i] ? args[i]->Evaluate() : nullptr;
    if (!v) return false;
    out[i] = TmsToInt(v->ToDouble());
  }
  return true;
}

}  // namespace

TmsRef* QilMEdgeThing::Clone() {
  auto* copy = new QilMEdgeThing(interp, line, 0, 0);
  // Both tables are overwritten with this snapshot's, so the copy gives the same answers whatever
  // the constructor put there.
  copy->firstEdge = firstEdge;
  copy->records = records;
  return copy;
}

TmsRef* QilMEdgeThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  auto is = [name](const char* want) { return std::strcmp(name, want) == 0; };
  const int vertices = static_cast<int>(firstEdge.size()), edges = static_cast<int>(records.size());
  int x = 0;
  if (args.Count() == 0 && is("VertexCount")) return NewDoubleThing(interp, at, vertices);
  if (args.Count() == 0 && is("EdgeCount")) return NewDoubleThing(interp, at, edges);
  if (!Ints(args, 1, &x)) return TmsRef::Call(name, args, at);
  // Vertices and edges are stored from 0 and reported from 1. Adding 1 also turns a stored -1 into
  // 0, the same answer as for a number out of range.
  if (is("VertexToFirstEdge")) return NewDoubleThing(interp, at, x >= 1 && x <= vertices ? firstEdge[x - 1] + 1 : 0);
  // One range check serves all four edge queries below; null stands for "no such edge" and becomes
  // 0.
  const MeshEdgeRecord* r = x >= 1 && x <= edges ? &records[x - 1] : nullptr;
  if (is("EdgeSrcVertex")) return NewDoubleThing(interp, at, r ? r->src + 1 : 0);
  if (is("EdgeDstVertex")) return NewDoubleThing(interp, at, r ? r->dst + 1 : 0);
  if (is("EdgeFace1")) return NewDoubleThing(interp, at, r ? r->face1 + 1 : 0);
  if (is("EdgeFace2")) return NewDoubleThing(interp, at, r ? r->face2 + 1 : 0);
  return TmsRef::Call(name, args, at);
}

TmsRef* QilMEdAccumThing::Clone() {
  auto* copy = new QilMEdAccumThing(interp, line);
  copy->accum = accum;
  return copy;
}

TmsRef* QilMEdAccumThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  auto is = [name](const char* want) { return std::strcmp(name, want) == 0; };
  const int n = accum.VertexCount();
  auto inVertices = [n](int v) { return v >= 1 && v <= n; };
  int x[2] = {0, 0};
  if (args.Count() == 0 && is("VertexCount")) return NewDoubleThing(interp, at, n);
  if (args.Count() == 0 && is("EdgeCount")) return NewDoubleThing(interp, at, accum.EdgeCount());
  // Names are grouped by argument count, so a known name with the wrong number of arguments
  // matches nothing here and ends in the base call.
  if (Ints(args, 2, x)) {
    if (is("Reset")) {
      // These two are counts, not element numbers, so they are passed without subtracting 1; Reset
      // itself judges their range.
      if (!accum.Reset(x[0], x[1])) Tamsel::ExecError(interp, "Reset counts out of range", at);
      return nullptr;
    }
    if (is("AddEdge")) {
      // Both ends are checked in script numbering before the shift to 0-based; a negative result
      // from AddEdge then means the edge could not be added.
      if (!inVertices(x[0]) || !inVertices(x[1])) Tamsel::ExecError(interp, "AddEdge vertex numbers out of range", at);
      else if (accum.AddEdge(x[0] - 1, x[1] - 1) < 0) Tamsel::ExecError(interp, "AddEdge: too many edges", at);
      return nullptr;
    }
    if (is("FindEdge")) {
      if (inVertices(x[0]) && inVertices(x[1])) return NewDoubleThing(interp, at, accum.FindEdge(x[0] - 1, x[1] - 1) + 1);
      Tamsel::ExecError(interp, "FindEdge vertex numbers out of range", at);
      return nullptr;
    }
    const bool second = is("SecondVertex"), index = is("EdgeIndex");
    if (second || index) {
      // The vertex is tested first because the upper limit for x[1] is the length of that vertex's
      // own list, which cannot be looked up for a bad vertex.
      if (!inVertices(x[0]) || x[1] < 1 || x[1] > static_cast<int>(accum.vertices[x[0] - 1].size())) {
        Tamsel::ExecError(interp, second ? "SecondVertex number out of range" : "EdgeIndex number out of range", at);
        return nullptr;
      }
      const MEdAccum::Entry& e = accum.vertices[x[0] - 1][x[1] - 1];
      // Both names read the same entry, one giving the vertex at the other end and one the edge:
      // an entry with other 4 and edge 0 answers 5 or 1.
      return NewDoubleThing(interp, at, (second ? e.other : e.edge) + 1);
    }
  }
  if (Ints(args, 1, x)) {
    if (is("GetEdge")) {
      if (x[0] < 1 || x[0] > accum.EdgeCount()) {
        Tamsel::ExecError(interp, "GetEdge edge number out of range", at);
        return nullptr;
      }
      // The two ends come back as a list without keys, in stored order: an edge held as (0, 3)
      // gives 1, 4.
      ListThing* list = NewListThing(interp, at);
      list->AddKeyed(nullptr, NewDoubleThing(interp, at, accum.edges[x[0] - 1].first + 1));
      list->AddKeyed(nullptr, NewDoubleThing(interp, at, accum.edges[x[0] - 1].second + 1));
      return list;
    }
    if (is("NEdgesOnVertex")) {
      // This count is also the largest second argument that "SecondVertex" and "EdgeIndex" accept
      // for the vertex.
      if (inVertices(x[0])) return NewDoubleThing(interp, at, static_cast<int>(accum.vertices[x[0] - 1].size()));
      Tamsel::ExecError(interp, "NEdgesOnVertex vertex number out of range", at);
      return nullptr;
    }
  }
  return TmsRef::Call(name, args, at);
}
