// Reading a mesh of a million vertices through a script's GetVtx, beside
// Lua 5.4 calling the same member through a userdata method. The counter
// "per_vertex" gives the time per vertex read.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <unistd.h>

#include <string>

#include "mesh/data/meshrow.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "script/sceneitems.h"
#include "script/tamsel.h"
#include "script/tests/scriptbench.h"
#include "script/tmsref.h"
#include "script/values.h"

namespace {

constexpr int kVertices = 1000000;

QilI& MeshScene() {
  static QilI* scene = [] {
    QilI* s = new QilI(1);
    NewScene(nullptr, s);
    s->mondoDepth++;
    const int m = CreateMesh(s);
    for (int i = kVertices - 1; i >= 0; --i) {  // the first write sizes the list
      const Vector v{i * 0.5, i * 0.25, -i * 1.0};
      s->Set(DT_VECTOR, &v, sizeof v, A_MESH, m, MeshF::Vertices, i);
    }
    return s;
  }();
  return *scene;
}

void PerVertex(benchmark::State& state) {
  state.counters["per_vertex"] =
      benchmark::Counter(kVertices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The script's loop alone: the same statements with a vector made in the
// script instead of read from the mesh.
void RunLoop(benchmark::State& state, const char* read) {
  QilI& scene = MeshScene();
  const std::string body = "s = 0 m = Mesh[1] for (i = 1; i <= " + std::to_string(kVertices) +
                           "; i++) v = " + read + " s = s + v.x end";
  RunScriptTextBenchmark(state, &scene, "meshreads.tms", body);
  PerVertex(state);
}

void Script(benchmark::State& state) { RunLoop(state, "m.GetVtx(i)"); }
void ScriptLoop(benchmark::State& state) { RunLoop(state, "Vector(i, 0, 0)"); }

Tamsel* luaInterp = nullptr;

// mesh:GetVtx(i) through the mesh object's member, as x, y, z.
int GetVtx(lua_State* L) {
  TmsRef* mesh = *static_cast<TmsRef**>(luaL_checkudata(L, 1, "QilMesh"));
  TmsHold index(NewDoubleThing(luaInterp, 0, luaL_checknumber(L, 2)));
  Tab<TmsRef*> args;
  args.Append(index.get());
  TmsHold v(mesh->Call("GetVtx", args, 0));
  double p[3] = {0, 0, 0};
  if (v.get()) v->GetComponents(p);
  for (double x : p) lua_pushnumber(L, x);
  return 3;
}

int Collect(lua_State* L) {
  (*static_cast<TmsRef**>(luaL_checkudata(L, 1, "QilMesh")))->Release();
  return 0;
}

void Lua(benchmark::State& state) {
  QilI& scene = MeshScene();
  Tamsel interp(&scene, 0);
  luaInterp = &interp;
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  luaL_newmetatable(L, "QilMesh");
  lua_newtable(L);
  lua_pushcfunction(L, GetVtx);
  lua_setfield(L, -2, "GetVtx");
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, Collect);
  lua_setfield(L, -2, "__gc");
  lua_pop(L, 1);
  *static_cast<TmsRef**>(lua_newuserdatauv(L, sizeof(TmsRef*), 0)) = (new QilMeshThing(&interp, 0, 0))->AddRef();
  luaL_setmetatable(L, "QilMesh");
  lua_setglobal(L, "mesh");
  const std::string program = "local s = 0 local m = mesh for i = 1, " + std::to_string(kVertices) +
                              " do local x, y, z = m:GetVtx(i) s = s + x end";
  for (auto _ : state) {
    if (luaL_dostring(L, program.c_str()) != LUA_OK) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
  }
  lua_close(L);
  luaInterp = nullptr;
  PerVertex(state);
}

BENCHMARK(Script)->Name("MeshVertexReads/Tamsel")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ScriptLoop)->Name("MeshVertexReads/TamselLoopOnly")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Lua)->Name("MeshVertexReads/Lua54")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

