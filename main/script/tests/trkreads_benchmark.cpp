// Reading a solved scene's tracker and camera names through a script, beside
// Lua 5.4 reading them through userdata whose __index calls the same
// readers: 400 trackers over 1,000 frames, each read once per tracker and
// frame. The counter "reads" gives the names read per iteration.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <unistd.h>

#include <string>

#include "scene/master.h"
#include "scene/qili.h"
#include "script/sceneitems.h"
#include "script/tamsel.h"
#include "script/tests/scriptbench.h"
#include "script/tests/solvedscene.h"
#include "script/tmsref.h"
#include "script/values.h"

namespace {

constexpr int kFrames = 1000, kTrackers = 400;
const char* const kTrackerNames[] = {"wx", "wy",  "wz",      "valid", "u",     "v",
                                     "pu", "pv", "inFront", "seedu", "seedv", "frameError"};
const char* const kCameraNames[] = {"x", "y", "z", "rx", "ry", "rz", "fov", "fl"};
constexpr double kReads = double(kFrames) * (kTrackers * 12 + 8);

// One scene for every benchmark: building it takes a while.
QilI& SolvedScene() {
  static QilI* scene = [] {
    QilI* s = new QilI(1);
    NewScene(nullptr, s);
    s->mondoDepth++;
    solvedscene::Truth truth;
    solvedscene::MakeSolvedScene(*s, kFrames, kTrackers, &truth);
    return s;
  }();
  return *scene;
}

// The names read per iteration, and the time per read.
void CountReads(benchmark::State& state) {
  state.counters["reads"] = kReads;
  state.counters["per_read"] =
      benchmark::Counter(kReads, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::string Sum(const char* item, const char* const* names, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::string(" + ") + item + "." + names[i];
  return s;
}

void Script(benchmark::State& state) {
  QilI& scene = SolvedScene();
  const std::string body = "s = 0 cam = Obj[1] for (frame = 0; frame < " + std::to_string(kFrames) +
                           "; frame++) s = s" + Sum("cam", kCameraNames, 8) + " for (i = 1; i <= " +
                           std::to_string(kTrackers) + "; i++) t = Trk[i] s = s" +
                           Sum("t", kTrackerNames, 12) + " end end";
  RunScriptTextBenchmark(state, &scene, "trkreads.tms", body);
  CountReads(state);
}

// Lua's side: a userdata holds the script object of a tracker or camera,
// and __index reads the name through it at the frame setframe gave.
Tamsel* luaInterp = nullptr;

int SetFrame(lua_State* L) {
  luaInterp->frameVar->Assign(NewDoubleThing(luaInterp, 0, luaL_checknumber(L, 1)));
  return 0;
}

int Index(lua_State* L) {
  TmsRef* item = *static_cast<TmsRef**>(luaL_checkudata(L, 1, "QilItem"));
  TmsHold value(item->GetAttr(luaL_checkstring(L, 2), 0));
  if (!value.get()) lua_pushnil(L);
  else lua_pushnumber(L, value->ToDouble());
  return 1;
}

int Collect(lua_State* L) {
  TmsRef* item = *static_cast<TmsRef**>(luaL_checkudata(L, 1, "QilItem"));
  item->Release();
  return 0;
}

void PushItem(lua_State* L, TmsRef* item) {
  *static_cast<TmsRef**>(lua_newuserdatauv(L, sizeof(TmsRef*), 0)) = item->AddRef();
  luaL_setmetatable(L, "QilItem");
}

void Lua(benchmark::State& state) {
  QilI& scene = SolvedScene();
  Tamsel interp(&scene, 0);
  luaInterp = &interp;
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  luaL_newmetatable(L, "QilItem");
  lua_pushcfunction(L, Index);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, Collect);
  lua_setfield(L, -2, "__gc");
  lua_pop(L, 1);
  lua_register(L, "setframe", SetFrame);
  lua_createtable(L, kTrackers, 0);
  for (int i = 0; i < kTrackers; ++i) {
    PushItem(L, new QilTrkThing(&interp, 0, i));
    lua_rawseti(L, -2, i + 1);
  }
  lua_setglobal(L, "trk");
  PushItem(L, new QilObjThing(&interp, 0, 0));
  lua_setglobal(L, "cam");
  const std::string program = "local s = 0 for f = 0, " + std::to_string(kFrames - 1) +
                              " do setframe(f) s = s" + Sum("cam", kCameraNames, 8) + " for i = 1, " +
                              std::to_string(kTrackers) + " do local t = trk[i] s = s" +
                              Sum("t", kTrackerNames, 12) + " end end";
  for (auto _ : state) {
    if (luaL_dostring(L, program.c_str()) != LUA_OK) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
  }
  lua_close(L);
  luaInterp = nullptr;
  CountReads(state);
}

BENCHMARK(Script)->Name("TrackerReads/Tamsel")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Lua)->Name("TrackerReads/Lua54")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
