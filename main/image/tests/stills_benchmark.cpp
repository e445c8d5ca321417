// Reading HD frames of OpenEXR, TIFF and PNG: our readers beside
// OpenImageIO's (the library behind oiiotool), over the same files, which
// our writers make once. Both sides read on one thread, but for the 2K
// OpenEXR frame that each side reads with all the machine's threads; its
// ratio (OpenImageIO's time over ours) is printed after the pair.
#include <benchmark/benchmark.h>

#include <OpenEXR/ImfThreading.h>
#include <OpenImageIO/imageio.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "image/exr.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "image/png.h"
#include "image/tiff.h"

namespace {

constexpr int kFiles = 4;

struct Format {
  const char* name;
  int depth;             // of the buffer written and read
  const char* settings;  // the writer's
  const char* extension;
  ImgBuffer* (*read)(const char*, const ReadOptions*);
  OIIO::TypeDesc::BASETYPE type;  // what OpenImageIO is asked for
  int w = 1920, h = 1080;
  bool allThreads = false;  // both sides on every thread, else on one
};

const Format kFormats[] = {
    {"EXRHalfZIP", kDepthHalf, "exr: <ZIP-block>,45", "exr", ReadEXRFile, OIIO::TypeDesc::HALF},
    {"EXRHalfPIZ", kDepthHalf, "exr: <PIZ Wavelet>,45", "exr", ReadEXRFile, OIIO::TypeDesc::HALF},
    {"EXRFloatNone", kDepthFloat, "exr: <None>,45", "exr", ReadEXRFile, OIIO::TypeDesc::FLOAT},
    {"TIFF16", kDepth16, "tif: 0", "tif", ReadTIFFFile, OIIO::TypeDesc::UINT16},
    {"TIFF16LZW", kDepth16, "tif: 1", "tif", ReadTIFFFile, OIIO::TypeDesc::UINT16},
    {"TIFF8", kDepth8, "tif: 0", "tif", ReadTIFFFile, OIIO::TypeDesc::UINT8},
    {"PNG8", kDepth8, "png: 6", "png", ReadPNGFile, OIIO::TypeDesc::UINT8},
    {"PNG16", kDepth16, "png: 6", "png", ReadPNGFile, OIIO::TypeDesc::UINT16},
    {"EXRHalfPIZ2KAllThreads", kDepthHalf, "exr: <PIZ Wavelet>,45", "exr", ReadEXRFile, OIIO::TypeDesc::HALF,
     2048, 1556, true},
};

// The files and their folder go at exit.
struct Scratch {
  std::string dir;
  std::vector<std::string> files;
  ~Scratch() {
    for (const std::string& f : files) unlink(f.c_str());
    if (!dir.empty()) rmdir(dir.c_str());
  }
};

Scratch& Folder() {
  static Scratch scratch = [] {
    Scratch s;
    char folder[] = "/tmp/qm_stillbench_XXXXXX";
    if (mkdtemp(folder)) s.dir = folder;
    return s;
  }();
  return scratch;
}

// Frames with smooth ramps and some fine detail, as film frames have;
// made once per format.
std::vector<std::string> WriteFiles(const Format& f) {
  std::vector<std::string> out;
  Scratch& s = Folder();
  if (s.dir.empty()) return out;
  const int kW = f.w, kH = f.h;
  std::vector<float> row(3 * kW);
  for (int i = 0; i < kFiles; ++i) {
    std::unique_ptr<ImgBuffer> b(NewImgBuffer(kW, kH, f.depth, f.depth));
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x)
        for (int k = 0; k < 3; ++k)
          row[3 * x + k] = (x + 2 * y + 300 * k) % 1800 / 2000.0f + ((x * 7 + y * 13 + i) % 17) / 400.0f;
      b->PutRowFloat(0, y, kW, row.data());
    }
    std::string path = s.dir + "/" + f.name + std::to_string(i) + "." + f.extension;
    std::unique_ptr<BaseMovieOutput> writer;
    if (f.read == ReadEXRFile) writer.reset(new EXRMovieOutput);
    else if (f.read == ReadTIFFFile) writer.reset(new TIFFMovieOutput);
    else writer.reset(new PNGMovieOutput);
    SaveSeqJob job;
    job.outputPath = path.c_str();
    job.rgb = 1;
    job.width = kW;
    job.height = kH;
    job.compression = f.settings;
    if (writer->Configure(&job) && writer->WriteStill(path.c_str(), b.get())) {
      out.push_back(path);
      s.files.push_back(path);
    }
  }
  return out;
}

