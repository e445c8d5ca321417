/*
 * Starts and stops the ARRI libraries and hands requests to clips and the decoder. The constructor
 * starts the MXF library, and Configure then starts the SDK, the queue and the decoder; until both
 * of the latter exist, opens and stills are refused with a text. Errors thrown while a clip opens
 * or the decoder is built are caught here and become reply texts.
 */
#include "rawhost/arri/arri8imp.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "core/base/folders.h"
#include "core/taskqueue.h"
#include "rawhost/arri/arri8clip.h"
#include "rawhost/arri/arri8decoder.h"

namespace arri {

namespace {

// Per-file buffer of 32 MiB, then the library's further sizes; its static
// buffers stay off, so the last two words do not matter to it.
constexpr arrimxf_settings kMxfSettings = {{0x2000000, 16384, 2097152, 0, 2, 10000}};

constexpr const char* kNotConfigured = "Arri8Imp: not configured";

}  // namespace

Arri8Imp::Arri8Imp(AdvNetServer* server, const ArriLibraries& libraries)
    : AdvNetImpBase(server), libs(libraries) {
  if (!libs.Bound()) return;  // Configure says what is missing
  if (libs.mxfInit(&kMxfSettings) != 0)
    throw std::runtime_error("Arri8Imp: failed to initialise MXF library.");
  mxfStarted = true;
}

Arri8Imp::~Arri8Imp() {
  // The order matters: queued tasks use the decoder and both libraries, and the decoder holds SDK
  // objects, so each goes before what it depends on.
  FinishWork();
  delete decoder;
  if (sdkStarted) ArriImageSdk::uninitialize();
  if (mxfStarted) libs.mxfShutdown();
}

void Arri8Imp::FinishWork() {
  if (!queue) return;
  TaskQueue::Shutdown(queue);
  delete queue;
  // Makes a second call harmless and turns Configured() false until the next Configure.
  queue = nullptr;
}

const char* Arri8Imp::NoClipText() {
  return Configured() ? AdvNetImpBase::NoClipText() : kNotConfigured;
}

bool Arri8Imp::Configure(Str& text) {
  if (server->clips.Count()) {
    text.Set("Arri8Imp: cannot configure while clips are open");
    return false;
  }
  // Scanning stops at the first field that does not match: "4,2" sets the flags to 4 and the
  // workers to 2 and leaves poolThreads alone. The text must be read before it is emptied, as it
  // also carries the error back.
  std::sscanf(text.Text(), "%d,%d,%d", &deviceFlags, &workerCount, &poolThreads);
  text.Empty();
  if (!libs.Bound()) {
    text.Set(("ARRI SDK not found: " + libs.missing).c_str());
    return false;
  }
  ArriImageSdk::Bind(libs.sdk);
  if (ArriImageSdk::Result r = ArriImageSdk::initialize(nullptr, 0, {}, ""); !r) {
    text.Set(r.msg().c_str());
    return false;
  }
  sdkStarted = true;
  // The old queue is finished first because its tasks may still use the decoder replaced below.
  FinishWork();
  queue = new TaskQueue;
  // workerCount starts at 0, and a queue without workers would serve nothing, so at least one is
  // made.
  TaskQueue::Init(queue, 0, workerCount < 1 ? 1 : workerCount);
  try {
    // Built before the old one is deleted: a throw leaves the former decoder in place, or null the
    // first time, and then Configured() stays false although the queue runs.
    Arri8Decoder* made = new Arri8Decoder(server, deviceFlags);
    delete decoder;
    decoder = made;
  } catch (const std::exception& e) {
    text.Set(e.what());
    return false;
  }
  return true;
}

void Arri8Imp::OpenClip(int32_t slot, const char* path) {
  if (!Configured()) return server->SendOpenReply(slot, nullptr, kNotConfigured);
  Arri8Clip* clip = nullptr;
  try {
    clip = new Arri8Clip(libs, queue, decoder, server, path);
  } catch (const std::exception& e) {
    return server->SendOpenReply(slot, nullptr, e.what());
  }
  server->SendOpenReply(slot, clip, "");
}

void Arri8Imp::ReadStill(int32_t slot, const char* path, const AdvNetDecodeParams& params) {
  auto refuse = [&](const char* text) {
    server->SendFrameReply(slot, INVALID_CLIP_ID, 0, 0, -1, nullptr, 0, 0, nullptr, 0, nullptr,
                           text);
  };
  if (!Configured()) return refuse(kNotConfigured);
  const int64_t size = MeasureFile(path);
  std::ifstream stream(path, std::ios::binary);
  if (!stream.good()) return refuse("Arri file doesn't exist");
  if (size > kMaxStillBytes) return refuse("Arri8Imp: still image too large");
  // MeasureFile's 0 and -1 both give an empty buffer, which DecodeStill answers as an unreadable
  // header.
  std::vector<uint8_t> bytes(static_cast<size_t>(size > 0 ? size : 0));
  if (!bytes.empty()) stream.read(reinterpret_cast<char*>(bytes.data()), size);
  decoder->DecodeStill(bytes.data(), static_cast<int64_t>(bytes.size()), slot, params);
}

AdvNetImpBase* MakeArri8Imp(AdvNetServer* server) {
  std::string frameworks = AppBundlePath ? AppBundlePath : "";
  frameworks += "/Contents/Frameworks";
  return new Arri8Imp(server, BindArriLibraries(frameworks));
}

}  // namespace arri
