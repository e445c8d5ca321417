/*
 * Reads OpenEXR files into image buffers and writes frames and stills as OpenEXR. A read first
 * walks the header with its own code, then opens the file through the library and decodes it
 * straight into the buffer where the layout allows, or else in strips converted row by row. On the
 * writing side, Configure must set the size and channel flags first; WriteStill and WriteFrame
 * then convert pixels to top-down rows and share WriteFile, which replaces the target only after a
 * complete write. Library exceptions raised while reading or writing are caught in ReadEXRFile and
 * WriteFile and become a log line and an empty result.
 */
#include "image/exr.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <OpenEXR/ImfAttribute.h>
#include <OpenEXR/ImfBoxAttribute.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfDoubleAttribute.h>
#include <OpenEXR/ImfFloatAttribute.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfIntAttribute.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfRationalAttribute.h>
#include <OpenEXR/ImfStringAttribute.h>
#include <OpenEXR/ImfThreading.h>
#include <OpenEXR/ImfTimeCodeAttribute.h>
#include <OpenEXR/ImfVecAttribute.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/base/fileutil.h"
#include "core/base/localefree.h"
#include "core/base/replacing.h"
#include "core/usagerecord.h"
#include "image/halfconv.h"
#include "image/imgbuffer.h"
#include "image/readbuf_pvt.h"

// Drops each quoted stretch with its quotes: 'Cannot read "a.exr" now' keeps 'Cannot read ' and '
// now'. After an unclosed quote the rest is dropped too, so a cut-off name does not slip through.
// Null gives an empty text.
std::string WithoutQuotedParts(const char* text) {
  std::string out;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p != '"') {
      out += *p;
      continue;
    }
    const char* close = std::strchr(p + 1, '"');
    if (!close) break;
    p = close;
  }
  return out;
}

// An index into kCompressions, where 1 is "Run-length". New outputs and ParseSettings start from
// these two defaults, and an accepted settings dialog changes them for the whole process.
int EXRCompressionDefault = 1;
double EXRLevelDefault = 45.0;
// While this is null, EditSettings only parses the settings text and shows nothing.
int (*RunEXRSettingsDialog)(HWND owner, int* compression, double* level) = nullptr;

namespace {

// The library's output over a descriptor of ours, so that the file is
// written beside the one it replaces; a failed write is kept (the library
// drops what fails as it closes the file).
class FdStream : public Imf::OStream {
public:
  // The descriptor is borrowed: the stream neither closes it nor uses its file position.
  FdStream(int fdIn, const char* name) : Imf::OStream(name), fd(fdIn) {}
  void write(const char c[], int n) override {
    while (n > 0) {
      // Writes at the stream's own offset, so a seek only has to change that number. The library
      // seeks back to fill in its line offset table. A short write moves on by what was taken and
      // loops for the rest.
      const ssize_t w = pwrite(fd, c, static_cast<size_t>(n), static_cast<off_t>(at));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        // Set before the throw, because the exception may be swallowed while the library closes
        // the file; WriteFile reads the flag afterwards.
        failed = true;
        throw std::runtime_error("the EXR file could not be written");
      }
      c += w;
      n -= static_cast<int>(w);
      at += static_cast<uint64_t>(w);
    }
  }
  uint64_t tellp() override { return at; }
  void seekp(uint64_t pos) override { at = pos; }
  bool failed = false;

private:
  int fd;
  uint64_t at = 0;
};

struct CompressionRow {
  const char* name;
  Imf::Compression code;
};

// The index is what the outputs and the dialog pass around, while settings texts store the name.
// Changing a name makes stored texts fall back to the default compression; changing the order
// shifts the meaning of EXRCompressionDefault.
const CompressionRow kCompressions[kEXRCompressions] = {
    {"None", Imf::NO_COMPRESSION},     {"Run-length", Imf::RLE_COMPRESSION},
    {"ZIP-scanline", Imf::ZIPS_COMPRESSION}, {"ZIP-block", Imf::ZIP_COMPRESSION},
    {"PIZ Wavelet", Imf::PIZ_COMPRESSION},   {"PXR Lossy", Imf::PXR24_COMPRESSION},
    {"Block 4x4", Imf::B44_COMPRESSION},     {"Block 4x4 Flat", Imf::B44A_COMPRESSION},
    {"DWAA32 Lossy", Imf::DWAA_COMPRESSION}, {"DWAB256 Lossy", Imf::DWAB_COMPRESSION},
};

// The library registers its attribute types once per process.
// The library's thread pool gets a thread a core, unless the program set
// its size before.
void EnsureLibrary() {
  // Reads and outputs may start on several threads at once; call_once makes the later ones wait
  // until the library is ready.
  static std::once_flag once;
  std::call_once(once, [] {
    Imf::staticInitialize();
    if (Imf::globalThreadCount() == 0) Imf::setGlobalThreadCount(static_cast<int>(std::thread::hardware_concurrency()));
  });
}

// Rows read at a time: a few whole blocks of the largest kind (PIZ and
// PXR24 keep 32 rows, B44 and DWAB up to 256) for each pool thread, so
// that one call keeps the pool busy.
constexpr int kStrip = 16, kThreadedStrip = 512;

