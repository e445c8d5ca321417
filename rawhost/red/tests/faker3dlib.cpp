// The test library that plays the RED R3D SDK's library at its place in a
// test bundle's Contents/MacOS/: clips over the test container
// (faker3dfile.h), decoded for real on the CPU into 'BGR8', 'RB6I' and
// 'RBHA' with the track and the HDR simple blend. RED Rocket cards, the
// OpenCL decoder and the Metal decompressor and processor are fakes that
// decode the same way on the library's own threads and complete through
// their callbacks. Every frame's output metadata tells its way in
// "decoded_by" ("cpu", "rocket", "opencl" with the decoder's devices,
// "metal"), so tests see which way served it.
//
// Environment: QM_FAKER3D_ROCKETS cards (default 0), QM_FAKER3D_OPENCL
// devices (default 0), QM_FAKER3D_INIT an initialisation status (default
// 0), QM_FAKER3D_DECODE_MS a time each decode takes (default 0: at once, so
// a clip is read ahead before anything else can happen). QM_FAKER3D_FAULT
// names one fault: "decode" (every decode's status is
// 9), "submit" (no job is accepted), "resultsize" (Metal results 512 bytes
// longer), "rowbytes" (cards ask for rows of 8 bytes), "rawsize" (raw
// frames of 3 GiB), "framemeta" (2000 pairs of frame metadata).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "rawhost/red/redmetal.h"
#include "rawhost/red/sdk/r3dsdk.h"
#include "rawhost/red/tests/faker3dfile.h"
#include "rawhost/tests/fakerunner.h"

namespace r3d {

struct Clip {
  faker3d::ClipFile file;
};
struct Metadata {
  std::vector<faker3d::Pair> pairs;
};
struct RocketOptions {};
struct RocketDecoder {
  bool open = false;
};
struct Decompressor {
  bool open = false;
};
struct MetalProcessor {
  // Borrowed from the caller at opening; a later job is accepted only on this same queue.
  mtl::CommandQueue* queue = nullptr;
};
struct DecoderOptions {
  std::vector<OpenClDevice> devices;
  std::string scratch;
};
struct GpuDecoder {
  std::vector<OpenClDevice> devices;
};

}  // namespace r3d