const std::vector<std::string>& MakeFiles(const Format& f) {
  static std::map<const Format*, std::vector<std::string>> made;
  auto it = made.find(&f);
  if (it == made.end()) it = made.emplace(&f, WriteFiles(f)).first;
  return it->second;
}

// Both sides' threads for a format, set after its files are written (our
// writer's first use sets up the library's pool).
void UseThreads(const Format& f) {
  const int all = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  Imf::setGlobalThreadCount(f.allThreads ? all : 0);
  OIIO::attribute("threads", f.allThreads ? 0 : 1);
  OIIO::attribute("exr_threads", f.allThreads ? 0 : -1);  // -1: no OpenEXR thread pool
}

// Seconds per file of each side, for the ratio printed after a pair.
std::map<std::string, double>& Seconds() {
  static std::map<std::string, double> seconds;
  return seconds;
}

void Note(benchmark::State& state, const std::string& key, std::chrono::steady_clock::time_point start) {
  if (state.iterations() > 0)
    Seconds()[key] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / state.iterations();
}

void Ours(benchmark::State& state, const Format* f) {
  const std::vector<std::string>& files = MakeFiles(*f);
  if (files.empty()) return state.SkipWithError("no files");
  UseThreads(*f);
  const int kW = f->w, kH = f->h;
  const auto start = std::chrono::steady_clock::now();
  ReadOptions options;
  options.depthCode = f->depth;
  size_t i = 0;
  for (auto _ : state) {
    ImgBuffer* b = f->read(files[i++ % files.size()].c_str(), &options);
    if (!b) return state.SkipWithError("our reader refused the file");
    benchmark::DoNotOptimize(b);
    delete b;
  }
  Note(state, std::string(f->name) + " ours", start);
  state.SetItemsProcessed(state.iterations() * int64_t{kW} * kH);
}

void Theirs(benchmark::State& state, const Format* f) {
  const std::vector<std::string>& files = MakeFiles(*f);
  if (files.empty()) return state.SkipWithError("no files");
  UseThreads(*f);
  const int kW = f->w, kH = f->h;
  const auto start = std::chrono::steady_clock::now();
  OIIO::TypeDesc type(f->type);
  std::vector<uint8_t> pixels(3 * type.size() * kW * kH);
  size_t i = 0;
  for (auto _ : state) {
    auto in = OIIO::ImageInput::open(files[i++ % files.size()]);
    if (!in || !in->read_image(0, 0, 0, 3, type, pixels.data()))
      return state.SkipWithError("OpenImageIO could not read the file");
    in->close();
    benchmark::DoNotOptimize(pixels.data());
  }
  Note(state, std::string(f->name) + " theirs", start);
  state.SetItemsProcessed(state.iterations() * int64_t{kW} * kH);
}

// OpenImageIO's time over ours for the pair just run (above 1: ours is
// faster), as the counter "ratio".
void Ratio(benchmark::State& state, const Format* f) {
  for (auto _ : state) benchmark::DoNotOptimize(f);
  const double ours = Seconds()[std::string(f->name) + " ours"], theirs = Seconds()[std::string(f->name) + " theirs"];
  if (ours <= 0 || theirs <= 0) return state.SkipWithError("the pair did not run");
  state.counters["ratio"] = theirs / ours;
}

const bool kRegistered = [] {
  for (const Format& f : kFormats) {
    auto* ours = benchmark::RegisterBenchmark((std::string("BM_") + f.name + "Read_Ours").c_str(), Ours, &f)
                     ->Unit(benchmark::kMillisecond);
    auto* theirs = benchmark::RegisterBenchmark((std::string("BM_") + f.name + "Read_OpenImageIO").c_str(), Theirs, &f)
                       ->Unit(benchmark::kMillisecond);
    if (f.allThreads) ours->UseRealTime(), theirs->UseRealTime();  // the calling thread waits for the pool
    if (f.allThreads)
      benchmark::RegisterBenchmark((std::string("BM_") + f.name + "Read_RatioToOpenImageIO").c_str(), Ratio, &f)
          ->Iterations(1);
  }
  return true;
}();

}  // namespace
