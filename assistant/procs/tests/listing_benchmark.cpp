// Listing and matching a folder of 100,000 files through the file
// procedures (the platform's pattern search underneath), beside Python's
// os.scandir with fnmatch on the same folder in the same run. Goal: at
// least half the peer's speed. Both read the folder's own entry types and
// build each kept entry's full path; the procedures also file each path in
// the atom dictionary and drop it again when the list goes, which the
// peer's plain strings need not. Each run of the procedures also gives
// x_python, their speed as a share of the peer's measured in turn with it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/files.h"
#include "assistant/procs/foldersearch.h"
#include "assistant/shell/foldersearch_platform.h"

namespace {

constexpr int kFiles = 100000;

// Made once per run: half the names end in ".jpg", half in ".png".
const std::string& Folder() {
  static const std::string folder = [] {
    std::string pattern = "/tmp/qm_listing.XXXXXX";
    if (!mkdtemp(pattern.data())) return std::string();
    for (int i = 0; i < kFiles; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "/shot_%06d.%s", i, i % 2 ? "png" : "jpg");
      const int fd = open((pattern + name).c_str(), O_CREAT | O_WRONLY, 0600);
      if (fd >= 0) close(fd);
    }
    static std::string removal = "rm -rf '" + pattern + "'";
    std::atexit([] { (void)!std::system(removal.c_str()); });
    return pattern;
  }();
  return folder;
}

// The peer's milliseconds for one listing, over the given runs; negative
// when it did not run.
double PeerMilliseconds(const char* pattern, int runs, double* kept) {
  const std::string command = std::string("/usr/bin/python3 ") + QM_LISTING_PEERS + " '" + Folder() + "' '" +
                              pattern + "' " + std::to_string(runs);
  double ms = -1;
  FILE* p = popen(command.c_str(), "r");
  if (!p || std::fscanf(p, "%lf %lf", &ms, kept) != 2) ms = -1;
  if (p) pclose(p);
  return ms;
}

// One listing through the procedure, all it makes dropped again; the
// entries it kept.
int64_t ListOnce(RCLWorld& world, RCLProc proc, const char* pattern) {
  const std::string& folder = Folder();
  RCLXTree* args = new RCLXTree(kXList);
  for (int i = 0; i < 6; ++i)
    args->Append(new RCLXTree(kXTerminal, i == 3   ? world.NewFolder(folder.c_str())
                                          : i == 5 ? world.NewString(pattern)
                                                   : world.NewWord("in")));
  RCLXTree* v = proc(nullptr, args, nullptr, &world);
  const int64_t kept = v ? v->Count() : 0;
  RCLXTree::Release(v);
  RCLXTree::Release(args);
  return kept;
}

// Our speed as a share of the peer's (the goal is at least 0.5), the two
// timed in turn so both run under the same load: the median of three
// rounds, each one listing of ours against the peer's mean of three.
double ShareOfPeer(RCLWorld& world, RCLProc proc, const char* pattern) {
  std::vector<double> shares;
  for (int round = 0; round < 3; ++round) {
    const auto start = std::chrono::steady_clock::now();
    ListOnce(world, proc, pattern);
    const double ours = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    double kept = 0;
    const double peer = PeerMilliseconds(pattern, 3, &kept);
    if (peer < 0) return -1;
    shares.push_back(peer / ours);
  }
  std::sort(shares.begin(), shares.end());
  return shares[1];
}

void Listing(benchmark::State& state, RCLProc proc, const char* pattern) {
  InstallPlatformFolderSearch();
  RCLWorld world;
  Folder();  // made before the timing
  int64_t kept = 0;
  for (auto _ : state) kept = ListOnce(world, proc, pattern);
  state.counters["entries"] = static_cast<double>(kept);
  state.counters["x_python"] = ShareOfPeer(world, proc, pattern);
}

// The pattern search alone, without atoms or trees: what the procedures add
// is the rest.
void BM_PatternSearchOnly(benchmark::State& state) {
  InstallPlatformFolderSearch();
  const FolderSearch* search = InstalledFolderSearch();
  const std::string all = Folder() + "/*";
  int64_t seen = 0;
  for (auto _ : state) {
    FolderEntry entry;
    seen = 0;
    if (void* h = search->first(all.c_str(), &entry)) {
      do ++seen;
      while (search->next(h, &entry));
      search->close(h);
    }
  }
  state.counters["entries"] = static_cast<double>(seen);
}

void Peer(benchmark::State& state, const char* pattern) {
  for (auto _ : state) {
    double kept = 0;
    const double ms = PeerMilliseconds(pattern, 5, &kept);
    if (ms < 0) state.SkipWithError("the Python peer did not run");
    state.SetIterationTime(ms * 1e-3);
    state.counters["entries"] = kept;
  }
}

void BM_FOPflist(benchmark::State& state) { Listing(state, FOPflist, "*"); }
void BM_FOPfmatch(benchmark::State& state) { Listing(state, FOPfmatch, "*.jpg"); }
void BM_PythonScandir(benchmark::State& state) { Peer(state, "*"); }
void BM_PythonScandirFnmatch(benchmark::State& state) { Peer(state, "*.jpg"); }

BENCHMARK(BM_FOPflist)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FOPfmatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatternSearchOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PythonScandir)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_PythonScandirFnmatch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
