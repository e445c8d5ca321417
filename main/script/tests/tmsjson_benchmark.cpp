// Reading and writing a 20 MB JSON document with the scripts' reader and
// writer, beside Python 3's json module timing the same text in a child
// process (the process start and the file read are not counted).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dlghook.h"
#include "script/tamsel.h"
#include "script/tmsjson.h"
#include "script/tmsref.h"

namespace {

// About 20 MB: records of numbers, texts, truth values and short lists.
const std::string& Document() {
  static const std::string text = [] {
    std::string s = "[\n";
    char buf[512];
    for (int i = 0; s.size() < 20u * 1000 * 1000; ++i) {
      std::snprintf(buf, sizeof buf,
                    "  {\"id\": %d, \"name\": \"tracker %d \\u00e9\", \"pos\": [%.8g, %.8g, %.8g], "
                    "\"weight\": %.8g, \"valid\": %s, \"tags\": [\"a\", \"b\\tc\"], \"parent\": null},\n",
                    i, i, i * 0.37, -i / 3.0, i * 1e-3, 1.0 / (i + 1), i % 2 ? "true" : "false");
      s += buf;
    }
    s += "  {}\n]\n";
    return s;
  }();
  return text;
}

std::string TextFile() {
  static const std::string path = [] {
    const std::string p = "/tmp/qmbench_json_" + std::to_string(getpid()) + ".json";
    FILE* f = std::fopen(p.c_str(), "wb");
    if (f) {
      std::fwrite(Document().data(), 1, Document().size(), f);
      std::fclose(f);
    }
    return p;
  }();
  return path;
}

void BM_JsonReadOurs(benchmark::State& state) {
  Tamsel interp(nullptr, 1);
  for (auto _ : state) {
    const char* pos = Document().c_str();
    TmsHold value(ParseJSONValue(&interp, &pos, 1));
    if (!value.get()) state.SkipWithError("the document did not read");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Document().size()));
}

void BM_JsonWriteOurs(benchmark::State& state) {
  Tamsel interp(nullptr, 1);
  const char* pos = Document().c_str();
  TmsHold value(ParseJSONValue(&interp, &pos, 1));
  for (auto _ : state) {
    Str text;
    JSONToText(value.get(), 1, text);
    benchmark::DoNotOptimize(text.Len());
  }
}

// Python times its own loads or dumps and prints the seconds.
void Python(benchmark::State& state, const char* timed) {
  const std::string command = "python3 -c 'import json,sys,time\ntext = open(sys.argv[1]).read()\n"
                              "value = json.loads(text)\nt = time.perf_counter()\n" +
                              std::string(timed) + "\nprint(time.perf_counter() - t)' " + TextFile();
  for (auto _ : state) {
    FILE* f = popen(command.c_str(), "r");
    double seconds = -1;
    if (!f || std::fscanf(f, "%lf", &seconds) != 1) seconds = -1;
    if (f) pclose(f);
    if (seconds < 0) {
      state.SkipWithError("python3 did not run");
      break;
    }
    state.SetIterationTime(seconds);
  }
}

void BM_JsonReadPython(benchmark::State& state) { Python(state, "json.loads(text)"); }
void BM_JsonWritePython(benchmark::State& state) { Python(state, "json.dumps(value, indent=2)"); }

BENCHMARK(BM_JsonReadOurs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_JsonReadPython)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_JsonWriteOurs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_JsonWritePython)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  // The reader reports nothing for a good document; a fault must not wait
  // for a person.
  SetDialogAnswerHook([](int, const char*, const char*) { return 1; });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(TextFile().c_str());
  return 0;
}
