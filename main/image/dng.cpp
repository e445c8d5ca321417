/*
 * Renders a DNG through LibRaw into an ImgBuffer, and serves a numbered run of such files as a
 * Reader. While LibRaw parses the header, CollectExif gathers tag values into an ExifTags table;
 * Render then decodes the pixels, copies them row by row in the requested depth and turns the
 * table into metadata. DNGReader::Open must succeed first: it builds the list of paths indexed by
 * frame offset and takes the sequence size from the first file. ReadFrame depends on both, and
 * answers with a placeholder of that size when a frame is missing, unreadable or differently
 * sized.
 */
#include "image/dng.h"

#include <libraw/libraw.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "image/advreader.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "image/placeholder.h"
#include "image/readimage.h"
#include "platform/kernel.h"

namespace {

// A DNG may claim any size in a few bytes of header, and LibRaw allocates
// the raw and the rendered image before reading pixels: refuse sizes past
// the largest sensors made (about 150 megapixels).
constexpr int64_t kMaxDNGPixels = int64_t{1} << 28;

// The EXIF values as LibRaw's parser meets them: TIFF tags of IFD 0 come
// with (1 << 20) added, the EXIF directory's as they are.
struct ExifValue {
  int type = 0;
  std::vector<uint8_t> bytes;
};
// Filled by CollectExif during open_file and read once the pixels are copied; a tag met twice
// keeps its last value.
struct ExifTags {
  std::map<int, ExifValue> tags;
};

constexpr int kIfd0 = 1 << 20;
constexpr int kMaxExifBytes = 65536;

// LibRaw calls this with the stream standing at the value's data. Bytes are kept in file order and
// later read by plain memcpy, which suits little-endian files (order mark 0x4949) on a
// little-endian host.
void CollectExif(void* context, int tag, int type, int len, unsigned int ord, void* ifp, INT64) {
  // Bytes per element by TIFF type code, 1 to 13; index 0 is filler. A rational (5 or 10) is two
  // 32-bit halves, so 8.
  static const int kTypeBytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
  if (type <= 0 || type > 13 || len <= 0) return;
  // Widened before multiplying: len may be near 2^31, and times 8 that would overflow an int.
  int64_t n = int64_t{len} * kTypeBytes[type];
  if (n > kMaxExifBytes || ord != 0x4949) {
    // Big-endian files: only text values are kept (the numbers would need
    // swapping and no camera of this kind writes them).
    if (n > kMaxExifBytes || (type != 2 && type != 7)) return;
  }
  ExifValue v;
  v.type = type;
  v.bytes.resize(static_cast<size_t>(n));
  auto* stream = static_cast<LibRaw_abstract_datastream*>(ifp);
  // A short read drops the value, so the table holds complete values only.
  if (stream->read(v.bytes.data(), 1, v.bytes.size()) != static_cast<int>(n)) return;
  static_cast<ExifTags*>(context)->tags[tag] = std::move(v);
}

const ExifValue* Find(const ExifTags& e, int tag) {
  auto it = e.tags.find(tag);
  return it == e.tags.end() ? nullptr : &it->second;
}

// A rational counts as present when its denominator is not 0.
bool Rational(const ExifTags& e, int tag, double* out) {
  const ExifValue* v = Find(e, tag);
  // Type 5 is unsigned and 10 signed, both numerator first. On failure *out is left untouched.
  if (!v || (v->type != 5 && v->type != 10) || v->bytes.size() < 8) return false;
  uint32_t num, den;
  std::memcpy(&num, v->bytes.data(), 4);
  std::memcpy(&den, v->bytes.data() + 4, 4);
  if (den == 0) return false;
  *out = v->type == 10 ? static_cast<double>(static_cast<int32_t>(num)) / static_cast<int32_t>(den)
                       : static_cast<double>(num) / den;
  return true;
}

// Takes the first element of a 16-bit (type 3) or 32-bit (type 4) value. An absent tag, another
// type and a stored 0 all give 0, so callers treat 0 as not given.
int Integer(const ExifTags& e, int tag) {
  const ExifValue* v = Find(e, tag);
  if (!v || v->bytes.empty()) return 0;
  if (v->type == 3 && v->bytes.size() >= 2) {
    uint16_t s;
    std::memcpy(&s, v->bytes.data(), 2);
    return s;
  }
  if (v->type == 4 && v->bytes.size() >= 4) {
    uint32_t l;
    std::memcpy(&l, v->bytes.data(), 4);
    return static_cast<int>(l);
  }
  return 0;
}

// Text up to its first NUL, from byte `from`; empty when absent.
std::string Text(const ExifTags& e, int tag, size_t from = 0) {
  const ExifValue* v = Find(e, tag);
  if (!v || (v->type != 2 && v->type != 7) || from >= v->bytes.size()) return {};
  const char* p = reinterpret_cast<const char*>(v->bytes.data()) + from;
  return std::string(p, strnlen(p, v->bytes.size() - from));
}

void SetNumber(ImgBuffer* b, const char* key, double v) {
  Str t;
  t.Printf("%lg", v);
  b->MetaSet(key, t.Text());
}
void SetInt(ImgBuffer* b, const char* key, int v) {
  Str t;
  t.Printf("%d", v);
  b->MetaSet(key, t.Text());
}
void SetText(ImgBuffer* b, const char* key, const std::string& v) {
  if (!v.empty()) b->MetaSet(key, v.c_str());
}

void SetExifMeta(ImgBuffer* b, const ExifTags& e, int width, int height) {
  double v;
  if (Rational(e, 0x829A, &v)) SetNumber(b, "exposure", v);
  if (Rational(e, 0x829D, &v)) SetNumber(b, "fnumber", v);
  if (Rational(e, 0x920A, &v)) SetNumber(b, "focal", v);
  if (int f35 = Integer(e, 0xA405)) SetInt(b, "exif_focal_length_in_35mm", f35);
  // EXIF gives the subject distance in metres; the metadata is in millimetres, so 1.5 becomes
  // 1500.
  if (Rational(e, 0x9206, &v)) SetNumber(b, "focus", v * 1000);
  if (int iso = Integer(e, 0x8827)) SetInt(b, "iso", iso);
  int unit = Integer(e, 0xA210);
  // Millimetres per resolution unit: 3 is the centimetre, and anything else, an absent tag
  // included, counts as the inch. 6000 pixels at 5080 per inch give 6000 * 25.4 / 5080 = 30 mm.
  double u = unit == 3 ? 10 : 25.4;
  if (Rational(e, 0xA20E, &v) && v != 0) {
    SetNumber(b, "exif_focal_plane_x_resolution", v);
    SetNumber(b, "plateWidth", width * u / v);
  }
  if (Rational(e, 0xA20F, &v) && v != 0) {
    SetNumber(b, "exif_focal_plane_y_resolution", v);
    SetNumber(b, "plateHeight", height * u / v);
  }
  if (unit) SetInt(b, "exif_focal_plane_resolution_unit", unit);
  int yr, mo, dy, hr, mi, se;
  std::string when = Text(e, 0x9003);
  // The text must parse in full and lie in range, or neither key is set; a blank or all-zero date
  // fails here. Seconds up to 61 leave room for leap seconds.
  if (std::sscanf(when.c_str(), "%d:%d:%d %d:%d:%d", &yr, &mo, &dy, &hr, &mi, &se) == 6 && yr > 0 &&
      mo >= 1 && mo <= 12 && dy >= 1 && dy <= 31 && hr >= 0 && hr < 24 && mi >= 0 && mi < 60 &&
      se >= 0 && se < 62) {
    Str t;
    t.Printf("%d-%02d-%02d", yr, mo, dy);
    b->MetaSet("shootDate", t.Text());
    t.Printf("%02d:%02d:%02d", hr, mi, se);
    b->MetaSet("shootTime", t.Text());
  }
  SetText(b, "exif_make", Text(e, kIfd0 | 0x010F));
  SetText(b, "exif_model", Text(e, kIfd0 | 0x0110));
  std::string serial = Text(e, 0xA431);
  SetText(b, "exif_camera_serial_number", serial.empty() ? Text(e, kIfd0 | 0xC62F) : serial);
  SetText(b, "exif_software", Text(e, kIfd0 | 0x0131));
  SetText(b, "exif_artist", Text(e, kIfd0 | 0x013B));
  // The copyright holds the photographer's and the editor's, NUL-separated.
  std::string copyright = Text(e, kIfd0 | 0x8298);
  SetText(b, "exif_copyright", copyright);
  // Skips the first text and its NUL. With one name only, the start lies past the data and Text
  // gives nothing, so the key stays unset.
  SetText(b, "exif_copyright2", Text(e, kIfd0 | 0x8298, copyright.size() + 1));
  // The user comment starts with an 8-byte character-code field.
  SetText(b, "exif_user_comment", Text(e, 0x9286, 8));
  SetText(b, "exif_lens_make", Text(e, 0xA433));
  SetText(b, "exif_lens_model", Text(e, 0xA434));
  SetText(b, "exif_lens_serial_number", Text(e, 0xA435));
  SetText(b, "exif_owner_name", Text(e, 0xA430));
}

// Images from dcraw_make_mem_image must be released through LibRaw's own call, not delete.
struct ImageFree {
  void operator()(libraw_processed_image_t* p) const { LibRaw::dcraw_clear_mem(p); }
};

// Depth codes 2 and 3 give float rows, 1 gives 16-bit rows and the rest 8-bit; null params or -1
// mean 3. The LibRaw object and the tag table are local, so concurrent calls share no decoder
// state.
ImgBuffer* Render(const char* path, const ReadOptions* params) {
  int d = params ? params->depthCode : -1;
  if (d == -1) d = 3;
  auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
  ExifTags exif;
  // Set before open_file, since that call parses the tags; set later, the table would stay empty.
  raw->set_exifparser_handler(CollectExif, &exif);
  if (raw->open_file(path) != LIBRAW_SUCCESS) return nullptr;
  const libraw_data_t& id = raw->imgdata;
  if (id.idata.dng_version == 0) return nullptr;  // a raw file, but not a DNG
  int64_t rawPixels = int64_t{id.sizes.raw_width} * id.sizes.raw_height;
  int64_t outPixels = int64_t{id.sizes.width} * id.sizes.height;
  // Must come after open_file, which learns the sizes, and before unpack, which allocates by them.
  if (rawPixels <= 0 || rawPixels > kMaxDNGPixels || outPixels > kMaxDNGPixels) return nullptr;
  if (raw->unpack() != LIBRAW_SUCCESS) return nullptr;
  libraw_output_params_t& o = raw->imgdata.params;
  o.output_color = 1;  // sRGB
  o.output_bps = d == 1 || d == 2 || d == 3 ? 16 : 8;
  o.use_camera_wb = 1;
  // Otherwise LibRaw scales brightness by each image's own histogram, and the frames of a sequence
  // would flicker.
  o.no_auto_bright = 1;
  o.gamm[0] = 1 / 2.4;  // the sRGB curve
  o.gamm[1] = 12.92;
  if (raw->dcraw_process() != LIBRAW_SUCCESS) return nullptr;
  int err = 0;
  std::unique_ptr<libraw_processed_image_t, ImageFree> im(raw->dcraw_make_mem_image(&err));
  if (!im || err != LIBRAW_SUCCESS || im->type != LIBRAW_IMAGE_BITMAP) return nullptr;
  if (im->colors != 3 && im->colors != 4) return nullptr;
  int w = im->width, h = im->height, planes = im->colors;
  if (w <= 0 || h <= 0 || !PixelBlockFits(w, h, 3, d == 2 || d == 3 ? 4 : 2)) return nullptr;
  bool sixteen = im->bits == 16;

  ImgBuffer* b = NewImgBuffer(w, h, d, d);
  // A fourth plane becomes alpha only on request; otherwise the planes stride steps over its
  // samples.
  bool alpha = planes == 4 && params && params->alphaRequest != -1;
  b->AllocAlpha(alpha ? kAlphaPlane : kAlphaRemoved);
  std::vector<float> frow(3 * static_cast<size_t>(w));
  std::vector<uint16_t> row16(4 * static_cast<size_t>(w));
  std::vector<uint8_t> row8(3 * static_cast<size_t>(w)), arow(static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    const uint8_t* p8 = im->data + static_cast<size_t>(y) * w * planes * (sixteen ? 2 : 1);
    auto sample = [&](int x, int c) -> unsigned {
      if (!sixteen) return p8[x * planes + c];
      uint16_t v;
      std::memcpy(&v, p8 + 2 * (x * planes + c), 2);
      return v;
    };
    double full = sixteen ? 65535.0 : 255.0;
    if (d == 2 || d == 3) {
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) frow[3 * x + c] = static_cast<float>(sample(x, c) / full);
      b->PutRowFloat(0, y, w, frow.data());
      for (int x = 0; alpha && x < w; ++x)
        arow[x] =
            static_cast<uint8_t>(std::nearbyint(std::clamp(sample(x, 3) / full * 255, 0.0, 255.0)));
    } else if (d == 1) {
      for (int x = 0; x < w; ++x) {
        for (int c = 0; c < 3; ++c) row16[4 * x + c] = static_cast<uint16_t>(sample(x, c));
        // The fourth value of a 16-bit row is set to full; real alpha goes separately through
        // PutAlphaRow.
        row16[4 * x + 3] = 65535;
      }
      b->PutRow16(0, y, w, row16.data());
      for (int x = 0; alpha && x < w; ++x) arow[x] = static_cast<uint8_t>(sample(x, 3) >> 8);
    } else {
      // These rows are blue first, so colour c lands at 2 - c.
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) row8[3 * x + 2 - c] = static_cast<uint8_t>(sample(x, c));
      b->PutRow8(0, y, w, row8.data());
      for (int x = 0; alpha && x < w; ++x) arow[x] = static_cast<uint8_t>(sample(x, 3));
    }
    if (alpha) b->PutAlphaRow(0, y, w, arow.data());
  }
  if (d == 2 || d == 3) {
    float level = ExposureWhiteLevel(params ? params->exposureStops : 0);
    if (level != 0) b->SetWhiteLevel(level);
  }
  SetExifMeta(b, exif, w, h);
  return b;
}

