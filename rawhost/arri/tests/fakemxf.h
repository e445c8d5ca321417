// A stand-in of ARRI's MXF library for the tests: the entry points read a
// small container of ours ("QMXF") only through the clip's callbacks, as
// the real library reads MXF, and hand back the records the helper reads.
// Knobs make a step fail.
//
// The container: the Header; `descriptiveSets` JSON documents, each a
// 32-bit length and its bytes; then per frame a content package (a 16-byte
// item header whose first word is the picture's length, then the picture:
// width x height x 3 16-bit samples) followed by its 452-byte dynamic
// metadata record.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "rawhost/arri/arrilibs.h"
#include "rawhost/arri/tests/fakearrisdk.h"

namespace fakemxf {

constexpr uint32_t kItemHeader = 16;
// Write copies exactly this many bytes from each record and DynMetadata refuses a smaller block,
// so both sides follow the struct's size.
constexpr uint32_t kRecordBytes = sizeof(arrimxf_dynamic_metadata);

// Turns 32 hex digits into 16 bytes, two digits a byte: "060e" gives 0x06, 0x0e. The string must
// hold all 32 digits, and std::stoi throws on a pair that does not start as a hex number.
inline void Label(uint8_t* out, const char* hex) {
  for (int i = 0; i < 16; ++i) out[i] = static_cast<uint8_t>(std::stoi(std::string(hex + 2 * i, 2), nullptr, 16));
}

// Write stores this struct as raw bytes and Open reads it back the same way, so the order and the
// sizes of the members are the file format. The members take 180 bytes and the 8-byte alignment
// pads them to 184.
struct Header {
  char magic[4] = {'Q', 'M', 'X', 'F'};
  uint32_t essence = kArriMxfArriRaw;
  uint64_t duration = 3;
  arrimxf_rational rate = {24, 1};
  uint32_t width = 64, height = 32;
  arrimxf_rational aspect = {2, 1};
  // Write replaces this with the number of documents in the clip, so a value set by a test does
  // not reach the file.
  uint32_t descriptiveSets = 0;
  uint32_t tcDrop = 2;  // 0, 1; 2: no timecode descriptor
  arrimxf_rational tcRate = {24, 1};
  uint32_t tcBase = 24;
  uint32_t identifications = 0;
  uint64_t startTimecode = 0;
  uint8_t stamp[8] = {};  // the first identification's timestamp
  // These have no initializers; the constructor must fill each one, or indeterminate bytes would
  // go into the file.
  uint8_t coding[16], colorimetric[16], cfa[16], model[16], primaries[16], transfer[16];
  uint8_t flipPresent = 0, flip = 0, reserved[2] = {};
  Header() {
    Label(coding, "060e2b340401010d0401020102010101");
    Label(colorimetric, "060e2b340401010d0e17010202080000");
    Label(cfa, "060e2b340401010d0e17010101010000");
    Label(model, "060e2b340401010d0e17010201030000");
    Label(primaries, "060e2b340401010d0e17010203020000");
    Label(transfer, "060e2b340401010d0e17010204020000");
  }
};
static_assert(sizeof(Header) == 184, "the container's header");

// The frame's samples: R, G, B of each pixel, row by row.
inline std::vector<uint16_t> Pattern(uint32_t w, uint32_t h, uint32_t frame) {
  // The size_t factor comes first so that the whole product is computed in size_t, not in 32 bits.
  std::vector<uint16_t> rgb(size_t{3} * w * h);
  // The value depends on both the position and the frame, so a test can tell a wrong offset from a
  // wrong frame. Sample 300 of frame 1 is 77100 + 4099 = 81199, which wraps to 15663.
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint16_t>((i * 257 + frame * 4099) & 0xFFFF);
  return rgb;
}

// A record for a frame at `rate` with an exposure of 1/48 s.
inline std::vector<uint8_t> Record(arrimxf_rational rate) {
  std::vector<uint8_t> r(kRecordBytes, 0);
  // Each pair is a byte offset in the record and the 32-bit value to store there; the bytes not
  // named here or below stay zero.
  const uint32_t words[][2] = {{412, 1}, {416, 48}, {424, 800}, {436, rate.numerator}, {440, rate.denominator}};
  for (const auto& w : words) std::memcpy(r.data() + w[0], &w[1], 4);
  const uint16_t kelvin = 5600;
  std::memcpy(r.data() + 430, &kelvin, 2);
  return r;
}

struct Clip {
  Header h;
  std::vector<std::string> descriptive;
  std::vector<std::vector<uint8_t>> records;  // per frame; none: Record(h.rate)
};

// With packages at -1 the file gets as many frames as the header's duration. Another count leaves
// the duration as it is, so packages = 1 with duration 3 gives a file that ends after its first
// frame.
inline void Write(const std::string& path, const Clip& c, int64_t packages = -1) {
  Header h = c.h;
  // Open walks exactly this many length-prefixed documents to find the first frame, so the count
  // must match what is written below.
  h.descriptiveSets = static_cast<uint32_t>(c.descriptive.size());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&h), sizeof h);
  for (const std::string& d : c.descriptive) {
    const uint32_t n = static_cast<uint32_t>(d.size());
    out.write(reinterpret_cast<const char*>(&n), 4);
    out.write(d.data(), n);
  }
  const int64_t frames = packages >= 0 ? packages : static_cast<int64_t>(h.duration);
  for (int64_t f = 0; f < frames; ++f) {
    const std::vector<uint16_t> rgb = Pattern(h.width, h.height, static_cast<uint32_t>(f));
    // Two bytes a sample: 64 x 32 gives 6144 samples and a length of 12288. PackageBytes must come
    // to the same sum plus the item header.
    uint32_t item[4] = {static_cast<uint32_t>(rgb.size() * 2), 0, 0, 0};
    out.write(reinterpret_cast<const char*>(item), sizeof item);
    out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size() * 2));
    // Frames beyond the end of the list get the default record. A record given by a test must hold
    // at least kRecordBytes, since that many bytes are written whatever its size.
    const std::vector<uint8_t> r =
        static_cast<size_t>(f) < c.records.size() ? c.records[static_cast<size_t>(f)] : Record(h.rate);
    out.write(reinterpret_cast<const char*>(r.data()), kRecordBytes);
  }
}
inline void Write(const std::string& path, const Header& h, int64_t packages = -1) {
  Write(path, Clip{h, {}, {}}, packages);
}

struct Knobs {
  // Each entry point compares the whole text with its own step's name, so one step fails at a
  // time; "offset 2" fails CpOffset for frame 2 and no other.
  std::string failing;  // "open", "duration", "rate", "offset 2", "cpdata", ...
  int inits = 0, shutdowns = 0, opens = 0, closes = 0;
  // The starting -2 remains until Open has done that read.
  int64_t endRead = -2;  // bytes a read of 0 from the end gave at the last open
};
inline Knobs knobs;

// What an arrimxf_file handle really points to. It owns everything the getters hand out, so their
// pointers last until Close. The members point at each other (picture at raw, sets into json, list
// into sets), so a File must stay where it was allocated and not be copied.
struct File {
  arrimxf_callbacks cb;
  Header h;
  uint64_t frames0 = 0;  // offset of the first content package
  arrimxf_arriraw_descriptor raw{};
  arrimxf_texture_descriptor texture{};
  arrimxf_color_descriptor color{};
  arrimxf_picture_descriptor picture{};
  std::vector<std::string> json;
  std::vector<arrimxf_descriptive_set> sets;
  arrimxf_descriptive_list list{};
  arrimxf_timecode_descriptor tc{};
  arrimxf_dynamic_metadata record{};
};
inline File* Of(arrimxf_file* f) { return reinterpret_cast<File*>(f); }
// The 64-bit 6 is three samples of two bytes and keeps the product from wrapping: 64 x 32 gives 16
// + 12288 = 12304. The metadata record is not included.
inline uint64_t PackageBytes(const Header& h) { return kItemHeader + uint64_t{6} * h.width * h.height; }

// Succeeds only when the callback delivers all n bytes; a short read at the end of the file counts
// as a failure.
inline bool Read(File* f, int64_t at, void* out, uint64_t n) {
  arrimxf_media_buffer buf{static_cast<uint8_t*>(out), n, 0, 0, 0};
  return f->cb.read(&buf, 0, {at, 0}, n, f->cb.user) == static_cast<int64_t>(n);
}

// Needs the header already read. The stored, sampled and display sizes are all the same here, and
// the sub-descriptors are linked by pointers into the same File.
inline void Describe(File* f) {
  const Header& h = f->h;
  std::memcpy(f->raw.imageProcessingModel, h.model, 16);
  std::memcpy(f->raw.colorimetricDataSet, h.colorimetric, 16);
  std::memcpy(f->raw.colorFilterArrayLayout, h.cfa, 16);
  f->raw.flipPresent = h.flipPresent;
  f->raw.flip = h.flip;
  std::memcpy(f->color.colorPrimaries, h.primaries, 16);
  std::memcpy(f->color.transferCharacteristic, h.transfer, 16);
  arrimxf_picture_descriptor& p = f->picture;
  p.storedWidth = p.sampledWidth = p.displayWidth = h.width;
  p.storedHeight = p.sampledHeight = p.displayHeight = h.height;
  p.aspectRatio = h.aspect;
  std::memcpy(p.pictureEssenceCoding, h.coding, 16);
  p.arriRaw = &f->raw;
  p.texture = &f->texture;
  p.color = &f->color;
  f->tc = {h.tcRate, static_cast<uint16_t>(h.tcBase), 0, static_cast<uint8_t>(h.tcDrop)};
}