namespace {

using namespace r3d;

constexpr Status kBadFrame = 5, kBadBuffer = 6, kFaultStatus = 9, kNotStarted = 4;

// Reads the environment at each call, so a changed value counts from the next call on. Unset and
// non-numeric text both give 0.
int EnvNumber(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::atoi(v) : 0;
}

bool Fault(const char* name) {
  const char* fault = std::getenv("QM_FAKER3D_FAULT");
  return fault && std::strcmp(fault, name) == 0;
}

// The table's convention is that a null text is none, so an empty string becomes null. The pointer
// borrows from the string and lasts only as long as the clip that holds it.
const char* OrNone(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

// The clip's length and the number of stored frames are independent. With 10 frames and 3 stored,
// frame 7 reads stored frame 1 and frame 10 gives null. The test for no stored frames also keeps
// the modulo from dividing by zero.
const faker3d::StoredFrame* Stored(const Clip* c, uint32_t frame) {
  if (frame >= c->file.frameCount || c->file.frames.empty()) return nullptr;
  return &c->file.frames[frame % c->file.frames.size()];
}

// The first pair wins when a key occurs twice.
const faker3d::Pair* FindPair(const Clip* c, const char* key) {
  for (const faker3d::Pair& p : c->file.meta)
    if (p.key == key) return &p;
  return nullptr;
}

// Copies bytes because the target pointer need not be aligned for a 16-bit write. 1.0 becomes
// 0x3C00.
void PutHalf(float v, uint8_t* to) {
  const _Float16 h = static_cast<_Float16>(v);
  std::memcpy(to, &h, 2);
}

// One sample of the frame: the track's, or the two tracks blended.
uint16_t Sample(const faker3d::StoredFrame& f, uint32_t track, const HdrSettings* hdr, size_t i) {
  // With HDR settings the track number plays no part: samples 1000 and 3000 at blend 0 give 2000.
  // Both tracks must hold pixels, which Decode checks beforehand.
  if (hdr) return faker3d::Blend(f.rgb[0][i], f.rgb[1][i], hdr->blend);
  return f.rgb[track][i];
}

// Decodes the stored frame into `buffer` as the pixel type asks.
Status Decode(const Clip* c, uint32_t track, uint32_t frame, uint32_t pixelType, void* buffer,
              size_t rowBytes, size_t size, const HdrSettings* hdr, Metadata* meta,
              const char* way) {
  const faker3d::StoredFrame* f = Stored(c, frame);
  // Blending reads the second track, which is empty in a one-track clip, so HDR settings are
  // refused there. A bad frame or track is reported even when the decode fault is set.
  if (!f || track >= c->file.tracks || (hdr && c->file.tracks != 2)) return kBadFrame;
  if (Fault("decode")) return kFaultStatus;
  // Comes after the fault test, so a faulted decode fails without the delay.
  if (const int ms = EnvNumber("QM_FAKER3D_DECODE_MS"); ms > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  const uint32_t w = c->file.width, h = c->file.height;
  // Any type other than 'BGR8' takes 6 bytes a pixel, and one that is not 'RB6I' either is written
  // as half floats below.
  const size_t bpp = pixelType == kPixelBGR8 ? 3 : 6;
  // The last row must have room for its padding as well: 100 pixels of 'RB6I' need rows of at
  // least 600 bytes, and with rows of 608 and a height of 10 the buffer must hold 6080.
  if (!buffer || rowBytes < w * bpp || size < rowBytes * h) return kBadBuffer;
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* row = static_cast<uint8_t*>(buffer) + y * rowBytes;
    for (uint32_t x = 0; x < w; ++x) {
      // Stored samples are packed without row padding, unlike the output: at width 4, pixel x 1 of
      // row 2 starts at sample 27.
      const size_t i = (size_t{y} * w + x) * 3;
      const uint16_t rgb[3] = {Sample(*f, track, hdr, i), Sample(*f, track, hdr, i + 1),
                               Sample(*f, track, hdr, i + 2)};
      uint8_t* px = row + x * bpp;
      if (pixelType == kPixelBGR8) {
        // Reverses the channel order and keeps the high byte, so 0xABCD becomes 0xAB without
        // rounding.
        for (int k = 0; k < 3; ++k) px[k] = static_cast<uint8_t>(rgb[2 - k] >> 8);
      } else if (pixelType == kPixelRGB16) {
        std::memcpy(px, rgb, 6);
      } else {
        // Scales the full 16-bit range to 0 to 1, so 65535 becomes exactly 1.0.
        for (int k = 0; k < 3; ++k) PutHalf(rgb[k] / 65535.0f, px + 2 * k);
      }
    }
  }
  // Reached only on success. The assignment replaces the old pairs, so a container used again does
  // not carry those of an earlier frame.
  if (meta) {
    meta->pairs = f->meta;
    meta->pairs.push_back({"decoded_by", way});
    if (Fault("framemeta"))
      for (int i = 0; i < 2000; ++i) meta->pairs.push_back({"extra" + std::to_string(i), "x"});
  }
  return kOk;
}

// Devices with indices 1 and 2 give "opencl 1,2".
std::string DeviceList(const std::vector<OpenClDevice>& devices) {
  std::string text = "opencl";
  for (size_t i = 0; i < devices.size(); ++i)
    text += (i ? "," : " ") + std::to_string(devices[i].index);
  return text;
}

// The Metal way's raw frame: its size, then the A track's samples.
struct RawHeader {
  // Three 32-bit fields make 12 bytes without padding, and the samples follow directly. The size
  // travels in the data because a ProcessJob has no clip to ask.
  uint32_t width, height, frame;
};
// A 4 x 2 clip needs 12 + 48 = 60 bytes. Zero means that the frame does not exist, and the
// decompress entry refuses it on that ground.
size_t RawSize(const Clip* c, uint32_t frame) {
  if (!Stored(c, frame)) return 0;
  return sizeof(RawHeader) + size_t{c->file.width} * c->file.height * 6;
}

// The caller owns the returned clip and gives it back through closeClip; a failed read frees it
// here and answers null with status 1.
Clip* OpenClip(const char* path, Status* status) {
  Clip* c = new Clip;
  if (!faker3d::ReadClip(path ? path : "", &c->file)) {
    delete c;
    *status = 1;
    return nullptr;
  }
  *status = kOk;
  return c;
}

// The entries are positional and must follow the order of Library's fields exactly. Neighbours
// such as width and height share a signature, so swapping them would still compile.
const Library kTable = {
    kLibraryRevision,
    sizeof(Library),
    [](uint32_t) { return static_cast<Status>(EnvNumber("QM_FAKER3D_INIT")); },
    [] {},
    OpenClip,
    [](Clip* c) { delete c; },
    [](const Clip* c) { return c->file.width; },
    [](const Clip* c) { return c->file.height; },
    [](const Clip* c) { return c->file.frameCount; },
    [](const Clip* c) { return c->file.frameRate; },
    [](const Clip* c) { return c->file.tracks; },
    [](const Clip* c) { return static_cast<uint32_t>(c->file.meta.size()); },
    [](const Clip* c, uint32_t i) {
      return i < c->file.meta.size() ? c->file.meta[i].key.c_str() : nullptr;
    },
    [](const Clip* c, uint32_t i) {
      return i < c->file.meta.size() ? c->file.meta[i].value.c_str() : nullptr;
    },
    [](const Clip* c, const char* key) { return FindPair(c, key) != nullptr; },
    [](const Clip* c, const char* key) {
      const faker3d::Pair* p = FindPair(c, key);
      // A missing key and a stored zero look alike here; clipMetaExists tells them apart.
      return p ? std::strtof(p->value.c_str(), nullptr) : 0.0f;
    },
    [](const Clip* c, const char* key) {
      const faker3d::Pair* p = FindPair(c, key);
      return p ? static_cast<int32_t>(std::strtol(p->value.c_str(), nullptr, 10)) : 0;
    },
    [](Clip* c, uint32_t frame) {
      const faker3d::StoredFrame* f = Stored(c, frame);
      return f ? OrNone(f->defaultTc) : nullptr;
    },
    [](Clip* c, uint32_t frame) {
      const faker3d::StoredFrame* f = Stored(c, frame);
      return f ? OrNone(f->absoluteTc) : nullptr;
    },
    [](Clip* c, uint32_t frame) {
      const faker3d::StoredFrame* f = Stored(c, frame);
      return f ? OrNone(f->edgeTc) : nullptr;
    },
    [](Clip* c, uint32_t track, uint32_t frame, const VideoDecodeJob* j) {
      return Decode(c, track, frame, j->pixelType, j->buffer, j->rowBytes, j->bufferSize, j->hdr,
                    j->meta, "cpu");
    },
    [] { return new Metadata; },
    [](Metadata* m) { delete m; },
    [](const Metadata* m) { return static_cast<uint32_t>(m->pairs.size()); },
    [](const Metadata* m, uint32_t i) {
      return i < m->pairs.size() ? m->pairs[i].key.c_str() : nullptr;
    },
    [](const Metadata* m, uint32_t i) {
      return i < m->pairs.size() ? m->pairs[i].value.c_str() : nullptr;
    },
    // RED Rocket
    [] { return static_cast<uint32_t>(EnvNumber("QM_FAKER3D_ROCKETS")); },
    [] { return new RocketOptions; },
    [](RocketOptions* o) { delete o; },
    [] { return new RocketDecoder; },
    [](RocketDecoder* d, int32_t, const RocketOptions* o) {
      d->open = o != nullptr;
      return d->open ? kOk : kNotStarted;
    },
    [](RocketDecoder* d) { delete d; },
    [](RocketDecoder*, size_t* rowBytes, uint32_t, bool) {
      // Without the fault the caller's value is left as it was, so it must hold a usable row size
      // before the call.
      if (Fault("rowbytes")) *rowBytes = 8;
      return kOk;
    },
    [](RocketDecoder* d, AsyncDecodeJob* const* jobs, size_t n) {
      // Refuses before anything is queued, so either the whole batch gets callbacks or none of it
      // does.
      if (!d->open || Fault("submit")) return kNotStarted;
      for (size_t i = 0; i < n; ++i) {
        AsyncDecodeJob* j = jobs[i];
        // Only the job pointer is captured, so the job, its buffer and its metadata must live
        // until the callback. The decode is the callback's argument and therefore finishes first;
        // the job is not touched afterwards.
        rawtest::Threads().Add([j] {
          j->callback(j, Decode(j->clip, j->track, j->frame, j->pixelType, j->buffer, j->rowBytes,
                                j->bufferSize, j->hdr, j->meta, "rocket"));
        });
      }
      return kOk;
    },
    // Metal
    [] { return new Decompressor; },
    [] { return int32_t{7}; },
    [](Decompressor* d, int32_t value, int32_t) {
      // Accepts only the value that decompressorDefault above hands out, so the two must change
      // together.
      d->open = value == 7;
      return d->open ? kOk : kNotStarted;
    },
    [](Decompressor* d) { d->open = false; },
    [](Decompressor* d) { delete d; },
    [](Decompressor*, const DecompressJob* j) {
      // Only the reported size grows; the decompress entry still checks the output against the
      // true size.
      return Fault("rawsize") ? size_t{3} << 30 : RawSize(j->clip, j->frame);
    },
    [](Decompressor* d, DecompressJob* j) {
      const size_t size = RawSize(j->clip, j->frame);
      // A refused job gets no callback, so its submitter must not wait for one.
      if (!d->open || size == 0 || !j->output || j->outputSize < size || Fault("submit"))
        return kNotStarted;
      rawtest::Threads().Add([j] {
        const Clip* c = j->clip;
        // Not checked for null, because the non-zero size above has already shown that the frame
        // is stored.
        const faker3d::StoredFrame* f = Stored(c, j->frame);
        const RawHeader header = {c->file.width, c->file.height, j->frame};
        std::memcpy(j->output, &header, sizeof header);
        std::memcpy(static_cast<uint8_t*>(j->output) + sizeof header, f->rgb[0].data(),
                    f->rgb[0].size() * 2);
        // The frame's pairs are delivered in this step, since the processing step has no metadata
        // container.
        if (j->meta) {
          j->meta->pairs = f->meta;
          j->meta->pairs.push_back({"decoded_by", "metal"});
        }
        j->callback(j, Fault("decode") ? kFaultStatus : kOk);
      });
      return kOk;
    },
    [] { return new MetalProcessor; },
    [](MetalProcessor* p, mtl::CommandQueue* q) {
      p->queue = q;
      return q ? kOk : kNotStarted;
    },
    [](MetalProcessor* p) { delete p; },
    [](MetalProcessor*, uint32_t mode, uint32_t pixelType) {
      ProcessJob* j = new ProcessJob;
      j->mode = mode;
      j->pixelType = pixelType;
      return j;
    },
    [](const ProcessJob* j) -> size_t {
      // Measures from the job's raw pointer and size, so both must be set before asking; otherwise
      // the answer is 0.
      if (!j->raw || j->rawSize < sizeof(RawHeader)) return 0;
      RawHeader h;
      std::memcpy(&h, j->raw, sizeof h);
      // Rows round up to 16 bytes and the whole to 512: width 5 gives 30, then 32, and 10 such
      // rows give 320, then 512. The processing entry repeats the row formula and must stay in
      // step.
      const size_t rowBytes = (size_t{h.width} * 6 + 15) / 16 * 16;
      return (rowBytes * h.height + 511) / 512 * 512 + (Fault("resultsize") ? 512 : 0);
    },
    [](MetalProcessor* p, ProcessJob* j, mtl::CommandQueue* q) {
      if (q != p->queue || !j->result || !j->input || !j->settings) return kNotStarted;
      RawHeader h;
      std::memcpy(&h, j->input->Contents(), sizeof h);
      // The raw frame as a one-track clip of its own.
      Clip raw;
      raw.file.width = h.width;
      raw.file.height = h.height;
      raw.file.frameCount = 1;
      faker3d::StoredFrame f;
      f.rgb[0].resize(size_t{h.width} * h.height * 3);
      std::memcpy(f.rgb[0].data(), static_cast<const uint8_t*>(j->input->Contents()) + sizeof h,
                  f.rgb[0].size() * 2);
      raw.file.frames.push_back(std::move(f));
      const size_t rowBytes = (size_t{h.width} * 6 + 15) / 16 * 16;
      // Runs on the calling thread, so the pixels are in the result buffer on return. The decode
      // fault and delay apply here too.
      return Decode(&raw, 0, 0, j->pixelType, j->result->Contents(), rowBytes, j->result->Length(),
                    nullptr, nullptr, "metal");
    },
    [](ProcessJob* j) { delete j; },
    [](const Clip* c, ImageSettings* s) {
      const faker3d::Pair* iso = FindPair(c, "iso");
      s->iso = iso ? std::strtof(iso->value.c_str(), nullptr) : 800;
      s->kelvin = 5600;
      return kOk;
    },
    // OpenCL
    [] { return new DecoderOptions; },
    [](DecoderOptions*, int32_t) {},
    [](DecoderOptions*, int32_t) {},
    [](DecoderOptions*, int32_t) {},
    [](DecoderOptions*, int32_t) {},
    [](DecoderOptions*, int32_t) {},
    [](DecoderOptions* o, const char* folder) { o->scratch = folder ? folder : ""; },
    [](DecoderOptions* o, const OpenClDevice* d) { o->devices.push_back(*d); },
    [](DecoderOptions* o) { delete o; },
    [](OpenClDevice* devices, size_t room, size_t* count) {
      const int n = EnvNumber("QM_FAKER3D_OPENCL");
      *count = 0;
      // Stops at the caller's room: 3 devices with room for 2 give a count of 2. Indices start at
      // 1.
      for (int i = 0; i < n && *count < room; ++i) {
        OpenClDevice& d = devices[(*count)++];
        std::snprintf(d.name, sizeof d.name, "Fake OpenCL device %d", i + 1);
        d.platform = 0;
        d.index = i + 1;
      }
      return kOk;
    },
    [](const DecoderOptions* o, GpuDecoder** out) {
      *out = nullptr;
      if (o->devices.empty()) return kNotStarted;
      *out = new GpuDecoder{o->devices};
      return kOk;
    },
    [](GpuDecoder* d) { delete d; },
    [](GpuDecoder*) { return new GpuDecodeJob; },
    [](GpuDecoder* d, GpuDecodeJob* j) {
      if (Fault("submit") || !j->settings) return kNotStarted;
      // Built before queuing and captured by value, so the worker does not need the decoder for
      // its text.
      const std::string way = DeviceList(d->devices);
      rawtest::Threads().Add([j, way] {
        j->callback(j, Decode(j->clip, j->track, j->frame, j->pixelType, j->buffer, j->rowBytes,
                              j->bufferSize, nullptr, j->meta, way.c_str()));
      });
      return kOk;
    },
    [](GpuDecodeJob* j) { delete j; },
};

}  // namespace

// C linkage keeps the name unmangled, so dlsym finds it under kLibraryEntryName, and default
// visibility exports it even from a build that hides symbols.
extern "C" __attribute__((visibility("default"))) const r3d::Library* R3dSdkLibrary(
    uint32_t revision) {
  // InitializeSdk turns a null table into kLibraryMismatch.
  return revision == r3d::kLibraryRevision ? &kTable : nullptr;
}
