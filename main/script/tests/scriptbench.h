// The script side of the benchmarks: a script file parsed and run once per
// iteration by a full interpreter on a scene (or none).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "platform/dlghook.h"
#include "script/tamsel.h"
#include "script/tmsref.h"
#include "testing/scratch.h"

// Runs the script at `path` in each iteration; a script that does not
// parse or reports an error ends the benchmark with that said.
inline void RunScriptBenchmark(benchmark::State& state, QilI* scene, const std::string& path) {
  // No message box may wait for an answer.
  const DialogAnswerHook old = SetDialogAnswerHook([](int, const char*, const char*) { return 1; });
  for (auto _ : state) {
    Tamsel interp(scene, 0);
    if (!interp.OpenScript(path.c_str(), 0) || !interp.Parse()) {
      state.SkipWithError("the script did not parse");
      break;
    }
    TmsHold(interp.program->Evaluate());
    if (interp.errorCount) {
      state.SkipWithError("the script failed");
      break;
    }
  }
  SetDialogAnswerHook(old);
  std::remove(path.c_str());
}

// The script `body` written to the scratch file `name` and run as above; a
// file that cannot be written ends the benchmark with that said.
inline void RunScriptTextBenchmark(benchmark::State& state, QilI* scene, const char* name, const std::string& body) {
  const std::string path = ScratchPath(name);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    state.SkipWithError("no script file");
    return;
  }
  std::fprintf(f, "// benchmark\n%s", body.c_str());
  std::fclose(f);
  RunScriptBenchmark(state, scene, path);
}
