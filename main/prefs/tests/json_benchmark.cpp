// Reading JSON files of 1, 8 and 64 MB (the file read and the tree built),
// beside python3's json module reading the same file in the same run. Two
// shapes: a preset file (many small objects, numbers, short strings with
// escapes) and a few long strings (a preset holding large JSON texts).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "core/base/fileutil.h"
#include "prefs/json.h"
#include "prefs/presetfile.h"
#include "prefs/wfpreset.h"

namespace {

// The values travel as plain integers through the benchmark arguments and are cast back in
// state.range(0); they also become part of the file name.
enum Shape { kPresets = 0, kLongStrings = 1 };

// Adds whole presets until the size is reached, so the text ends a little above `bytes`. Each
// generated preset ends in a comma, which is why a fixed last one without a comma closes the list.
std::string PresetsText(size_t bytes) {
  std::string s =
      "{\n  \"QuillmerePresetType\": \"folder\",\n  \"PresetVersion\": 1.375,\n"
      "  \"Presets\": [\n";
  for (int i = 0; s.size() < bytes; i++) {
    char preset[640];
    // For i = 1234 this gives uid 1001234, an undo value of 234, a colour component of 210 and the
    // number 1234.125e-3. snprintf cuts at 639 characters, so a longer template needs a larger
    // buffer or the JSON breaks.
    std::snprintf(
        preset, sizeof preset,
        "    {\n      \"uid\": \"%d\",\n      \"name\": \"Preset %d caf\\u00e9\",\n"
        "      \"type\": \"CompletePreset\",\n      \"values\": {\n"
        "        \"Maximum Undo levels\": {\"value\": %d, \"tooltip\": \"Most steps\\nkept\"},\n"
        "        \"UI Background\": {\"type\": \"rgb\", \"value\": [40, 40, %d]},\n"
        "        \"Smooth\": {\"value\": %d.125e-3},\n"
        "        \"Folder\": \"/home/user/Quillmere \\\"%d\\\"/scenes\"\n      }\n    },\n",
        1000000 + i, i, i % 1000, i % 256, i, i);
    s += preset;
  }
  s += "    {\"uid\": \"1\", \"name\": \"last\", \"type\": \"x\"}\n  ]\n}\n";
  return s;
}

std::string LongStringsText(size_t bytes) {
  std::string s = "{\"Presets\": [";
  // Rounded up so that four pieces reach the size: 1 MB gives 1048576 / 4 + 1 = 262145 bytes each.
  // Whole phrases are appended, so no escape is cut in half.
  const size_t piece = bytes / 4 + 1;
  for (int k = 0; k < 4; k++) {
    s += k ? ", \"" : "\"";
    std::string text;
    while (text.size() < piece) text += "a line of JSON text with \\\"quotes\\\" and \\u00e9\\n";
    s += text + "\"";
  }
  s += "]}\n";
  return s;
}

// The file of one shape and size, written once per run.
const std::string& FileFor(Shape shape, int megabytes) {
  static std::map<std::pair<int, int>, std::string> files;
  // operator[] creates an empty path on first use, which marks the file as not yet written. Map
  // references stay valid when entries are added, so the returned path can be held during later
  // calls.
  std::string& path = files[{shape, megabytes}];
  if (path.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    // The process id keeps the files of two simultaneous runs apart.
    path = std::string(tmp && *tmp ? tmp : "/tmp") + "/qm_json_bench_" + std::to_string(getpid()) +
           "_" + std::to_string(shape) + "_" + std::to_string(megabytes) + ".json";
    size_t bytes = static_cast<size_t>(megabytes) << 20;
    std::string text = shape == kPresets ? PresetsText(bytes) : LongStringsText(bytes);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    // The static initialiser registers the handler once, however many files are written. As
    // `files` was constructed earlier, the handler runs before the map is destroyed and can still
    // walk it.
    static bool cleanup = (std::atexit([] {
                             for (auto& [key, file] : files) unlink(file.c_str());
                           }),
                           true);
    (void)cleanup;
  }
  return path;
}

void BM_ReadJson(benchmark::State& state) {
  const Shape shape = static_cast<Shape>(state.range(0));
  const std::string& path = FileFor(shape, static_cast<int>(state.range(1)));
  const int64_t size = GetFileSize(path.c_str());
  // The timed part covers reading the file, building the tree and freeing both; the size was taken
  // beforehand.
  for (auto _ : state) {
    char* text = ReadFileText(path.c_str());
    Str error;
    WFJson* tree = WFJSONread(text, &error);
    if (!tree) state.SkipWithError(error.Text());
    benchmark::DoNotOptimize(tree);
    delete tree;
    std::free(text);
  }
  state.SetBytesProcessed(state.iterations() * size);
}

// The whole preset-file reader on the preset shape: JSON, then the presets.
void BM_ParsePresetFile(benchmark::State& state) {
  const std::string& path = FileFor(kPresets, static_cast<int>(state.range(0)));
  const int64_t size = GetFileSize(path.c_str());
  for (auto _ : state) {
    char* text = ReadFileText(path.c_str());
    Tab<WFPreset*> presets;
    double version = kPresetVersion;
    Str error;
    if (!ParsePresetText(text, presets, &version, &error)) state.SkipWithError(error.Text());
    // The parsed presets belong to this loop, and deleting them is part of the measured time.
    for (WFPreset* p : presets) delete p;
    std::free(text);
  }
  state.SetBytesProcessed(state.iterations() * size);
}

// python3 -c: reads the file (open and json.load) and prints the seconds.
void BM_PythonJson(benchmark::State& state) {
  const Shape shape = static_cast<Shape>(state.range(0));
  const std::string& path = FileFor(shape, static_cast<int>(state.range(1)));
  const int64_t size = GetFileSize(path.c_str());
  // The script is in single quotes for the shell, so its own strings use double quotes. The clock
  // starts after the imports, which leaves interpreter start-up out of the figure.
  const std::string command =
      "python3 -c 'import json,sys,time\n"
      "t=time.perf_counter()\n"
      "with open(sys.argv[1], encoding=\"utf-8\") as f: json.load(f)\n"
      "print(time.perf_counter()-t)' '" +
      path + "'";
  for (auto _ : state) {
    FILE* p = popen(command.c_str(), "r");
    double seconds = -1;
    // A failed popen and output that is not a number both end as -1, so one test below handles
    // them.
    if (!p || std::fscanf(p, "%lf", &seconds) != 1) seconds = -1;
    if (p) pclose(p);
    if (seconds <= 0) {
      state.SkipWithError("python3 did not run");
      break;
    }
    // Takes effect through UseManualTime in the registration; wall time would include starting
    // python3.
    state.SetIterationTime(seconds);
  }
  state.SetBytesProcessed(state.iterations() * size);
}

// Gives six runs, two shapes by three sizes. The argument order must match state.range(0) for the
// shape and state.range(1) for the megabytes.
void Sizes(benchmark::internal::Benchmark* b) {
  for (int shape : {kPresets, kLongStrings})
    for (int mb : {1, 8, 64}) b->Args({shape, mb});
  b->ArgNames({"shape", "MB"});
}

BENCHMARK(BM_ReadJson)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParsePresetFile)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PythonJson)
    ->Apply(Sizes)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace
