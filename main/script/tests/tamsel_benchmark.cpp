// Scripts run in process (parsed and run once per iteration) beside the same
// programs in Lua 5.4 and Python 3, each run as a child process whose time
// less that of an empty program is reported. Output goes to /dev/null.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "script/tamsel.h"
#include "script/tests/scriptbench.h"
#include "script/tmsref.h"

namespace {

// One task written in three languages. The texts have to do the same work with the same counts, or
// the times could not be compared.
struct Workload {
  const char* name;
  const char* script;  // the body after the skipped first line
  const char* lua;
  const char* python;
};

// The loop bounds are matched by hand: the script's i < 10000000, Lua's inclusive 9999999 and
// Python's range(10000000) all make ten million rounds. A changed count must be changed in all
// three texts.
const Workload kWorkloads[] = {
    {"sum",
     "s = 0 for (i = 0; i < 10000000; i++) s = s + i end",
     "local s = 0 for i = 0, 9999999 do s = s + i end",
     "s = 0\nfor i in range(10000000):\n    s = s + i\n"},
    {"call",
     "function f(a, b) return a + b end s = 0 for (i = 0; i < 3000000; i++) s = f(s, i) end",
     "local function f(a, b) return a + b end local s = 0 for i = 0, 2999999 do s = f(s, i) end",
     "def f(a, b):\n    return a + b\ns = 0\nfor i in range(3000000):\n    s = f(s, i)\n"},
    {"fib",
     "function fib(n) if (n < 2) return n end return fib(n - 1) + fib(n - 2) end x = fib(30)",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end local x = fib(30)",
     "def fib(n):\n    if n < 2:\n        return n\n    return fib(n - 1) + fib(n - 2)\nx = fib(30)\n"},
    {"printf",
     "openout(\"/dev/null\") for (i = 0; i < 1000000; i++) printf(\"%.6f %.6f %.6f\\n\", i, i / 3, i / 7) end "
     "closeout()",
     "local f = io.open('/dev/null', 'w') for i = 0, 999999 do f:write(string.format('%.6f %.6f %.6f\\n', i, "
     "i / 3, i / 7)) end f:close()",
     "f = open('/dev/null', 'w')\nfor i in range(1000000):\n    f.write('%.6f %.6f %.6f\\n' % (i, i / 3, i / 7))\n"
     "f.close()\n"},
    // Reported only.
    {"concat",
     "s = \"\" for (i = 0; i < 200000; i++) s = (s \"x\") end",
     "local s = '' for i = 0, 199999 do s = s .. 'x' end",
     "s = ''\nfor i in range(200000):\n    s = s + 'x'\n"},
    {"listfill",
     "l = [] for (i = 1; i <= 10000; i++) l[i] = i end",
     "local l = {} for i = 1, 10000 do l[i] = i end",
     "l = []\nfor i in range(10000):\n    l.append(i)\n"},
};

// The process id in the name keeps two benchmark processes running at once from overwriting each
// other's programs. Opening with "wb" truncates, so a name can be reused by the next benchmark.
std::string TempFile(const std::string& name, const std::string& text) {
  const std::string path = "/tmp/qmbench_" + std::to_string(getpid()) + "_" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  return path;
}

// Seconds one run of the program takes, the best of three.
double ChildSeconds(const char* program, const std::string& path) {
  // The start value is larger than any real run, so the first successful run replaces it.
  double best = 1e30;
  for (int run = 0; run < 3; ++run) {
    // The clock starts before the fork, so the time includes creating the process and starting the
    // peer. Peer takes that share off again with its empty program.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      execlp(program, program, path.c_str(), static_cast<char*>(nullptr));
      // Reached only when execlp fails, since a successful call does not return. _exit ends the
      // child without running the parent's exit handlers or flushing its copied stdio buffers a
      // second time, and the status 127 makes the parent return -1.
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // One failed run gives up the whole measurement. The -1 cannot be mistaken for a time, and
    // callers test for a negative value.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    best = std::min(best, s);
  }
  return best;
}

// Times a peer's program net of its startup. If the empty program takes 0.02 s and the workload
// 0.27 s, the iteration is reported as 0.25 s.
void Peer(benchmark::State& state, const char* program, const char* text, const char* name) {
  const std::string empty = TempFile(std::string(name) + "_empty", "");
  const std::string path = TempFile(name, text);
  // Measured once before the loop, so the cost of the baseline runs is not part of any iteration.
  const double base = ChildSeconds(program, empty);
  for (auto _ : state) {
    const double s = ChildSeconds(program, path);
    // A failed baseline counts as well, because subtracting its -1 would add a second to the
    // result.
    if (s < 0 || base < 0) {
      state.SkipWithError("the peer did not run");
      break;
    }
    // A very short program can measure faster than the empty one through noise, and the clamp
    // keeps the reported time from going negative. The benchmarks that call this are registered
    // with UseManualTime, which takes the time from here.
    state.SetIterationTime(std::max(0.0, s - base));
  }
  std::remove(empty.c_str());
  std::remove(path.c_str());
}

void Script(benchmark::State& state, const Workload& w) {
  // The interpreter skips a script's first line, so a comment line is put in front. Without it the
  // whole one-line workload would be skipped.
  RunScriptBenchmark(state, nullptr, TempFile(std::string(w.name) + ".tms", std::string("// benchmark\n") + w.script));
}

// The system's Python, not a version manager's wrapper in front of it.
const char* PythonProgram() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// The lambdas run long after this function has returned. They may hold w by reference because it
// refers to an element of the static table, not to a local copy.
void RegisterAll() {
  for (const Workload& w : kWorkloads) {
    benchmark::RegisterBenchmark((std::string("Tamsel/") + w.name).c_str(),
                                 [&w](benchmark::State& s) { Script(s, w); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Lua54/") + w.name).c_str(),
                                 [&w](benchmark::State& s) { Peer(s, "lua5.4", w.lua, w.name); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Python3/") + w.name).c_str(),
                                 [&w](benchmark::State& s) { Peer(s, PythonProgram(), w.python, w.name); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
}

// Initializing this constant registers the benchmarks before main starts. The comma expression
// throws away the void call and yields 0, which gives the variable something to hold.
const int kRegistered = (RegisterAll(), 0);

}  // namespace
