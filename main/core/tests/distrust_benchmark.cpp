// What the trust check costs where the programs make it: once for each file
// the assistant's start reads (ten paths in the user folder and the
// application folder), once a script run, once a script folder scanned and
// once an entry of it (its stat), beside what a reader of the same file
// pays anyway (open, fstat, a read of 4 KiB, close). The own folders' test
// runs at every save and folder made.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/distrust.h"
#include "core/base/userfolderenv.h"
#include "testing/scratch.h"

namespace {

// A user folder a few levels down the scratch folder, as
// ~/.local/share/Kestrune/Quillmere 2025 is, with the assistant's files.
struct Files {
  Files() {
    folder = MakeScratchDir("home") + "/.local/share/Kestrune/Quillmere 2025";
    MakeFolderPath(folder);
    for (const char* name :
         {"parlune.xml", "parlune_identity.bin", "parlune_my_rules.plu", "parlune_ground_rules.xml",
          "parlune_house_rules.plu", "parlune_secret_rules.plu", "parlune_my_tweaks.plu"}) {
      const std::string path = folder + "/" + name;
      std::ofstream(path) << std::string(4096, 'x');
      paths.push_back(path);
    }
    // Three the start looks for that are not there (the shipped ones'
    // folder stands in), and the folder itself.
    paths.push_back(folder + "/none_1.plu");
    paths.push_back(folder + "/none_2.xml");
    paths.push_back(folder);
    setenv("QUILLMERE_USER_FOLDER", folder.c_str(), 1);
  }
  std::string folder;
  std::vector<std::string> paths;
};

const Files& TheFiles() {
  static const Files files;
  return files;
}

void StartChecks(benchmark::State& state) {
  const Files& f = TheFiles();
  for (auto _ : state)
    for (const std::string& p : f.paths) benchmark::DoNotOptimize(ContentDistrust(p.c_str()));
}
BENCHMARK(StartChecks)->Unit(benchmark::kMicrosecond);

// The peer: what reading the same ten paths costs without any check.
void StartReadsWithoutChecks(benchmark::State& state) {
  const Files& f = TheFiles();
  char buf[4096];
  for (auto _ : state)
    for (const std::string& p : f.paths) {
      const int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat st {};
      fstat(fd, &st);
      benchmark::DoNotOptimize(read(fd, buf, sizeof buf));
      close(fd);
    }
}
BENCHMARK(StartReadsWithoutChecks)->Unit(benchmark::kMicrosecond);

// One entry of a scanned script folder.
void ScriptEntryCheck(benchmark::State& state) {
  const std::string path = TheFiles().paths[0];
  for (auto _ : state) {
    struct stat st {};
    lstat(path.c_str(), &st);
    benchmark::DoNotOptimize(EntryDistrust(st));
  }
}
BENCHMARK(ScriptEntryCheck)->Unit(benchmark::kNanosecond);

// Whether a save's or a new folder's path lies in the own folders.
void OwnFoldersTest(benchmark::State& state) {
  const std::string path = TheFiles().paths[0];
  for (auto _ : state) benchmark::DoNotOptimize(NewFileModeIn(path.c_str(), 0666));
}
BENCHMARK(OwnFoldersTest)->Unit(benchmark::kNanosecond);

}  // namespace
