// A stand-in of ARRI's MXF library and Image SDK for the tests: the entry
// points read a small container of ours ("QMXF") only through the clip's
// callbacks, as the real library reads MXF. Knobs make a step fail.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "rawhost/arri/arrilibs.h"

namespace fakemxf {

// The container: this header, then `duration` content packages of 16 bytes.
struct Header {
  char magic[4] = {'Q', 'M', 'X', 'F'};
  uint32_t essence = kArriMxfArriRaw;
  uint64_t duration = 3;
  arrimxf_rational rate = {24, 1};
  uint32_t width = 64, height = 32;
  arrimxf_rational aspect = {2, 1};
};

inline void Write(const std::string& path, const Header& h, int64_t packages = -1) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&h), sizeof h);
  std::vector<char> body(static_cast<size_t>(16 * (packages >= 0 ? packages : h.duration)), 7);
  out.write(body.data(), static_cast<std::streamsize>(body.size()));
}

struct Knobs {
  std::string failing;      // "open", "duration", "rate", "offset 2", ...
  std::string sdkMessage;   // the SDK fails to start with it
  int inits = 0, shutdowns = 0, opens = 0, closes = 0;
  int64_t endRead = -2;     // bytes a read of 0 from the end gave at the last open
};
inline Knobs knobs;

struct File {
  arrimxf_callbacks cb;
  Header h;
  arrimxf_picture_descriptor picture;
};

inline int32_t Init(const arrimxf_settings* s) {
  ++knobs.inits;
  return s->words[0] == 0x2000000 ? 0 : -1;
}
inline void Shutdown() { ++knobs.shutdowns; }
inline arrimxf_file* Open(int32_t mode, int32_t* error, const arrimxf_callbacks* cb) {
  ++knobs.opens;
  File* f = new File{*cb, {}, {}};
  uint8_t bytes[sizeof(Header)];
  arrimxf_media_buffer buf = {bytes, sizeof bytes};
  int64_t size = 0;
  cb->size(&size, cb->user);
  uint8_t one = 0;
  arrimxf_media_buffer end = {&one, 1};
  knobs.endRead = cb->read(&end, 0, {0, kArriMxfFromEnd}, 1, cb->user);
  bool ok = mode == kArriMxfOpenMode && size >= static_cast<int64_t>(sizeof bytes) &&
            cb->read(&buf, 0, {0, 0}, sizeof bytes, cb->user) == sizeof bytes &&
            std::memcmp(bytes, "QMXF", 4) == 0 && knobs.failing != "open";
  if (!ok) {
    delete f;
    *error = 17;
    return nullptr;
  }
  std::memcpy(&f->h, bytes, sizeof bytes);
  f->picture = {f->h.width, f->h.height, f->h.aspect};
  *error = 0;
  return reinterpret_cast<arrimxf_file*>(f);
}
inline File* Of(arrimxf_file* f) { return reinterpret_cast<File*>(f); }
inline int32_t Close(arrimxf_file* f) {
  ++knobs.closes;
  delete Of(f);
  return 0;
}
inline int32_t Duration(arrimxf_file* f, uint64_t* n) {
  *n = Of(f)->h.duration;
  return knobs.failing == "duration" ? -3 : 0;
}
inline int32_t Essence(arrimxf_file* f, uint32_t* video, uint32_t* sound) {
  *video = Of(f)->h.essence;
  *sound = 4;
  return knobs.failing == "essence" ? -4 : 0;
}
inline int32_t Rate(arrimxf_file* f, arrimxf_rational* r, uint32_t*, uint32_t*) {
  *r = Of(f)->h.rate;
  return knobs.failing == "rate" ? -5 : 0;
}
inline int32_t Picture(arrimxf_file* f, const arrimxf_picture_descriptor** p) {
  *p = &Of(f)->picture;
  return knobs.failing == "picture" ? -6 : 0;
}
inline int32_t CpSizes(arrimxf_file*, arrimxf_cp_sizes_record* s) {
  s->bytes[0] = 16;
  return knobs.failing == "cpsizes" ? -7 : 0;
}
inline int32_t CpOffset(arrimxf_file*, uint64_t i, uint64_t* off) {
  *off = sizeof(Header) + 16 * i;
  return knobs.failing == "offset " + std::to_string(i) ? -8 : 0;
}
inline int32_t SdkInitialize(char* message, int32_t size) {
  if (const char* m = std::getenv("QM_FAKEARRI_SDK_MESSAGE")) knobs.sdkMessage = m;
  if (knobs.sdkMessage.empty()) return 1;
  std::snprintf(message, static_cast<size_t>(size), "%s", knobs.sdkMessage.c_str());
  return 0;
}
inline void SdkUninitialize() {}

inline arri::ArriLibraries Libraries() {
  arri::ArriLibraries l;
  l.mxfInit = Init;
  l.mxfShutdown = Shutdown;
  l.mxfOpen = Open;
  l.mxfClose = Close;
  l.mxfDuration = Duration;
  l.mxfEssenceTypes = Essence;
  l.mxfFrameRate = Rate;
  l.mxfPictureDescriptor = Picture;
  l.mxfCpSizes = CpSizes;
  l.mxfCpOffset = CpOffset;
  l.sdkInitialize = SdkInitialize;
  l.sdkUninitialize = SdkUninitialize;
  return l;
}

}  // namespace fakemxf
