// One frame of a million points read from an Alembic archive, beside the
// same frame read from a PC2 file (header, then each frame's float triples)
// through a mapping, with the same axis swap and scale per point: the PC2
// read is the peer the Alembic path should stay within twice of.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "interchange/abccache.h"

namespace {

constexpr int kPoints = 1000000;
constexpr int kFrames = 3;

// A private folder, removed with its two files at exit.
char gFolder[] = "/tmp/qm-abcbench-XXXXXX";

// The static runs its initializer once, so both file builders share one folder. The exit handler
// removes the files first because rmdir takes only an empty folder.
std::string Folder() {
  static const bool made = [] {
    if (!mkdtemp(gFolder)) return false;
    std::atexit([] {
      std::remove((std::string(gFolder) + "/bench.abc").c_str());
      std::remove((std::string(gFolder) + "/bench.pc2").c_str());
      rmdir(gFolder);
    });
    return true;
  }();
  return made ? gFolder : "/tmp";
}

std::vector<float> Frame(int f) {
  std::vector<float> p(3 * static_cast<size_t>(kPoints));
  // Both files are filled from this pattern, so the two reads handle equal data. Value 1234 of
  // frame 2 is 234 * 0.01 + 2 = 4.34.
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<float>(i % 1000) * 0.01f + f;
  return p;
}

const std::string& AbcFile() {
  static const std::string path = [] {
    const std::string file = Folder() + "/bench.abc";
    AbcOArchive a;
    a.Open(file.c_str(), "");
    const uint32_t ts = a.AddTimeSampling(1.0 / 24, 0);
    AbcOXform x(a.Top(), "Mesh", 0);
    AbcOPolyMesh m(x.object, "MeshShape", ts, false, false);
    // One triangle is enough: the points make up nearly all of each sample.
    const int32_t idx[3] = {0, 1, 2}, counts[1] = {3};
    for (int f = 0; f < kFrames; ++f) {
      const std::vector<float> p = Frame(f);
      m.Set(p.data(), kPoints, idx, 3, counts, 1, nullptr, nullptr);
    }
    a.Close();
    return file;
  }();
  return path;
}

const std::string& Pc2File() {
  static const std::string path = [] {
    const std::string file = Folder() + "/bench.pc2";
    FILE* out = std::fopen(file.c_str(), "wb");
    // Eleven letters and the closing zero fill the 12 bytes; with five 4-byte fields after them
    // the header is 32 bytes long.
    char magic[12] = "POINTCACHE2";
    const int32_t version = 1, points = kPoints, samples = kFrames;
    const float start = 0, rate = 1;
    std::fwrite(magic, 1, 12, out);
    std::fwrite(&version, 4, 1, out);
    std::fwrite(&points, 4, 1, out);
    std::fwrite(&start, 4, 1, out);
    std::fwrite(&rate, 4, 1, out);
    std::fwrite(&samples, 4, 1, out);
    for (int f = 0; f < kFrames; ++f) {
      const std::vector<float> p = Frame(f);
      std::fwrite(p.data(), 4, p.size(), out);
    }
    std::fclose(out);
    return file;
  }();
  return path;
}

void BM_AbcFrame(benchmark::State& state) {
  AbcVertexCache cache;
  // The archive is built on first use, here before the loop, so writing it is not timed.
  if (!cache.OpenAlembic(AbcFile().c_str())) state.SkipWithError("no archive");
  std::vector<float> out(3 * static_cast<size_t>(kPoints));
  const double scale[3] = {1, 1, 1};
  int f = 0;
  for (auto _ : state) {
    // Sampling starts at time 0 with 1/24 per cycle, so frames 0 to 2 are samples 0 to 2. The name
    // is the transform's; the mesh lies below it.
    cache.GetAbcPointsF(f, "Mesh", kPoints, out.data(), nullptr, scale, 1);
    benchmark::DoNotOptimize(out.data());
    f = (f + 1) % kFrames;
  }
}
BENCHMARK(BM_AbcFrame)->Unit(benchmark::kMillisecond);

void BM_Pc2Frame(benchmark::State& state) {
  const int fd = open(Pc2File().c_str(), O_RDONLY);
  struct stat st;
  fstat(fd, &st);
  const size_t length = static_cast<size_t>(st.st_size);
  // The mapping outlives the descriptor, which can be closed at once.
  const uint8_t* base = static_cast<const uint8_t*>(mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0));
  close(fd);
  std::vector<float> out(3 * static_cast<size_t>(kPoints));
  const double scale[3] = {1, 1, 1};
  int f = 0;
  for (auto _ : state) {
    // Skips the header and f whole frames of 12 bytes a point: frame 2 starts at byte 24000032.
    const uint8_t* frame = base + 32 + static_cast<size_t>(f) * 12 * kPoints;
    for (int k = 0; k < kPoints; ++k) {
      float v[3];
      std::memcpy(v, frame + 12 * static_cast<size_t>(k), sizeof v);
      out[3 * k] = v[0] * static_cast<float>(scale[0]);
      // The axis swap turns (x, y, z) into (x, -z, y), so (1, 2, 3) becomes (1, -3, 2).
      out[3 * k + 1] = -v[2] * static_cast<float>(scale[1]);
      out[3 * k + 2] = v[1] * static_cast<float>(scale[2]);
    }
    // Keeps the compiler from dropping the copy, whose result is not otherwise used.
    benchmark::DoNotOptimize(out.data());
    f = (f + 1) % kFrames;
  }
  munmap(const_cast<uint8_t*>(base), length);
}
BENCHMARK(BM_Pc2Frame)->Unit(benchmark::kMillisecond);

}  // namespace