// Reads now running: a read alone uses the library's pool, reads side by
// side (the fetcher's workers) each decode on their own thread.
std::atomic<int> readsRunning{0};

// Counts a read for as long as the object lives, so the count also drops when the library throws.
// The flag is fixed at the start: a read that found the count at 0 keeps the pool even if others
// join it, and those others get false.
struct ReadCount {
  ReadCount() : alone(readsRunning.fetch_add(1) == 0) {}
  ~ReadCount() { readsRunning.fetch_sub(1); }
  const bool alone;
};

// Without an error log the text is dropped.
void LogFailure(const char* text) {
  if (!TheErrorLog) return;
  Str line;
  line.Printf("OpenEXR: %s", text);
  ErrorLog::LogStamped(TheErrorLog, line);
}

// A failed read also goes to the usage statistics, without the quoted
// parts of its text (the library quotes file and attribute names there).
void ReadFailed(const char* text) {
  LogFailure(text);
  RecordUsageEvent("OpenEXRexc", "Message", WithoutQuotedParts(text).c_str());
}

// The attribute lets the compiler check the arguments against the format text.
std::string Printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printed(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  CVFormat(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// The timecode text with its flag letters for the typed key.
std::string TimeCodeText(const Imf::TimeCode& t, bool withFlags) {
  // A semicolon before the frames marks drop-frame time: 01:02:03;04. With flags the same code
  // reads 01:02:03;04d.
  std::string s = Printed("%02d:%02d:%02d%s%02d", t.hours(), t.minutes(), t.seconds(),
                          t.dropFrame() ? ";" : ":", t.frame());
  if (!withFlags) return s;
  if (t.dropFrame()) s += "d";
  if (t.colorFrame()) s += "c";
  if (t.fieldPhase()) s += "f";
  if (t.bgf0()) s += "F0";
  if (t.bgf1()) s += "F1";
  if (t.bgf2()) s += "F2";
  return s;
}

// The attribute's type is found by trying the casts in turn. A type without a case here yields its
// type name, so the metadata still shows that the attribute exists.
std::string AttributeText(const Imf::Attribute& a) {
  using namespace Imf;
  if (auto* v = dynamic_cast<const IntAttribute*>(&a)) return Printed("%d", v->value());
  if (auto* v = dynamic_cast<const RationalAttribute*>(&a))
    return Printed("%d/%d", v->value().n, static_cast<int>(v->value().d));
  if (auto* v = dynamic_cast<const FloatAttribute*>(&a)) return Printed("%.6g", v->value());
  if (auto* v = dynamic_cast<const DoubleAttribute*>(&a)) return Printed("%.10g", v->value());
  if (auto* v = dynamic_cast<const StringAttribute*>(&a)) return v->value();
  if (auto* v = dynamic_cast<const V2iAttribute*>(&a)) return Printed("%d,%d", v->value().x, v->value().y);
  if (auto* v = dynamic_cast<const V2fAttribute*>(&a))
    return Printed("%.6f,%.6f", v->value().x, v->value().y);
  if (auto* v = dynamic_cast<const V3iAttribute*>(&a))
    return Printed("%d,%d,%d", v->value().x, v->value().y, v->value().z);
  if (auto* v = dynamic_cast<const V3fAttribute*>(&a))
    return Printed("%.6f,%.6f,%.6f", v->value().x, v->value().y, v->value().z);
  if (auto* v = dynamic_cast<const Box2iAttribute*>(&a))
    return Printed("%d,%d %d,%d", v->value().min.x, v->value().min.y, v->value().max.x, v->value().max.y);
  if (auto* v = dynamic_cast<const TimeCodeAttribute*>(&a)) return TimeCodeText(v->value(), true);
  return a.typeName();
}

// Focus and focal length from several attributes, by priority.
struct Lens {
  // Millimetre values chosen so far, with 0 for none. The priorities remember which attribute
  // supplied them, so the outcome does not depend on the order in which attributes are met.
  double focus = 0, focal = 0;
  int focusPriority = 0, focalPriority = 0;
};

// Handles attributes with a known name. The type must match as well as the name: a "focus" stored
// as text, for instance, is ignored here, though AttachMetadata still keeps it under its general
// key.
void NamedAttribute(ImgBuffer* b, const char* name, const Imf::Attribute& a, const std::string& text,
                    Lens* lens) {
  using namespace Imf;
  auto* f = dynamic_cast<const FloatAttribute*>(&a);
  auto* i = dynamic_cast<const IntAttribute*>(&a);
  auto* s = dynamic_cast<const StringAttribute*>(&a);
  // With a failed cast the value is 0, which the tests for a positive value below reject.
  const double fv = f ? f->value() : 0;
  const int iv = i ? i->value() : 0;
  // "focus" replaces whatever was there and sets priority 2, so the integer attribute can fill the
  // value only while "focus" has not been seen. A value of 2.5 is stored as 2500.
  if (f && !std::strcmp(name, "focus") && fv > 0) {
    lens->focus = fv * 1000;
    lens->focusPriority = 2;
  } else if (i && !std::strcmp(name, "lens_config.focus_distance_metric") && iv > 0 &&
             lens->focusPriority < 2) {
    lens->focus = iv;
    lens->focusPriority = 1;
  }
  static const char* const kCopies[][2] = {
      {"expTime", "exposure"}, {"aperture", "fnumber"}, {"isoSpeed", "iso"}, {"shutterAngle", "shutter"}};
  for (auto& c : kCopies)
    if (f && !std::strcmp(name, c[0])) b->MetaSet(c[1], text.c_str());
  // Ranks are 5 for pinholeFocalLength, 4 for nominalFocalLength, 2 for the lens_config value and
  // 1 for camera_focal; a source is taken only over a lower rank. If camera_focal "35000" gave 35,
  // a nominalFocalLength of 36 replaces it, and a pinholeFocalLength of 35.8 then replaces that.
  if (f && !std::strcmp(name, "pinholeFocalLength") && fv > 0 && lens->focalPriority < 5) {
    lens->focal = fv;
    lens->focalPriority = 5;
  } else if (f && !std::strcmp(name, "nominalFocalLength") && fv > 0 && lens->focalPriority <= 3) {
    lens->focal = fv;
    lens->focalPriority = 4;
  } else if (i && !std::strcmp(name, "lens_config.axial_nominal_focal_length") && iv > 0 &&
             lens->focalPriority <= 1) {
    lens->focal = iv * 0.001;
    lens->focalPriority = 2;
  } else if (s && !std::strcmp(name, "camera_focal") && CAtof(s->value().c_str()) > 0 &&
             lens->focalPriority < 1) {
    lens->focal = CAtof(s->value().c_str()) * 0.001;
    lens->focalPriority = 1;
  }
  if (s && !std::strcmp(name, "capDate")) {
    // Numbers missing from the text stay 0, so a date alone gives the time 00:00:00.
    int v[6] = {0, 0, 0, 0, 0, 0};
    std::sscanf(s->value().c_str(), "%d:%d:%d %d:%d:%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    b->MetaSet("shootDate", Printed("%04d-%02d-%02d", v[0], v[1], v[2]).c_str());
    b->MetaSet("shootTime", Printed("%02d:%02d:%02d", v[3], v[4], v[5]).c_str());
  }
  // Written as a fraction: "3/2" gives 1.5. A text without two numbers, or with a zero
  // denominator, sets no key.
  int num, den;
  if (s && !std::strcmp(name, "lensSqueezeFactor") &&
      std::sscanf(s->value().c_str(), "%d/%d", &num, &den) == 2 && den != 0)
    b->MetaSet("anamorphicSqueeze", Printed("%g", static_cast<double>(num) / den).c_str());
  // Goes by type alone, so a timecode attribute of any name sets this key, and the last one met
  // stays.
  if (auto* t = dynamic_cast<const TimeCodeAttribute*>(&a))
    b->MetaSet("timecode", TimeCodeText(t->value(), false).c_str());
}

// Each attribute is stored under its type and name, such as float_aperture, and the known ones
// again under the common keys. Focus and focal length are set anew after each attribute with the
// best value so far, so the last write holds the highest priority.
void AttachMetadata(ImgBuffer* b, const Imf::Header& h) {
  b->MetaSet("pixelAspect", Printed("%g", h.pixelAspectRatio()).c_str());
  Lens lens;
  for (Imf::Header::ConstIterator it = h.begin(); it != h.end(); ++it) {
    const Imf::Attribute& a = it.attribute();
    std::string text = AttributeText(a);
    std::string key = std::string(a.typeName()) + "_" + it.name();
    b->MetaSet(key.c_str(), text.c_str());
    NamedAttribute(b, it.name(), a, text, &lens);
    if (lens.focus != 0) b->MetaSet("focus", Printed("%g", lens.focus).c_str());
    if (lens.focal != 0) b->MetaSet("focal", Printed("%g", lens.focal).c_str());
  }
}

// Reads a zero-terminated name of at most `most` characters; false at the
// end of the file or for a longer name.
bool ReadName(std::FILE* f, int most, std::string* name) {
  name->clear();
  for (;;) {
    int c = std::fgetc(f);
    if (c == EOF) return false;
    if (c == 0) return true;
    // Tested before the character is added, so a name of exactly the greatest length still passes
    // when a zero byte follows it.
    if (static_cast<int>(name->size()) == most) return false;
    *name += static_cast<char>(c);
  }
}

// The library reads some values by their type rather than by their stated
// size: a fixed-size type reads its own length, a channel list runs to its
// empty name, a string vector and a preview carry lengths of their own. A
// value whose contents disagree with its size would put the library's reading
// out of step with ours, past the attributes checked here, so it is refused.
bool ValueMatchesSize(const std::string& type, const std::vector<uint8_t>& v) {
  static const struct {
    const char* type;
    size_t size;
  } kFixed[] = {{"box2i", 16}, {"box2f", 16}, {"chromaticities", 32}, {"compression", 1}, {"double", 8},
                {"envmap", 1},  {"float", 4},  {"int", 4},            {"keycode", 28},    {"lineOrder", 1},
                {"m33f", 36},   {"m33d", 72},  {"m44f", 64},          {"m44d", 128},      {"rational", 8},
                {"tiledesc", 9}, {"timecode", 8}, {"v2i", 8},          {"v2f", 8},         {"v2d", 16},
                {"v3i", 12},    {"v3f", 12},   {"v3d", 24},           {"deepImageState", 1}};
  // A fixed-size type is settled here, right or wrong; only the types with a length of their own
  // go on to the checks below.
  for (const auto& f : kFixed)
    if (type == f.type) return v.size() == f.size;
  const size_t n = v.size();
  // Reads a little-endian signed value; the caller must have made sure that four bytes are left at
  // this position.
  auto int32At = [&](size_t at) {
    return static_cast<int64_t>(static_cast<int32_t>(v[at] | v[at + 1] << 8 | v[at + 2] << 16 | uint32_t{v[at + 3]} << 24));
  };
  if (type == "chlist") {
    // An entry is a name, its zero byte and 16 bytes of settings. Channels "A" and "G" take 18
    // bytes each and the closing empty name one more, 37 in all. An entry that runs past the end
    // leaves the loop and is refused.
    for (size_t at = 0; at < n;) {
      const void* end = std::memchr(v.data() + at, 0, n - at);
      if (!end) return false;
      const size_t len = static_cast<const uint8_t*>(end) - (v.data() + at);
      if (len == 0) return at + 1 == n;  // the empty name ends the list
      at += len + 1 + 16;                // name, type, linear, reserved, sampling
    }
    return false;
  }
  if (type == "stringvector") {
    for (size_t at = 0; at < n;) {
      if (n - at < 4) return false;
      const int64_t len = int32At(at);
      // Compared with the bytes left after the length field, so a negative or oversized length
      // cannot move the position past the end.
      if (len < 0 || len > static_cast<int64_t>(n - at - 4)) return false;
      at += 4 + static_cast<size_t>(len);
    }
    return true;
  }
  if (type == "preview") {
    if (n < 8) return false;
    const uint64_t w = static_cast<uint32_t>(int32At(0)), h = static_cast<uint32_t>(int32At(4));
    // The width is bounded by division first, so that the product cannot wrap; a zero height is
    // settled before it could be a divisor. A 100 × 50 preview needs 100 × 50 × 4 + 8 = 20008
    // bytes.
    return h == 0 ? n == 8 : w <= (n - 8) / 4 / h && w * h * 4 + 8 == n;
  }
  if (type == "floatvector") return n % 4 == 0;
  return true;  // strings and unknown types are read by their size
}

// Walks the header attributes before the library sees them: an attribute
// that claims more bytes than the file holds would have the library
// allocate that much before it finds the file short. The first part's data
// window goes to `w`, `h` (0 when there is none): the library sizes its line
// buffers by it as it opens the file, so a window no buffer could take is
// refused before that.
bool AttributesFit(const char* path, int64_t fileSize, int64_t* w, int64_t* h) {
  *w = *h = 0;
  // The pointer closes the file on all the returns below.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(OpenRegularFile(path), std::fclose);
  uint8_t start[8];
  if (!f || std::fread(start, 1, 8, f.get()) != 8) return false;
  // The second four bytes of the file hold the format version in the low byte and feature flags
  // above it.
  const uint32_t version = start[4] | start[5] << 8 | start[6] << 16 | uint32_t{start[7]} << 24;
  const int most = (version & 0x400) ? 255 : 31;  // long names
  const bool multipart = version & 0x1000;
  std::string name, type;
  // An empty name ends a part's header. A single-part file is done after the first; a multi-part
  // file goes on until a header that is empty from the start.
  for (int part = 0;; ++part) {
    if (!ReadName(f.get(), most, &name)) return false;
    if (name.empty()) return part > 0;  // only the empty header after the parts
    while (!name.empty()) {
      if (!ReadName(f.get(), most, &type)) return false;
      uint8_t n[4];
      if (std::fread(n, 1, 4, f.get()) != 4) return false;
      const int32_t size = static_cast<int32_t>(n[0] | n[1] << 8 | n[2] << 16 | uint32_t{n[3]} << 24);
      // Checked against the bytes left from the current position, before the vector below is
      // allocated at that size.
      if (size < 0 || size > fileSize - ftello(f.get())) return false;
      std::vector<uint8_t> value(static_cast<size_t>(size));
      if (std::fread(value.data(), 1, value.size(), f.get()) != value.size() || !ValueMatchesSize(type, value))
        return false;
      if (part == 0 && name == "dataWindow" && type == "box2i") {
        // The corners are inclusive, so (0,0) to (1919,1079) gives 1920 × 1080. 64-bit values keep
        // the subtraction from overflowing when the corners lie at opposite ends of the 32-bit
        // range.
        int64_t box[4];
        for (int i = 0; i < 4; ++i)
          box[i] = static_cast<int32_t>(value[4 * i] | value[4 * i + 1] << 8 | value[4 * i + 2] << 16 |
                                        uint32_t{value[4 * i + 3]} << 24);
        *w = box[2] - box[0] + 1, *h = box[3] - box[1] + 1;
      }
      if (!ReadName(f.get(), most, &name)) return false;
    }
    if (!multipart) return true;
  }
}

// Half and float buffers hold R, G, B as the library gives them: the whole
// data window is read straight into the buffer in one call, which the
// library's pool decodes block by block on all its threads. Alpha goes
// through a plane of its own. False when the buffer is not laid out so.
bool ReadIntoBuffer(Imf::InputFile* file, const Imath::Box2i& dw, ImgBuffer* b, int kind, bool alpha) {
  ImgLayout layout{};
  void* pixels = nullptr;
  // All refusals come before anything is written, so the caller can fill the same buffer by strips
  // after a false result.
  if ((kind != kDepthHalf && kind != kDepthFloat) || !b->GetLayout(&layout, &pixels, nullptr) || !pixels ||
      layout.depth != kind || layout.channels != 3)
    return false;
  const bool half = kind == kDepthHalf;
  const Imf::PixelType type = half ? Imf::HALF : Imf::FLOAT;
  const size_t sample = half ? 2 : 4, w = static_cast<size_t>(layout.width), h = static_cast<size_t>(layout.height);
  const int64_t wide = layout.width, high = layout.height;
  // Alpha is decoded at the sample size of the colours and reduced to bytes afterwards, as the
  // buffer takes alpha in 8-bit rows.
  std::vector<uint8_t> alphaPlane(alpha ? sample * w * h : 0);
  Imf::FrameBuffer fb;
  static const char* const kNames[3] = {"R", "G", "B"};
  // The three slices interleave in one block: each starts its own sample further in and steps by a
  // whole pixel. Passing dw.min as the origin makes the window's first pixel land at the start of
  // the buffer even when the window does not begin at 0.
  for (int c = 0; c < 3; ++c)
    fb.insert(kNames[c], Imf::Slice::Make(type, static_cast<uint8_t*>(pixels) + c * sample, dw.min, wide, high, 3 * sample,
                                          static_cast<size_t>(layout.rowBytes)));
  if (alpha) fb.insert("A", Imf::Slice::Make(type, alphaPlane.data(), dw.min, wide, high, sample, sample * w, 1, 1, 1.0));
  file->setFrameBuffer(fb);
  file->readPixels(dw.min.y, dw.max.y);
  if (!alpha) return true;
  std::vector<uint8_t> row(w);
  for (size_t y = 0; y < h; ++y) {
    for (size_t x = 0; x < w; ++x) {
      const size_t i = y * w + x;
      const float a = half ? HalfToFloat(reinterpret_cast<const uint16_t*>(alphaPlane.data())[i])
                           : reinterpret_cast<const float*>(alphaPlane.data())[i];
      // Alpha is clamped into a byte, so 0.2 becomes 51 and values above 1 become 255.
      row[x] = static_cast<uint8_t>(imgread::ClampRound(255.0 * a, 255));
    }
    b->PutAlphaRow(0, static_cast<int>(y), static_cast<int>(w), row.data());
  }
  return true;
}

// Opens and decodes a file whose header has been checked. The buffer belongs to `made` until the
// final release, so an exception from the library at any point leaves it for the caller to free.
ImgBuffer* ReadOpened(const char* path, const ReadOptions* options, std::unique_ptr<ImgBuffer>* made) {
  ReadCount count;
  // With 0 threads the library decodes on the calling thread.
  const int threads = count.alone ? Imf::globalThreadCount() : 0;
  Imf::InputFile file(path, threads);
  const Imf::Header& header = file.header();
  const Imath::Box2i dw = header.dataWindow();
  const int64_t w = int64_t{dw.max.x} - dw.min.x + 1, h = int64_t{dw.max.y} - dw.min.y + 1;
  const Imf::Channel& g = header.channels()["G"];  // throws without "G"
  // A requested depth wins; -1 follows the type of the green channel, half for half and float for
  // the other types. Codes outside the known range fall back to 8 bits.
  int kind = options ? options->depthCode : -1;
  if (kind == -1) kind = g.type == Imf::HALF ? kDepthHalf : kDepthFloat;
  if (kind == kDepthHalfAlt) kind = kDepthHalf;
  if (kind < 0 || kind > 3) kind = kDepth8;
  // The size is judged at the chosen depth before the buffer is allocated.
  if (!imgread::SaneSize(w, h, kind, kind)) {
    ReadFailed("Image size does not fit");
    return nullptr;
  }
  made->reset(NewImgBuffer(static_cast<int>(w), static_cast<int>(h), kind, kind));
  ImgBuffer* b = made->get();
  if (!b) return nullptr;
  const bool keepAlpha = options && options->alphaRequest;
  // When alpha was asked for but the file has no "A" channel, the buffer is marked kAlphaRemoved
  // instead of getting a plane.
  b->AllocAlpha(keepAlpha ? (header.channels().findChannel("A") ? kAlphaPlane : kAlphaRemoved) : kAlphaNone);
  // Asked of the buffer and not taken from the request, so rows are stored only if the plane is
  // really there.
  const bool alpha = b->GetAlphaFormat() == kAlphaPlane;
  const float gain = imgread::RangeGain(options ? options->exposureStops : 0);

  const bool half = kind == kDepthHalf;
  // Half and float pixels keep the file's values, with the gain recorded as the white level. The
  // 8-bit and 16-bit paths below multiply the gain into the samples instead.
  if (ReadIntoBuffer(&file, dw, b, kind, alpha)) {
    b->SetWhiteLevel(gain);
    AttachMetadata(b, header);
    return made->release();
  }
  // A strip holds four interleaved samples a pixel, alpha included, whether or not alpha is kept.
  const size_t sample = half ? 2 : 4, pixel = 4 * sample;
  const int stripRows = threads > 0 ? kThreadedStrip : kStrip;
  std::vector<uint8_t> strip(pixel * static_cast<size_t>(w) * std::min<int64_t>(stripRows, h));
  std::vector<uint8_t> row8(3 * w), alphaRow(w);
  std::vector<uint16_t> row16(4 * w), rowHalf(3 * w);
  std::vector<float> rowFloat(3 * w);
  static const char* const kNames[4] = {"R", "G", "B", "A"};
  // The last strip may be shorter: 1080 rows in strips of 512 are read as 512, 512 and 56.
  for (int64_t y0 = 0; y0 < h; y0 += stripRows) {
    const int rows = static_cast<int>(std::min<int64_t>(stripRows, h - y0));
    Imf::FrameBuffer fb;
    // The slice origin moves with the strip, so that its first row lands at the start of the strip
    // memory. With dw.min.y = -10 and y0 = 512 that is file row 502. Channels the file lacks are
    // filled with 0, alpha with 1.
    for (int c = 0; c < 4; ++c)
      fb.insert(kNames[c], Imf::Slice::Make(half ? Imf::HALF : Imf::FLOAT, strip.data() + c * sample,
                                            Imath::V2i(dw.min.x, dw.min.y + static_cast<int>(y0)), w, rows,
                                            pixel, pixel * w, 1, 1, c == 3 ? 1.0 : 0.0));
    file.setFrameBuffer(fb);
    // The last row is inclusive, hence the 1 subtracted.
    file.readPixels(dw.min.y + static_cast<int>(y0), dw.min.y + static_cast<int>(y0) + rows - 1);
    for (int r = 0; r < rows; ++r) {
      const uint8_t* src = strip.data() + pixel * w * r;
      const int y = static_cast<int>(y0) + r;
      const int n = static_cast<int>(w);
      if (half) {
        const uint16_t* p = reinterpret_cast<const uint16_t*>(src);
        for (int x = 0; x < n; ++x)
          for (int k = 0; k < 3; ++k) rowHalf[3 * x + k] = p[4 * x + k];
        b->PutRowHalf(0, y, n, rowHalf.data());
        if (alpha)
          for (int x = 0; x < n; ++x) alphaRow[x] = imgread::ClampRound(255.0 * HalfToFloat(p[4 * x + 3]), 255);
      } else {
        const float* p = reinterpret_cast<const float*>(src);
        if (kind == kDepth8) {
          // 8-bit rows are blue, green, red, so k = 0 (red) goes to index 2. The gain applies to
          // the colours only; alpha is stored without it.
          for (int x = 0; x < n; ++x)
            for (int k = 0; k < 3; ++k) row8[3 * x + 2 - k] = imgread::ClampRound(gain * 255.0f * p[4 * x + k], 255);
          b->PutRow8(0, y, n, row8.data());
        } else if (kind == kDepth16) {
          for (int x = 0; x < n; ++x) {
            // 16-bit rows have four samples a pixel; the fourth is set to 0 below.
            for (int k = 0; k < 3; ++k) row16[4 * x + k] = imgread::ClampRound(gain * 65535.0f * p[4 * x + k], 65535);
            row16[4 * x + 3] = 0;
          }
          b->PutRow16(0, y, n, row16.data());
        } else {
          for (int x = 0; x < n; ++x)
            for (int k = 0; k < 3; ++k) rowFloat[3 * x + k] = p[4 * x + k];
          b->PutRowFloat(0, y, n, rowFloat.data());
        }
        if (alpha)
          for (int x = 0; x < n; ++x) alphaRow[x] = imgread::ClampRound(255.0 * p[4 * x + 3], 255);
      }
      if (alpha) b->PutAlphaRow(0, y, n, alphaRow.data());
    }
  }
  if (kind == kDepthHalf || kind == kDepthFloat) b->SetWhiteLevel(gain);
  AttachMetadata(b, header);
  return made->release();
}

}  // namespace

const char* EXRCompressionName(int index) {
  return index >= 0 && index < kEXRCompressions ? kCompressions[index].name : "None";
}

// Letter case is ignored. An unknown name gives -1, on which ParseSettings keeps the default.
int EXRCompressionIndex(const char* name) {
  for (int i = 0; i < kEXRCompressions; ++i)
    if (AsciiCaseCompare(kCompressions[i].name, name) == 0) return i;
  return -1;
}

// Null means failure. A file that cannot be opened or is empty returns without a log line; header,
// size and decoding failures are reported through ReadFailed.
ImgBuffer* ReadEXRFile(const char* path, const ReadOptions* options) {
  EnsureLibrary();
  // What is no regular file is said before an empty one is passed over.
  std::FILE* f = OpenRegularFile(path);
  if (!f) return nullptr;
  struct stat st;
  const bool sized = fstat(fileno(f), &st) == 0 && st.st_size > 0;
  std::fclose(f);
  if (!sized) return nullptr;
  int64_t w = 0, h = 0;
  if (!AttributesFit(path, st.st_size, &w, &h)) {
    ReadFailed("The header does not fit in the file");
    return nullptr;
  }
  // Tested at the smallest depth, as the final one is not known yet; ReadOpened repeats the test
  // at the depth it picks. A header without a data window passes here and is left to the library.
  if ((w != 0 || h != 0) && !imgread::SaneSize(w, h, kDepth8, kDepth8)) {
    ReadFailed("Image size does not fit");
    return nullptr;
  }
  // Declared outside the try block, so a buffer left behind by an exception is freed when this
  // function returns.
  std::unique_ptr<ImgBuffer> made;
  try {
    return ReadOpened(path, options, &made);
  } catch (const std::exception& e) {
    ReadFailed(e.what());
    return nullptr;
  }
}

// Writes the form ParseSettings reads back, for example "exr: <ZIP-block>,45".
void FormatEXRSettings(Str* settings, int compression, double level) {
  settings->Printf("exr: <%s>,%g", EXRCompressionName(compression), level);
}

EXRMovieOutput::EXRMovieOutput() : compression(EXRCompressionDefault), level(EXRLevelDefault) { EnsureLibrary(); }
EXRMovieOutput::~EXRMovieOutput() { delete[] depthRows; }

// Alpha alone is not enough for a job; it needs colour or depth.
int EXRMovieOutput::AcceptsJob(const SaveSeqJob* job) { return job && (job->rgb || job->depth) ? 1 : 0; }
int EXRMovieOutput::AcceptsChannels(const SaveSeqJob*) { return 1; }

// "none" means no compression with a fixed level of 45, while other texts start from the process
// defaults and replace what they state. An unknown name keeps the default compression, but its
// level is still read.
void EXRMovieOutput::ParseSettings(const char* settings) {
  if (!settings) settings = "";
  if (std::strcmp(settings, "none") == 0) {
    compression = 0;
    level = 45.0;
    return;
  }
  compression = EXRCompressionDefault;
  level = EXRLevelDefault;
  // Room for the 200 characters the format allows and the closing zero.
  char name[201];
  if (std::sscanf(settings, "exr: <%200[^>]>", name) == 1) {
    int i = EXRCompressionIndex(name);
    if (i >= 0) compression = i;
    if (const char* comma = std::strstr(settings, ">,")) level = CAtof(comma + 2);
  }
}

// A missing job or a refused path returns before the size, flags and compression change.
int EXRMovieOutput::Configure(const SaveSeqJob* job) {
  if (!job || !SetOutputPath(job->outputPath)) return 0;
  width = job->width;
  height = job->height;
  pixelAspect = static_cast<float>(job->pixelAspect);
  rgbFlag = job->rgb;
  alphaFlag = job->alpha;
  depthFlag = job->depth;
  ParseSettings(job->compression);
  return 1;
}

// Expects tightly packed top-down rows. A non-null `rgb` selects float colour, otherwise `rgbHalf`
// is written as half. The frame buffer only points into these arrays, so they must live until the
// call returns.
int EXRMovieOutput::WriteFile(const char* path, const float* rgb, const uint16_t* rgbHalf,
                              const uint16_t* alpha, const float* depth) {
  try {
    Imf::Header header(width, height, pixelAspect, Imath::V2f(0, 0), 1, Imf::INCREASING_Y, Imf::ZIP_COMPRESSION);
    // An index outside the table falls back to its first row, no compression.
    header.compression() = kCompressions[compression >= 0 && compression < kEXRCompressions ? compression : 0].code;
    // The level means something only to the two DWA methods, so the others go without the
    // attribute.
    if (header.compression() == Imf::DWAA_COMPRESSION || header.compression() == Imf::DWAB_COMPRESSION)
      header.insert("dwaCompressionLevel", Imf::FloatAttribute(static_cast<float>(level)));
    Imf::FrameBuffer fb;
    const size_t w = width;
    static const char* const kRGB[3] = {"R", "G", "B"};
    for (int c = 0; c < 3 && rgbFlag; ++c) {
      if (rgb) {
        header.channels().insert(kRGB[c], Imf::Channel(Imf::FLOAT));
        fb.insert(kRGB[c], Imf::Slice(Imf::FLOAT, (char*)(rgb + c), 12, 12 * w));
      } else {
        header.channels().insert(kRGB[c], Imf::Channel(Imf::HALF));
        fb.insert(kRGB[c], Imf::Slice(Imf::HALF, (char*)(rgbHalf + c), 6, 6 * w));
      }
    }
    if (alphaFlag) {
      header.channels().insert("A", Imf::Channel(Imf::HALF));
      fb.insert("A", Imf::Slice(Imf::HALF, (char*)alpha, 2, 2 * w));
    }
    // The channel is declared even when no depth was supplied; the library then writes zeros for
    // it, and the files of a sequence keep the same channels.
    if (depthFlag) {
      header.channels().insert("Z", Imf::Channel(Imf::FLOAT));
      if (depth) fb.insert("Z", Imf::Slice(Imf::FLOAT, (char*)depth, 4, 4 * w));
    }
    ReplacingFile out;
    if (!out.Open(path)) return 0;
    FdStream stream(out.Fd(), path);
    {
      // The inner block destroys the output file before Commit runs. Committing earlier would put
      // a file without its line offsets in place of the old one.
      Imf::OutputFile file(stream, header, Imf::globalThreadCount());
      file.setFrameBuffer(fb);
      file.writePixels(height);
    }  // the line offsets are written as the file closes
    return !stream.failed && out.Commit() ? 1 : 0;
  } catch (const std::exception& e) {
    LogFailure(e.what());
    return 0;
  }
}

// Writes the top-left part of the buffer at the configured size. Float buffers stay float; the
// other kinds are stored as half, and half buffers pass through a float row on the way.
int EXRMovieOutput::WriteStill(const char* path, ImgBuffer* buffer) {
  if (!path || !buffer || width <= 0 || height <= 0 || buffer->Wid() < width || buffer->Hei() < height ||
      !PixelBlockFits(width, height, 3, 4))
    return 0;
  const size_t w = width, n = w * height;
  const bool isFloat = buffer->FloatKind() == 2;
  std::vector<float> rgb;
  std::vector<uint16_t> halves, alpha;
  if (isFloat) rgb.resize(3 * n);
  else halves.resize(3 * n);
  if (alphaFlag) alpha.resize(n);
  std::vector<float> row(3 * w);
  std::vector<uint16_t> row16(4 * w);
  std::vector<uint8_t> row8(3 * w), a(w);
  // Only integer samples are divided by the white level: with a white of 2, a full 65535 is scaled
  // by 1 ÷ 131070 and comes to 0.5. Float and half rows are written as they are.
  const float white = buffer->GetWhiteLevel();
  for (int y = 0; y < height; ++y) {
    if (isFloat) {
      buffer->GetRowFloat(0, y, width, &rgb[3 * w * y]);
    } else if (buffer->FloatKind()) {
      buffer->GetRowFloat(0, y, width, row.data());
      FloatToHalfRow(row.data(), &halves[3 * w * y], 3 * width);
    } else if (buffer->Is16Bit()) {
      buffer->GetRow16(0, y, width, row16.data());
      Rgb16ToHalfRow(row16.data(), &halves[3 * w * y], width, 1.0f / (65535.0f * white));
    } else {
      buffer->GetRow8(0, y, width, row8.data());
      Bgr8ToHalfRow(row8.data(), &halves[3 * w * y], width, 1.0f / (255.0f * white));
    }
    if (alphaFlag) {
      buffer->GetAlphaRow(0, y, width, a.data());
      BytesToHalfRow(a.data(), 1, &alpha[w * y], width);
    }
  }
  // A null first array makes WriteFile take the half samples.
  return WriteFile(path, isFloat ? rgb.data() : nullptr, halves.data(), alpha.data(), nullptr);
}

// Keeps a copy for WriteFrame, which takes no depth argument, so it has to be called before the
// frame it belongs to.
int EXRMovieOutput::WriteDepth(const float* values) {
  if (!values || width <= 0 || height <= 0 || !PixelBlockFits(width, height, 1, 4)) return 0;
  const size_t w = width;
  delete[] depthRows;
  depthRows = new float[w * height];
  // The rows come bottom-up and are stored top-down: with a height of 4, row 0 is copied from row
  // 3.
  for (int y = 0; y < height; ++y) std::memcpy(depthRows + w * y, values + w * (height - 1 - y), 4 * w);
  return 1;
}

// Takes four bytes a pixel with alpha last, in bottom-up rows, and turns them top-down to match
// the stored depth.
int EXRMovieOutput::WriteFrame(const uint8_t* pixels, int) {
  int ok = 0;
  if (pixels && width > 0 && height > 0 && PixelBlockFits(width, height, 4, 2)) {
    const size_t w = width, n = w * height;
    std::vector<uint16_t> halves(3 * n), alpha(alphaFlag ? n : 0);
    for (int y = 0; y < height; ++y) {
      const uint8_t* src = pixels + 4 * w * (height - 1 - y);
      Rgba8ToHalfRow(src, &halves[3 * w * y], width, 1.0f / 255.0f);
      // Starts at the fourth byte and steps by four, picking only alpha out of the pixels.
      if (alphaFlag) BytesToHalfRow(src + 3, 4, &alpha[w * y], width);
    }
    ok = WriteFile(outputPath, nullptr, halves.data(), alpha.data(), depthRows);
  }
  // The number moves on after a failed frame as well, so later frames keep their places in the
  // sequence.
  AdvanceFrameNumber(outputPath, sizeof outputPath);
  return ok;
}

// Nothing is left to do, as WriteFile closes and commits each file before it returns.
int EXRMovieOutput::Finish() { return 1; }

// The text is parsed first, so the dialog opens with its values, and a call without an owner
// window still loads them into this object.
void EXRMovieOutput::EditSettings(HWND owner, Str* settings) {
  ParseSettings(settings ? settings->Text() : nullptr);
  if (!owner || !RunEXRSettingsDialog) return;
  int chosen = compression;
  // A result of 2 returns before the compression, the settings text or the defaults are changed.
  if (RunEXRSettingsDialog(owner, &chosen, &level) == 2) return;
  compression = chosen;
  if (settings) FormatEXRSettings(settings, compression, level);
  EXRCompressionDefault = compression;
  EXRLevelDefault = level;
}

int EXRMovieOutput::HasSettings() { return 1; }
int EXRMovieOutput::IsSequence() { return 1; }
int EXRMovieOutput::SupportsAlpha() { return 2; }
const char* EXRMovieOutput::DefaultExtension() { return "exr"; }