// The call is counted before the words are checked, so a refused call shows in the counter too.
inline int32_t Init(const arrimxf_settings* s) {
  ++knobs.inits;
  return s->words[0] == 0x2000000 ? 0 : -1;
}
inline void Shutdown() { ++knobs.shutdowns; }
inline arrimxf_file* Open(int32_t mode, int32_t* error, const arrimxf_callbacks* cb) {
  ++knobs.opens;
  // The callbacks are copied, so the caller's struct may go after Open, but whatever its user
  // pointer refers to must outlive the handle.
  File* f = new File{*cb, {}};
  int64_t size = 0;
  cb->size(&size, cb->user);
  uint8_t one = 0;
  arrimxf_media_buffer end = {&one, 1, 0, 0, 0};
  // Asks for one byte at the very end, where none is left. The result is only recorded for the
  // tests and does not decide whether the open succeeds.
  knobs.endRead = cb->read(&end, 0, {0, kArriMxfFromEnd}, 1, cb->user);
  // The order matters: the magic is compared only once the header has been read whole. The "open"
  // knob comes last, so the callbacks have been used even when the failure is forced.
  bool ok = mode == kArriMxfOpenMode && size >= static_cast<int64_t>(sizeof(Header)) &&
            Read(f, 0, &f->h, sizeof(Header)) && std::memcmp(f->h.magic, "QMXF", 4) == 0 &&
            knobs.failing != "open";
  uint64_t at = sizeof(Header);
  for (uint32_t i = 0; ok && i < f->h.descriptiveSets; ++i) {
    uint32_t n = 0;
    // The length is held against the file's size before a string of that length is allocated, so a
    // damaged length ends the open instead.
    ok = Read(f, static_cast<int64_t>(at), &n, 4) && n <= static_cast<uint64_t>(size);
    std::string text(ok ? n : 0, '\0');
    ok = ok && Read(f, static_cast<int64_t>(at + 4), text.data(), n);
    f->json.push_back(text);
    // Past the length word and its text: with a single document of 10 bytes the first frame is at
    // 184 + 4 + 10 = 198.
    at += 4 + n;
  }
  if (!ok) {
    // The caller gets no handle to close, so the File is freed here and the closes counter does
    // not move.
    delete f;
    *error = 17;
    return nullptr;
  }
  f->frames0 = at;
  // The pointers are taken only after json has its final size; growing the vector moves its
  // strings, and a short string's bytes can move with it.
  for (const std::string& j : f->json) {
    arrimxf_descriptive_set s{};
    s.json = j.data();
    s.length = j.size();
    f->sets.push_back(s);
  }
  f->list = {static_cast<uint32_t>(f->sets.size()), f->sets.data()};
  Describe(f);
  *error = 0;
  return reinterpret_cast<arrimxf_file*>(f);
}
inline int32_t Close(arrimxf_file* f) {
  ++knobs.closes;
  delete Of(f);
  return 0;
}
// As in the getters below that a knob can fail, the output is written even when the result is an
// error. Each step has its own negative code, so a test can tell which one failed.
inline int32_t Duration(arrimxf_file* f, uint64_t* n) {
  *n = Of(f)->h.duration;
  return knobs.failing == "duration" ? -3 : 0;
}
inline int32_t Essence(arrimxf_file* f, uint32_t* video, uint32_t* sound) {
  *video = Of(f)->h.essence;
  *sound = 4;
  return knobs.failing == "essence" ? -4 : 0;
}
// The last two outputs are ignored and keep whatever the caller had in them.
inline int32_t Rate(arrimxf_file* f, arrimxf_rational* r, uint32_t*, uint32_t*) {
  *r = Of(f)->h.rate;
  return knobs.failing == "rate" ? -5 : 0;
}
inline int32_t Picture(arrimxf_file* f, const arrimxf_picture_descriptor** p) {
  *p = &Of(f)->picture;
  return knobs.failing == "picture" ? -6 : 0;
}
inline int32_t CpSizes(arrimxf_file*, arrimxf_cp_sizes_record* s) {
  s->videoElementOffset = 0;
  s->videoItemHeaderSize = kItemHeader;
  return knobs.failing == "cpsizes" ? -7 : 0;
}
// Frames have a fixed stride of package plus record: 12304 + 452 = 12756 at the default size, so
// frame 2 without documents starts at 184 + 25512 = 25696. The index is not held against the
// duration.
inline uint64_t FrameAt(File* f, uint64_t i) { return f->frames0 + i * (PackageBytes(f->h) + kRecordBytes); }
inline int32_t CpOffset(arrimxf_file* f, uint64_t i, uint64_t* off) {
  *off = FrameAt(Of(f), i);
  return knobs.failing == "offset " + std::to_string(i) ? -8 : 0;
}
inline int32_t CpLength(arrimxf_file* f, uint64_t, uint32_t* n) {
  *n = static_cast<uint32_t>(PackageBytes(Of(f)->h));
  return knobs.failing == "cplength" ? -9 : 0;
}
// The picture's length from the package's item header.
inline int32_t CpData(arrimxf_file*, uint64_t, arrimxf_media_buffer* b) {
  // The frame index is not used: the length comes from the buffer, so the caller must have read
  // the start of the package into it first.
  if (knobs.failing == "cpdata" || b->capacity < kItemHeader) return -10;
  uint32_t n;
  std::memcpy(&n, b->data, 4);
  b->pictureValueLength = n;
  return 0;
}
// Without documents the list is null while the result is still 0, so callers must test the
// pointer.
inline int32_t Descriptive(arrimxf_file* f, const arrimxf_descriptive_list** l) {
  *l = Of(f)->list.count ? &Of(f)->list : nullptr;
  return 0;
}
// The record follows its package directly. The "huge record" knob keeps the offset right but
// reports 2^40 bytes, to show what the caller does with such a size.
inline int32_t CpMetadataOffset(arrimxf_file* f, uint64_t i, uint64_t* off, uint64_t* size) {
  *off = FrameAt(Of(f), i) + PackageBytes(Of(f)->h);
  *size = knobs.failing == "huge record" ? uint64_t{1} << 40 : kRecordBytes;
  return knobs.failing == "metaoffset" ? -11 : 0;
}
inline int32_t DynMetadata(arrimxf_file* f, const arrimxf_block* b, const arrimxf_dynamic_metadata** r) {
  if (knobs.failing == "dyn" || b->size < kRecordBytes) return -12;
  // There is one record per File, so the next call overwrites what an earlier returned pointer
  // shows.
  std::memcpy(Of(f)->record.bytes, b->data, kRecordBytes);
  *r = &Of(f)->record;
  return 0;
}
inline int32_t StartTimecode(arrimxf_file* f, uint64_t* n) {
  *n = Of(f)->h.startTimecode;
  return 0;
}
inline int32_t TimecodeDescriptor(arrimxf_file* f, const arrimxf_timecode_descriptor** d) {
  *d = Of(f)->h.tcDrop < 2 ? &Of(f)->tc : nullptr;
  return *d ? 0 : -13;
}
inline int32_t IdentificationCount(arrimxf_file* f, uint32_t* n) {
  *n = Of(f)->h.identifications;
  return 0;
}
// Writes 8 bytes into the first record and leaves everything else as the caller had it. The array
// must have at least one record, even though the count can be 0.
inline int32_t Identifications(arrimxf_file* f, arrimxf_identification* records) {
  std::memcpy(records[0].bytes + 824, Of(f)->h.stamp, 8);
  return 0;
}
// The size includes the terminator: "ABCDE" into 4 bytes gives "ABC", and a size of 0 writes
// nothing. Each unit is narrowed to one char, so only ASCII comes through unchanged.
inline int32_t Utf16ToText(const uint16_t* text, char* out, uint32_t size) {
  uint32_t i = 0;
  for (; i + 1 < size && text[i]; ++i) out[i] = static_cast<char>(text[i]);
  if (size) out[i] = 0;
  return 0;
}

// Both libraries' knobs back to their defaults, the SDK bound in process.
inline void ResetFakes() {
  // The knobs are shared by the whole process, so one test's forced failure and counts would
  // otherwise carry into the next.
  knobs = {};
  fakesdk::Reset();
  ArriImageSdk::Bind(&fakesdk::TheLibrary());
}

// Fills the table with the functions above, so code that calls through it runs against the
// container instead of the real library.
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
  l.mxfCpLength = CpLength;
  l.mxfCpData = CpData;
  l.mxfDescriptive = Descriptive;
  l.mxfCpMetadataOffset = CpMetadataOffset;
  l.mxfDynMetadata = DynMetadata;
  l.mxfStartTimecode = StartTimecode;
  l.mxfTimecodeDescriptor = TimecodeDescriptor;
  l.mxfIdentificationCount = IdentificationCount;
  l.mxfIdentifications = Identifications;
  l.mxfUtf16ToText = Utf16ToText;
  l.sdk = &fakesdk::TheLibrary();
  return l;
}

}  // namespace fakemxf