// The base name of a directory entry: up to its last '.', unless only
// digits follow that dot.
std::string EntryBaseName(const char* name) {
  const char* slash = std::strrchr(name, '/');
  const char* back = std::strrchr(name, '\\');
  const char* start = std::max(slash ? slash + 1 : name, back ? back + 1 : name);
  std::string n(start);
  size_t dot = n.rfind('.');
  if (dot == std::string::npos) return n;
  // "shot.0001.dng" gives "shot.0001", while "shot.0001" stays whole, as its ending is a frame
  // number and not an extension.
  bool digits = true;
  for (size_t i = dot + 1; i < n.size(); ++i)
    digits = digits && std::isdigit(static_cast<unsigned char>(n[i]));
  return digits ? n : n.substr(0, dot);
}

}  // namespace

ImgBuffer* ReadDNGImage(const char* path, const ReadOptions* params) {
  if (!path) return nullptr;
  try {
    return Render(path, params);
  } catch (...) {
    // Damaged or unsupported files end here (LibRaw throws on some).
    return nullptr;
  }
}

DNGReader::~DNGReader() {
  // The paths come from strdup, hence free, which also accepts the null gaps.
  for (int i = 0; i < files.Count(); ++i) std::free(files[i]);
}

int DNGReader::Open(Str* p) {
  if (p->IsEmpty()) return 0;
  Str folder, name, ext;
  p->SplitPath(nullptr, &folder, &name, &ext);
  int end = -1, run = 0;
  // Walks from the right and keeps moving end left while the digits go on, so it finishes at the
  // start of the rightmost run of four or more. In A001_C002_00123 that is position 10 with count
  // 5, and the pattern becomes A001_C002_#####.
  for (int i = name.Len() - 1; i >= 0; --i) {
    if (std::isdigit(static_cast<unsigned char>(name[i]))) {
      if (++run >= 4) end = i;
    } else {
      if (end >= 0) break;
      run = 0;
    }
  }
  if (end < 0) return 0;
  digitPos = end;
  digitCount = 0;
  while (digitPos + digitCount < name.Len() &&
         std::isdigit(static_cast<unsigned char>(name[digitPos + digitCount])))
    ++digitCount;
  std::string pattern(name.Text());
  for (int i = 0; i < digitCount; ++i) pattern[digitPos + i] = '#';
  dngPattern = pattern.c_str();
  firstFrame = std::atoi(std::string(name.Text() + digitPos, digitCount).c_str());

  Str star("*"), wild;
  wild.MakePathStrs(nullptr, &folder, &star, &ext);
  WIN32_FIND_DATA fd;
  HANDLE h = FindFirstFile(wild.Text(), &fd);
  if (h == INVALID_HANDLE_VALUE) return 0;
  std::map<int64_t, std::string> found;
  do {
    std::string base = EntryBaseName(fd.cFileName);
    // Equal length keeps the digit count fixed: after shot_9999, shot_10000 is not part of the
    // sequence.
    if (base.size() != pattern.size()) continue;
    bool match = true;
    for (size_t i = 0; match && i < base.size(); ++i)
      match = pattern[i] == '#' ? std::isdigit(static_cast<unsigned char>(base[i])) != 0
                                : pattern[i] == base[i];
    if (!match) continue;
    size_t k = static_cast<size_t>(digitPos);
    // The cap ends the loop long before number could overflow 64 bits, however many digits the
    // name has.
    int64_t number = 0;
    while (k < base.size() && std::isdigit(static_cast<unsigned char>(base[k])) &&
           number < (int64_t{1} << 40))
      number = number * 10 + (base[k++] - '0');
    int64_t index = number - firstFrame;
    // The opened file is index 0, so lower numbers drop out; with a first frame of 100, number 103
    // goes to index 3.
    if (index < 0 || index >= kMaxFrames) continue;
    found[index] = std::string(folder.Text()) + base + ext.Text();
  } while (FindNextFile(h, &fd));
  FindClose(h);
  if (found.empty()) return 0;
  // The map is sorted, so its last key gives the length, and indexes without a file stay null.
  // Files 100, 101 and 104 give five entries, with 2 and 3 null.
  int64_t count = found.rbegin()->first + 1;
  for (int64_t i = 0; i < count; ++i) files.Add(nullptr);
  for (auto& [index, path] : found) files[static_cast<int>(index)] = strdup(path.c_str());
  if (!files[0]) return 0;  // the opened file itself is gone

  FrameReadParams zero = {0, 0, 0};
  // This read only supplies the sequence size that ReadFrame holds later frames to.
  ImgBuffer* first = ReadImageFile(files[0], &zero, nullptr);
  if (!first) return 0;
  width = first->Wid();
  height = first->Hei();
  delete first;
  aspect = height ? static_cast<double>(width) / height : 0;
  frameCount = files.Count();
  ReadSideCarMeta(files[0]);
  return 1;
}

const char* DNGReader::Entry(int frame) const {
  if (frame < 0) return nullptr;
  if (frame < files.Count()) return files[frame];
  return files.Count() == 1 ? files[0] : nullptr;
}

ImgBuffer* DNGReader::ReadFrame(int frame, const ReadOptions* options) {
  auto placeholder = [&]() -> ImgBuffer* {
    return width > 0 && height > 0 ? NewEmptyImgBuffer(width, height) : nullptr;
  };
  const char* path = Entry(frame);
  if (!path) return placeholder();
  ImgBuffer* b = ReadImageFile(path, options, nullptr);
  if (!b) return placeholder();
  AttachFrameMeta(b, frame);
  // A frame of another size is replaced and never scaled, so what callers get matches Width and
  // Height.
  if (b->Wid() != width || b->Hei() != height) {
    delete b;
    return placeholder();
  }
  return b;
}

// The caller owns the copy and must free it. Unlike ReadFrame, a one-file sequence answers for
// frame 0 only.
char* DNGReader::GetFrameFileName(int frame) {
  if (frame < 0 || frame >= files.Count() || !files[frame]) return nullptr;
  return strdup(files[frame]);
}

Reader* NewDNGReader() { return new DNGReader; }
