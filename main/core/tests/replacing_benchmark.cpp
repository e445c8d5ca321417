// The replacing path's cost beside its bare peer: a temporary written,
// synced and renamed over the file with nothing more. The difference is what
// keeping the file's attributes (the ACL and user attributes read and set),
// the lock held to the rename and the folder's sync cost a save: one small
// file, one written in place, and a sequence of small frames in one batch;
// the same saves beside a copies folder of 100,000 entries (what cut saves
// of other files left there); and a save that first checks the file is
// still the one it read or last wrote, as the scene's does
// (core/base/fileseen.h).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/fileseen.h"
#include "core/base/replacing.h"
#include "core/base/str.h"
#include "testing/scratch.h"

namespace {

const std::string kText(1024, 'x');

std::string Folder() {
  static const std::string dir = [] {
    // A save in place keeps its copies in the user folder: one of the
    // run's own, on the same disk as the files saved.
    setenv("QUILLMERE_USER_FOLDER", MakeScratchDir("user").c_str(), 1);
    return MakeScratchDir("replacing");
  }();
  return dir;
}

// The bare write-beside-and-rename: mkstemp, write, fsync, the mode, rename.
bool BareSave(const std::string& path) {
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = WriteAllTo(fd, kText.data(), kText.size()) && fsync(fd) == 0 && fchmod(fd, 0644) == 0;
  ok = close(fd) == 0 && ok;
  return ok && rename(temp.c_str(), path.c_str()) == 0;
}

bool PathSave(const std::string& path) {
  Str error;
  return SaveFileReplacing(path.c_str(), kText.data(), kText.size(), &error) == 1;
}

// A save of a file the saver read or last wrote, as the scene's save makes
// it: the check against its record before, the record taken again once
// decided, the write path's own check just before the rename and the
// record of what it wrote.
bool CheckedSave(const std::string& path) {
  static FileSeen seen = SeeFile(path.c_str());
  if (!StillAsSeen(path.c_str(), seen)) return false;
  seen = SeeFile(path.c_str());
  ReplaceOnlyAsSeen guard(path.c_str());
  if (!PathSave(path)) return false;
  seen = guard.Written();
  return true;
}

void SaveOne(benchmark::State& state, bool (*save)(const std::string&)) {
  const std::string path = Folder() + "/one-" + std::to_string(state.range(0));
  save(path);
  for (auto _ : state)
    if (!save(path)) state.SkipWithError("save failed");
}

// A file with a second name, written in place: its old contents copied
// aside, the new written over them.
void SaveInPlace(benchmark::State& state) {
  const std::string path = Folder() + "/linked", other = Folder() + "/linked-too";
  PathSave(path);
  link(path.c_str(), other.c_str());
  for (auto _ : state)
    if (!PathSave(path)) state.SkipWithError("save failed");
}

void SaveSequence(benchmark::State& state, bool (*save)(const std::string&), bool batch) {
  constexpr int kFrames = 100;
  std::vector<std::string> frames;
  for (int i = 0; i < kFrames; ++i)
    frames.push_back(Folder() + "/frame." + std::to_string(i) + ".bin");
  for (const std::string& f : frames) save(f);
  for (auto _ : state) {
    if (batch) {
      ReplacingBatch b;
      RemoveStaleTempsIn(Folder().c_str());
      for (const std::string& f : frames) save(f);
    } else {
      for (const std::string& f : frames) save(f);
    }
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

// The sweep of a folder of many frames for what killed saves left (the
// start's own folders, a scene's folder as it opens, a sequence's before
// its run): a read of the folder, a look at each name.
void BM_SweepFolder(benchmark::State& state) {
  const std::string dir = Folder() + "/sweep-" + std::to_string(state.range(0));
  mkdir(dir.c_str(), 0700);
  for (int i = 0; i < state.range(0); ++i) {
    const int fd = open((dir + "/frame." + std::to_string(i) + ".dpx").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
  }
  for (auto _ : state) benchmark::DoNotOptimize(RemoveStaleTempsIn(dir.c_str()));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A user folder whose "save copies" holds `entries` entries, as years of
// cut saves of other files leave it: half told copies, a quarter copies
// of other files by their identity, a quarter by their path.
std::string UserFolderWithCopies(int entries) {
  static std::string made[2];
  std::string& user = made[entries > 0];
  if (!user.empty()) return user;
  user = MakeScratchDir("many-copies");
  const std::string copies = user + "/save copies";
  mkdir(copies.c_str(), 0700);
  const auto touch = [](const std::string& path) {
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
  };
  char name[160];
  for (int i = 0; i < entries; ++i) {
    const unsigned long long n = static_cast<unsigned long long>(i);
    if (i % 2 == 0) {
      std::snprintf(name, sizeof name, "/shot%llu.qmf.before-cut-save-a%05llu", n, n % 100000);
      touch(copies + name);
      continue;
    }
    const bool byIdentity = i % 4 == 1;
    std::snprintf(name, sizeof name, byIdentity ? "/i-fe00-%llx" : "/p-%016llx", 0x100000ull + n);
    mkdir((copies + name).c_str(), 0700);
    std::snprintf(name + std::strlen(name), sizeof name - std::strlen(name),
                  "/%016llx-fe00-%llx-%016llx-b%05llu", n * 7919, 0x100000ull + n, n * 104729, n % 100000);
    touch(copies + name);
  }
  return user;
}

// One save and one save in place with the user folder of `entries` copies.
void SaveBesideCopies(benchmark::State& state, bool inPlace) {
  const std::string user = UserFolderWithCopies(static_cast<int>(state.range(0)));
  const std::string was = Folder(), path = was + (inPlace ? "/beside-linked" : "/beside");
  const char* kept = getenv("QUILLMERE_USER_FOLDER");
  const std::string keptFolder = kept ? kept : "";
  setenv("QUILLMERE_USER_FOLDER", user.c_str(), 1);
  PathSave(path);
  if (inPlace) link(path.c_str(), (path + "-too").c_str());
  for (auto _ : state)
    if (!PathSave(path)) state.SkipWithError("save failed");
  setenv("QUILLMERE_USER_FOLDER", keptFolder.c_str(), 1);
}

void BM_SaveOneBesideCopies(benchmark::State& state) { SaveBesideCopies(state, false); }
void BM_SaveInPlaceBesideCopies(benchmark::State& state) { SaveBesideCopies(state, true); }

void BM_SaveOneBare(benchmark::State& state) { SaveOne(state, BareSave); }
void BM_SaveOneReplacing(benchmark::State& state) { SaveOne(state, PathSave); }
void BM_SaveOneChecked(benchmark::State& state) { SaveOne(state, CheckedSave); }

// The check alone, without the save it guards: what CheckedSave adds, apart
// from the fsync's spread that hides it there.
void BM_CheckAlone(benchmark::State& state) {
  const std::string path = Folder() + "/checked-alone";
  PathSave(path);
  const FileSeen seen = SeeFile(path.c_str());
  for (auto _ : state) {
    benchmark::DoNotOptimize(StillAsSeen(path.c_str(), seen));
    benchmark::DoNotOptimize(SeeFile(path.c_str()));
    ReplaceOnlyAsSeen guard(path.c_str());
    benchmark::DoNotOptimize(guard.MayReplace());
  }
}
void BM_SaveInPlace(benchmark::State& state) { SaveInPlace(state); }
void BM_SaveSequenceBare(benchmark::State& state) { SaveSequence(state, BareSave, false); }
void BM_SaveSequenceReplacing(benchmark::State& state) { SaveSequence(state, PathSave, true); }

BENCHMARK(BM_SaveOneBare)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveOneReplacing)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveOneChecked)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveInPlace)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveSequenceBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveSequenceReplacing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SweepFolder)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveOneBesideCopies)->Arg(0)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveInPlaceBesideCopies)->Arg(0)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
