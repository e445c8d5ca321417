// Reading 10-bit DPX frames into 16-bit RGB: our reader beside
// OpenImageIO's (the library behind oiiotool), over the same files.
#include <benchmark/benchmark.h>

#include <OpenImageIO/imageio.h>

#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "image/dpx.h"
#include "image/factory.h"
#include "image/imgbuffer.h"

namespace {

constexpr int kW = 1920, kH = 1080, kFiles = 6;

// The files and their folder go at exit.
struct Scratch {
  std::string dir;
  std::vector<std::string> files;
  ~Scratch() {
    for (const std::string& f : files) unlink(f.c_str());
    if (!dir.empty()) rmdir(dir.c_str());
  }
};

// Film-sized 10-bit frames, made once and cycled through so that no one
// file stays in the processor's caches.
const std::vector<std::string>& Files() {
  static Scratch scratch;
  static const std::vector<std::string>& files = scratch.files = [] {
    std::vector<std::string> out;
    char folder[] = "/tmp/qm_dpxbench_XXXXXX";
    if (!mkdtemp(folder)) return out;
    std::string dir = folder;
    scratch.dir = dir;
    std::vector<uint16_t> row(4 * kW);
    for (int i = 0; i < kFiles; ++i) {
      std::unique_ptr<ImgBuffer> b(NewImgBuffer(kW, kH, kDepth16, kDepth16));
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x)
          for (int k = 0; k < 3; ++k) row[4 * x + k] = static_cast<uint16_t>((x * 37 + y * 11 + k * 5000 + i) * 13);
        b->PutRow16(0, y, kW, row.data());
      }
      std::string path = dir + "/frame" + std::to_string(i) + ".dpx";
      DPXMovieOutput writer;
      SaveSeqJob job;
      job.outputPath = path.c_str();
      job.rgb = 1;
      job.width = kW;
      job.height = kH;
      job.compression = "dpx: 1";  // squished: 10-bit words
      if (writer.Configure(&job) && writer.WriteStill(path.c_str(), b.get())) out.push_back(path);
    }
    return out;
  }();
  return files;
}

void BM_DPX10Read_Ours(benchmark::State& state) {
  const std::vector<std::string>& files = Files();
  if (files.empty()) {
    state.SkipWithError("no files");
    return;
  }
  ReadOptions options;
  options.depthCode = kDepth16;
  size_t i = 0;
  for (auto _ : state) {
    const char* error = nullptr;
    ImgBuffer* b = ReadDPXPacked(files[i++ % files.size()].c_str(), &options, &error);
    benchmark::DoNotOptimize(b);
    delete b;
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kW) * kH * 4);
}
BENCHMARK(BM_DPX10Read_Ours)->Unit(benchmark::kMillisecond);

void BM_DPX10Read_OpenImageIO(benchmark::State& state) {
  const std::vector<std::string>& files = Files();
  if (files.empty()) {
    state.SkipWithError("no files");
    return;
  }
  // Into 16-bit R, G, B, as our reader gives.
  std::vector<uint16_t> pixels(3 * size_t(kW) * kH);
  size_t i = 0;
  for (auto _ : state) {
    auto in = OIIO::ImageInput::open(files[i++ % files.size()]);
    if (!in || !in->read_image(0, 0, 0, 3, OIIO::TypeDesc::UINT16, pixels.data())) {
      state.SkipWithError("OpenImageIO could not read the file");
      return;
    }
    in->close();
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kW) * kH * 4);
}
BENCHMARK(BM_DPX10Read_OpenImageIO)->Unit(benchmark::kMillisecond);

}  // namespace
