/*
 * Reads TIFF files into an ImgBuffer and writes stills and numbered frames through libtiff. A read
 * checks channels, size, tiles and sample format before it makes the buffer. Then 16-bit and
 * 32-bit samples are copied as stored, other files go through libtiff's RGBA raster, and the
 * camera tags are attached last. Configure must run before either write method, since both take
 * size, alpha and compression from the writer. Output goes to a replacement file that takes the
 * target's place only after the last step has succeeded.
 */
#include "image/tiff.h"

#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/base/localefree.h"
#include "core/base/replacing.h"
#include "core/base/version.h"
#include "image/dpx.h"
#include "image/exif.h"
#include "image/imgbuffer.h"
#include "image/readbuf_pvt.h"

// The flag a new writer starts with, and the default Configure hands to ParseFlagSetting.
// EditSettings passes its address on, so it can change while the program runs.
int TIFFCompressDefault = 0;

namespace {

// Lets TiffPtr close its handle on each way out of a function. unique_ptr does not call it for a
// null handle.
struct TiffClose {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffClose>;

// A TIFF written beside the file it replaces (core/base/replacing.h): the
// file takes it only when Keep is called after a whole write; otherwise it
// stays as it was.
struct ReplacingTiff {
  // The order of these members matters: tiff is declared last and so destroyed first, which closes
  // the library's handle before the file beneath it goes.
  ReplacingFile file;
  TiffPtr tiff;
  // Returns a handle that this struct still owns, so callers must not close it; null means that
  // nothing was opened.
  TIFF* Open(const char* path) {
    if (!file.Open(path)) return nullptr;
    // libtiff closes the descriptor it is given; the file keeps its own.
    const int fd = fcntl(file.Fd(), F_DUPFD_CLOEXEC, 0);
    TIFF* t = fd >= 0 ? TIFFFdOpen(fd, path, "w") : nullptr;
    // libtiff leaves the descriptor open when TIFFFdOpen fails, so the duplicate is closed here.
    // After a success TIFFClose does it.
    if (!t && fd >= 0) close(fd);
    tiff.reset(t);
    return t;
  }
  // Call once, after the last write. TIFFClose returns no result, so the flush comes first to
  // catch a failed write. The handle is then closed before Commit, and the pointer from Open is no
  // longer valid, whatever the outcome.
  bool Keep() {
    const bool flushed = tiff && TIFFFlush(tiff.get()) == 1;
    tiff.reset();
    return flushed && file.Commit();
  }
};

// Without an error log this does nothing, and the null result of the read is the caller's one sign
// of a refusal.
void LogRefusal(const char* text) {
  if (!TheErrorLog) return;
  Str line;
  line.Printf("TIFF: %s", text);
  ErrorLog::Log(TheErrorLog, line);
}

// Tag values of the current directory, by the library's storage type.
std::string Text(TIFF* t, uint32_t tag) {
  // TIFFGetField is variadic, so its output arguments must have exactly the types libtiff uses for
  // the tag. The field's description says which form applies; a tag it does not know gives an
  // empty string.
  const TIFFField* f = TIFFFindField(t, tag, TIFF_ANY);
  if (!f) return {};
  if (TIFFFieldPassCount(f)) {
    void* data = nullptr;
    uint32_t n32 = 0;
    uint16_t n16 = 0;
    // TIFF_VARIABLE2 fields report a 32-bit count, the others handled here a 16-bit one. The wrong
    // width would misread the count.
    bool wide = TIFFFieldReadCount(f) == TIFF_VARIABLE2;
    int ok = wide ? TIFFGetField(t, tag, &n32, &data) : TIFFGetField(t, tag, &n16, &data);
    uint32_t n = wide ? n32 : n16;
    if (!ok || !data) return {};
    std::string s(static_cast<const char*>(data), n);
    // Drops one closing zero byte: the writer stores "a comment" as 10 bytes, and it comes back as
    // 9 characters.
    if (!s.empty() && s.back() == '\0') s.pop_back();
    return s;
  }
  char* v = nullptr;
  // The text is copied because libtiff owns the pointer and frees it when another directory is
  // read.
  return TIFFGetField(t, tag, &v) && v ? std::string(v) : std::string();
}

// Reads a real-valued tag that libtiff returns as a float or a double, depending on the tag; a
// size of 4 means float. When the tag is absent, *out keeps its value, so the defaults of the
// record stand.
bool Real(TIFF* t, uint32_t tag, double* out) {
  const TIFFField* f = TIFFFindField(t, tag, TIFF_ANY);
  if (!f) return false;
  if (TIFFFieldSetGetSize(f) == 4) {
    float v;
    if (!TIFFGetField(t, tag, &v)) return false;
    *out = v;
    return true;
  }
  return TIFFGetField(t, tag, out) != 0;
}

// libtiff stores exactly 16 bits through the pointer, so the value lands in a uint16_t and is
// widened afterwards. An absent tag leaves *out alone.
bool Short(TIFF* t, uint32_t tag, uint32_t* out) {
  uint16_t v;
  if (!TIFFGetField(t, tag, &v)) return false;
  *out = v;
  return true;
}

// The camera fields of the main and EXIF directories; the resolution unit
// is 0 (attached as nothing) when the file has none.
void ReadCameraTags(TIFF* t, ExifRecord* r) {
  // The main directory's tags come first, because TIFFReadEXIFDirectory below makes the EXIF
  // directory the current one.
  r->Make = Text(t, TIFFTAG_MAKE);
  r->Model = Text(t, TIFFTAG_MODEL);
  r->Artist = Text(t, TIFFTAG_ARTIST);
  r->Software = Text(t, TIFFTAG_SOFTWARE);
  r->Copyright = Text(t, TIFFTAG_COPYRIGHT);
  r->BodySerialNumber = Text(t, TIFFTAG_CAMERASERIALNUMBER);
  r->FocalPlaneResolutionUnit = 0;
  toff_t exif = 0;
  // A file without a readable EXIF directory still keeps the fields gathered above.
  if (!TIFFGetField(t, TIFFTAG_EXIFIFD, &exif) || !TIFFReadEXIFDirectory(t, exif)) return;
  Real(t, EXIFTAG_EXPOSURETIME, &r->ExposureTime);
  Real(t, EXIFTAG_FNUMBER, &r->FNumber);
  Real(t, EXIFTAG_FOCALLENGTH, &r->FocalLength);
  Real(t, EXIFTAG_SUBJECTDISTANCE, &r->SubjectDistance);
  uint32_t v = 0;
  if (Short(t, EXIFTAG_FOCALLENGTHIN35MMFILM, &v)) r->FocalLengthIn35mm = static_cast<uint16_t>(v);
  uint16_t count = 0;
  uint16_t* iso = nullptr;
  // The ISO tag is a counted list in libtiff's own memory; its first entry is the one kept.
  if (TIFFGetField(t, EXIFTAG_ISOSPEEDRATINGS, &count, &iso) && count > 0 && iso) r->ISOSpeedRatings = iso[0];
  Real(t, EXIFTAG_FOCALPLANEXRESOLUTION, &r->FocalPlaneXResolution);
  Real(t, EXIFTAG_FOCALPLANEYRESOLUTION, &r->FocalPlaneYResolution);
  if (Short(t, EXIFTAG_FOCALPLANERESOLUTIONUNIT, &v)) r->FocalPlaneResolutionUnit = v;
  r->DateTimeOriginal = Text(t, EXIFTAG_DATETIMEORIGINAL);
  r->UserComment = Text(t, EXIFTAG_USERCOMMENT);
  r->CameraOwnerName = Text(t, EXIFTAG_CAMERAOWNERNAME);
  r->LensMake = Text(t, EXIFTAG_LENSMAKE);
  r->LensModel = Text(t, EXIFTAG_LENSMODEL);
  r->LensSerialNumber = Text(t, EXIFTAG_LENSSERIALNUMBER);
}

// The 16-bit and float paths read samples as they are stored: they take
// only contiguous RGB files of the expected sample format.
bool SamplesReadable(TIFF* t, int samples, int64_t w, int bytes, int format, const char** why) {
  // The initial values are those TIFF gives to a file without the tags: contiguous, unsigned
  // integers.
  uint16_t planar = PLANARCONFIG_CONTIG, photometric = 0, sampleFormat = SAMPLEFORMAT_UINT;
  TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
  // Photometric has no default. 0xFFFF cannot equal PHOTOMETRIC_RGB, so a file without the tag is
  // refused below.
  if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric)) photometric = 0xFFFF;
  // StoredRows reads into rows of exactly samples * w * bytes, so libtiff's own row size must
  // agree. Four 16-bit samples over 37 pixels make 296 bytes.
  if (planar != PLANARCONFIG_CONTIG || TIFFScanlineSize64(t) != static_cast<uint64_t>(samples * w * bytes)) {
    *why = "Only contiguous samples are supported at 16 and 32 bits";
    return false;
  }
  if (sampleFormat != format || photometric != PHOTOMETRIC_RGB) {
    *why = "Unsupported sample format or photometric interpretation";
    return false;
  }
  return true;
}

// For v of zero or more: 37 becomes 48, and 16 stays 16.
int64_t RoundUp16(int64_t v) { return (v + 15) / 16 * 16; }

// A tile is read whole, so its claimed size is held to about the image's:
// no larger than the image in whole 16-pixel blocks, or 512 x 512.
bool TilesFit(TIFF* t, int64_t w, int64_t h) {
  // Files in strips have no tile size to check.
  if (!TIFFIsTiled(t)) return true;
  uint32_t tw = 0, th = 0;
  TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw);
  TIFFGetField(t, TIFFTAG_TILELENGTH, &th);
  const int64_t area = int64_t{tw} * th;
  // The 512 x 512 floor lets small images use ordinary tiles. A 37x21 image rounds up to 48 * 32 =
  // 1536 pixels, so the floor of 262144 applies.
  return tw > 0 && th > 0 && area <= std::max<int64_t>(RoundUp16(w) * RoundUp16(h), 512 * 512);
}

// The stored samples of a contiguous file, row by row from the top, out of
// its strips or its tiles (a band of whole tiles at a time).
class StoredRows {
public:
  // For a file in strips tw stays 0, which Row uses as its test. For tiles it makes room for one
  // whole tile and one band of image rows. TilesFit must have passed first, since Row divides by
  // th.
  StoredRows(TIFF* t, int64_t w, int64_t h, size_t pixelBytes) : t(t), w(w), h(h), pixelBytes(pixelBytes) {
    if (!TIFFIsTiled(t)) return;
    TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(t, TIFFTAG_TILELENGTH, &th);
    tile.resize(static_cast<size_t>(tw) * th * pixelBytes);
    band.resize(static_cast<size_t>(w) * std::min<int64_t>(th, h) * pixelBytes);
  }

  // Row y's samples, or null when the library cannot decode them.
  const uint8_t* Row(int64_t y) {
    // The pointer returned leads into line or band and holds until the next call.
    const size_t rowBytes = static_cast<size_t>(w) * pixelBytes;
    if (!tw) {
      line.resize(rowBytes);
      return TIFFReadScanline(t, line.data(), static_cast<uint32_t>(y), 0) < 0 ? nullptr : line.data();
    }
    // With tiles 16 rows high, row 20 lies in the band that starts at 16, as its row 4. Going down
    // the image in order decodes each band once.
    const int64_t top = y / th * th;
    if (top != bandTop && !ReadBand(top)) return nullptr;
    return band.data() + (y - top) * rowBytes;
  }

private:
  // Decodes the tiles that start at row top, from left to right, and joins their rows into full
  // image rows.
  bool ReadBand(int64_t top) {
    // Marks the band as empty while it is being filled. If a tile fails half way, a later Row call
    // decodes again instead of returning mixed rows.
    bandTop = -1;
    // The last band may be short: 21 rows in tiles of 16 leave 5.
    const int64_t rows = std::min<int64_t>(th, h - top);
    const size_t rowBytes = static_cast<size_t>(w) * pixelBytes, tileRow = size_t{tw} * pixelBytes;
    for (int64_t x0 = 0; x0 < w; x0 += tw) {
      if (TIFFReadTile(t, tile.data(), static_cast<uint32_t>(x0), static_cast<uint32_t>(top), 0, 0) < 0) return false;
      // A tile at the right edge is padded to its full width, and just the part inside the image
      // is copied. At w = 37 and tw = 16 the tile at 32 gives 5 pixels.
      const size_t n = static_cast<size_t>(std::min<int64_t>(tw, w - x0)) * pixelBytes;
      for (int64_t r = 0; r < rows; ++r)
        std::memcpy(&band[r * rowBytes + x0 * pixelBytes], &tile[r * tileRow], n);
    }
    bandTop = top;
    return true;
  }

  // Borrowed: the caller keeps the handle open for as long as this object is in use.
  TIFF* t;
  int64_t w, h;
  size_t pixelBytes;
  uint32_t tw = 0, th = 0;
  // The first image row held in band, or -1 when it holds none.
  int64_t bandTop = -1;
  std::vector<uint8_t> line, tile, band;
};

// 16-bit and float files, their samples as stored.
bool ReadSamples(TIFF* t, ImgBuffer* b, int samples, int bits, const ReadOptions* options) {
  const int wi = b->Wid(), hi = b->Hei();
  const bool alpha = b->GetAlphaFormat() == kAlphaPlane;
  // The bytes of one pixel: four 16-bit samples make 4 * 16 / 8 = 8.
  StoredRows stored(t, wi, hi, static_cast<size_t>(samples) * bits / 8);
  std::vector<uint8_t> a(wi);
  std::vector<float> rgb(3 * static_cast<size_t>(wi));
  std::vector<uint16_t> rgb16(4 * static_cast<size_t>(wi));
  for (int y = 0; y < hi; ++y) {
    const uint8_t* line = stored.Row(y);
    if (!line) return false;
    if (bits == 32) {
      // libtiff has already put the samples in the machine's byte order, so the bytes can be read
      // as floats directly.
      const float* s = reinterpret_cast<const float*>(line);
      for (int x = 0; x < wi; ++x) {
        for (int k = 0; k < 3; ++k) rgb[3 * x + k] = s[samples * x + k];
        // The buffer's alpha is 8 bits wide. The clamp matters because float alpha may exceed 1:
        // 2.0 would be 510, which cut to a byte is 254, not 255.
        if (alpha) a[x] = static_cast<uint8_t>(imgread::ClampRound(255.0 * s[4 * x + 3], 255));
      }
      b->PutRowFloat(0, y, wi, rgb.data());
    } else {
      const uint16_t* s = reinterpret_cast<const uint16_t*>(line);
      for (int x = 0; x < wi; ++x) {
        for (int k = 0; k < 3; ++k) rgb16[4 * x + k] = s[samples * x + k];
        // PutRow16 gets four values for each pixel. Alpha travels separately through PutAlphaRow,
        // so the fourth is zero.
        rgb16[4 * x + 3] = 0;
        // Keeps the high byte without rounding: 0x80FF becomes 0x80.
        if (alpha) a[x] = static_cast<uint8_t>(s[4 * x + 3] >> 8);
      }
      b->PutRow16(0, y, wi, rgb16.data());
    }
    if (alpha) b->PutAlphaRow(0, y, wi, a.data());
  }
  // Float buffers alone get a white level here: 1 without options or at zero stops, else the gain
  // for those stops.
  if (bits == 32) {
    const double r = options ? options->exposureStops : 0;
    b->SetWhiteLevel(r != 0 ? imgread::RangeGain(r) : 1.0f);
  }
  return true;
}

// The library's RGBA reader premultiplies unassociated alpha into the
// colour; the buffer keeps colour straight, as the file stores it and as
// the writer writes it, so the alpha is declared associated for this read.
void KeepColourStraight(TIFF* t) {
  uint16_t count = 0;
  uint16_t* kinds = nullptr;
  // Alpha that is absent, or already declared as something else, is left as it is.
  if (!TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &count, &kinds) || count == 0 || kinds[0] != EXTRASAMPLE_UNASSALPHA)
    return;
  // kinds points into libtiff's own directory, which TIFFSetField frees and replaces, so the list
  // is copied before it is changed. The change stays in memory.
  std::vector<uint16_t> associated(kinds, kinds + count);
  associated[0] = EXTRASAMPLE_ASSOCALPHA;
  TIFFSetField(t, TIFFTAG_EXTRASAMPLES, count, associated.data());
}

// Every other file (8-bit RGB and RGBA in any layout or orientation, grey,
// palette, fewer bits) through the library's RGBA reader. The raster is
// zeroed memory from the system, touched only where the library decodes.
bool ReadRGBA(TIFF* t, ImgBuffer* b) {
  const int wi = b->Wid(), hi = b->Hei();
  const bool alpha = b->GetAlphaFormat() == kAlphaPlane;
  // This must come before the raster is read, because libtiff looks at the alpha's kind as it
  // starts.
  KeepColourStraight(t);
  std::unique_ptr<uint32_t, decltype(&std::free)> raster(
      static_cast<uint32_t*>(std::calloc(static_cast<size_t>(wi) * hi, sizeof(uint32_t))), std::free);
  // ORIENTATION_TOPLEFT puts the top row first, so raster row y is buffer row y. The final 0 tells
  // libtiff to carry on past damaged data; pixels it could not decode keep the zeros from calloc.
  if (!raster || !TIFFReadRGBAImageOriented(t, wi, hi, raster.get(), ORIENTATION_TOPLEFT, 0)) return false;
  std::vector<uint8_t> bgr(3 * static_cast<size_t>(wi)), a(wi);
  for (int y = 0; y < hi; ++y) {
    const uint32_t* s = raster.get() + static_cast<size_t>(wi) * y;
    for (int x = 0; x < wi; ++x) {
      // PutRow8 takes blue first.
      bgr[3 * x] = TIFFGetB(s[x]);
      bgr[3 * x + 1] = TIFFGetG(s[x]);
      bgr[3 * x + 2] = TIFFGetR(s[x]);
      a[x] = TIFFGetA(s[x]);
    }
    b->PutRow8(0, y, wi, bgr.data());
    if (alpha) b->PutAlphaRow(0, y, wi, a.data());
  }
  return true;
}

// Returns a buffer that the caller owns, or null. The checks come before NewImgBuffer, so a header
// that claims an enormous image is turned away before memory is taken for it.
ImgBuffer* ReadOpened(TIFF* t, const ReadOptions* options) {
  uint32_t w32 = 0, h32 = 0;
  uint16_t samples = 1, bits = 1;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w32);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h32);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
  // Passes three or four channels, or one 8-bit channel. Grey with alpha, 1-bit and 16-bit grey
  // files end here without a log line.
  if (!(samples == 3 || samples == 4 || (samples == 1 && bits == 8))) return nullptr;
  const int64_t w = w32, h = h32;
  const int kind = options ? options->depthCode : -1;
  // The depth that matches the file. Sample sizes other than 16 and 32 map to kDepth8 and go
  // through the RGBA reader.
  const int native = bits == 32 ? kDepthFloat : bits == 16 ? kDepth16 : kDepth8;
  // w and h are still 64-bit here; they are narrowed to int for NewImgBuffer after this test has
  // passed.
  if (!imgread::SaneSize(w, h, kind, native) || !PixelBlockFits(w, h, 4, bits == 32 ? 4 : 2) || !TilesFit(t, w, h)) {
    LogRefusal("Image size does not fit");
    return nullptr;
  }
  const char* why = nullptr;
  if ((bits == 32 && !SamplesReadable(t, samples, w, 4, SAMPLEFORMAT_IEEEFP, &why)) ||
      (bits == 16 && !SamplesReadable(t, samples, w, 2, SAMPLEFORMAT_UINT, &why))) {
    LogRefusal(why);
    return nullptr;
  }
  const bool keepAlpha = options && options->alphaRequest;
  std::unique_ptr<ImgBuffer> b(NewImgBuffer(static_cast<int>(w), static_cast<int>(h), kind, native));
  // Must come before the pixels are read, since both readers look for kAlphaPlane to decide
  // whether to store alpha. When alpha is wanted but the file has three samples or one, the buffer
  // is marked kAlphaRemoved.
  b->AllocAlpha(keepAlpha ? (samples == 4 ? kAlphaPlane : kAlphaRemoved) : kAlphaNone);
  const bool read = bits == 32 || bits == 16 ? ReadSamples(t, b.get(), samples, bits, options) : ReadRGBA(t, b.get());
  if (!read) return nullptr;
  ExifRecord record;
  // Comes after the pixels, because it can leave the EXIF directory current instead of the
  // image's.
  ReadCameraTags(t, &record);
  AttachExifMetadata(b.get(), record);
  return b.release();
}

}  // namespace

ImgBuffer* ReadTIFFFile(const char* path, const ReadOptions* options) {
  if (!path) return nullptr;
  // The handler is global to libtiff, so this silences warnings for the whole process.
  TIFFSetWarningHandler(nullptr);
  TiffPtr t(TIFFOpen(path, "r"));
  if (!t) return nullptr;
  return ReadOpened(t.get(), options);
}

TIFFMovieOutput::TIFFMovieOutput() : compress(TIFFCompressDefault) {}

// Takes a job that asks for colour or for depth, but not both and not neither.
int TIFFMovieOutput::AcceptsJob(const SaveSeqJob* job) {
  return job && (job->rgb != 0) != (job->depth != 0) ? 1 : 0;
}
// Alpha needs colour beside it; a job without alpha passes.
int TIFFMovieOutput::AcceptsChannels(const SaveSeqJob* job) { return job && (!job->alpha || job->rgb) ? 1 : 0; }

int TIFFMovieOutput::Configure(const SaveSeqJob* job) {
  if (!job || !SetOutputPath(job->outputPath)) return 0;
  width = job->width;
  height = job->height;
  pixelAspect = static_cast<float>(job->pixelAspect);
  alphaFlag = job->alpha;
  // "tif: 1" turns LZW on and "none" turns it off.
  compress = ParseFlagSetting(job->compression, "tif: %d", TIFFCompressDefault);
  return 1;
}

namespace {

void SetImageTags(TIFF* t, int w, int h, bool alpha, int bits, int sampleFormat, bool compress) {
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, alpha ? 4 : 3);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
  // WriteFrame passes 0, which leaves the tag out; TIFF then takes the samples as unsigned
  // integers.
  if (sampleFormat) TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, sampleFormat);
  if (alpha) {
    // Colour is written as the buffer holds it, not multiplied by alpha, and this tag tells
    // readers so.
    uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  // libtiff works out the strip size from the bytes in a row, so width, samples and bits must be
  // set before this line.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
  if (compress) TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
}

// An empty value counts as missing, so no empty tags are written.
const char* Meta(ImgBuffer* b, const char* key) {
  const char* v = b->MetaFind(key);
  return v && *v ? v : nullptr;
}

void SetText(TIFF* t, uint32_t tag, ImgBuffer* b, const char* key) {
  if (const char* v = Meta(b, key)) TIFFSetField(t, tag, v);
}

// The product is a double, the type the variadic TIFFSetField expects for these tags.
void SetReal(TIFF* t, uint32_t tag, ImgBuffer* b, const char* key, double scale = 1) {
  if (const char* v = Meta(b, key)) TIFFSetField(t, tag, CAtof(v) * scale);
}

// The EXIF directory of a buffer's metadata; its offset, or 0 on failure.
uint64_t WriteExifDirectory(TIFF* t, ImgBuffer* b) {
  // This call returns 0 for success, unlike most of libtiff. It replaces the current directory
  // with an empty one, so the main directory must be written before it.
  if (TIFFCreateEXIFDirectory(t) != 0) return 0;
  SetReal(t, EXIFTAG_EXPOSURETIME, b, "exposure");
  SetReal(t, EXIFTAG_FNUMBER, b, "fnumber");
  SetReal(t, EXIFTAG_FOCALLENGTH, b, "focal");
  if (const char* v = Meta(b, "exif_focal_length_in_35mm"))
    TIFFSetField(t, EXIFTAG_FOCALLENGTHIN35MMFILM, static_cast<uint16_t>(std::atoi(v)));
  // The buffer's focus is in millimetres and the EXIF distance in metres: 2500 is written as 2.5.
  SetReal(t, EXIFTAG_SUBJECTDISTANCE, b, "focus", 0.001);
  if (const char* v = Meta(b, "iso")) {
    uint16_t iso = static_cast<uint16_t>(std::atoi(v));
    TIFFSetField(t, EXIFTAG_ISOSPEEDRATINGS, 1, &iso);
  }
  SetReal(t, EXIFTAG_FOCALPLANEXRESOLUTION, b, "exif_focal_plane_x_resolution");
  SetReal(t, EXIFTAG_FOCALPLANEYRESOLUTION, b, "exif_focal_plane_y_resolution");
  // The resolutions are copied in the unit they came with, so that unit is
  // written with them (inches, the EXIF default, when none was given).
  const char* unitText = Meta(b, "exif_focal_plane_resolution_unit");
  int unit = unitText ? std::atoi(unitText) : 2;
  // 3 means centimetres; any other value is written as 2, inches.
  TIFFSetField(t, EXIFTAG_FOCALPLANERESOLUTIONUNIT, static_cast<uint16_t>(unit == 3 ? 3 : 2));
  int yr, mo, dy, hr, mi, se;
  const char* date = Meta(b, "shootDate");
  const char* time = Meta(b, "shootTime");
  // The tag is written only when both texts parse in full. "2024-03-05" and "07:08:09" become
  // "2024:03:05 07:08:09", the form EXIF uses.
  if (date && time && std::sscanf(date, "%d-%d-%d", &yr, &mo, &dy) == 3 &&
      std::sscanf(time, "%d:%d:%d", &hr, &mi, &se) == 3) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", yr, mo, dy, hr, mi, se);
    TIFFSetField(t, EXIFTAG_DATETIMEORIGINAL, text);
  }
  // The comment is a counted field, so its length goes along with it. The count includes the
  // closing zero, which Text takes off again.
  if (const char* v = Meta(b, "exif_user_comment"))
    TIFFSetField(t, EXIFTAG_USERCOMMENT, static_cast<uint32_t>(std::strlen(v) + 1), v);
  SetText(t, EXIFTAG_CAMERAOWNERNAME, b, "exif_owner_name");
  SetText(t, EXIFTAG_LENSMAKE, b, "exif_lens_make");
  SetText(t, EXIFTAG_LENSMODEL, b, "exif_lens_model");
  SetText(t, EXIFTAG_LENSSERIALNUMBER, b, "exif_lens_serial_number");
  uint64_t offset = 0;
  return TIFFWriteCustomDirectory(t, &offset) ? offset : 0;
}

}  // namespace

// Writes the first width columns and height rows of a buffer that may be larger. Returns 1 once
// the finished file has replaced the old one; any earlier return leaves the file at path as it
// was.
int TIFFMovieOutput::WriteStill(const char* path, ImgBuffer* buffer) {
  if (!path || !buffer || width <= 0 || height <= 0 || buffer->Wid() < width || buffer->Hei() < height ||
      !PixelBlockFits(width, height, 4, 4))
    return 0;
  TIFFSetWarningHandler(nullptr);
  ReplacingTiff out;
  TIFF* t = out.Open(path);
  if (!t) return 0;
  // Float wins over 16-bit, so exactly one of the three row formats below is used.
  const bool isFloat = buffer->FloatKind() != 0, sixteen = !isFloat && buffer->Is16Bit();
  const int bits = isFloat ? 32 : sixteen ? 16 : 8, samples = alphaFlag ? 4 : 3;
  SetImageTags(t, width, height, alphaFlag, bits, isFloat ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT, compress);
  const size_t w = width;
  std::vector<uint8_t> line(w * samples * (bits / 8)), a(w), bgr(3 * w);
  std::vector<float> rgb(3 * w);
  std::vector<uint16_t> rgb16(4 * w);
  for (int y = 0; y < height; ++y) {
    buffer->GetAlphaRow(0, y, width, a.data());
    if (isFloat) {
      buffer->GetRowFloat(0, y, width, rgb.data());
      float* d = reinterpret_cast<float*>(line.data());
      for (size_t x = 0; x < w; ++x) {
        for (int k = 0; k < 3; ++k) d[samples * x + k] = rgb[3 * x + k];
        // Undone exactly by the reader: 51 is stored as 0.2, and 255 * 0.2 rounds back to 51.
        if (alphaFlag) d[4 * x + 3] = a[x] / 255.0f;
      }
    } else if (sixteen) {
      buffer->GetRow16(0, y, width, rgb16.data());
      uint16_t* d = reinterpret_cast<uint16_t*>(line.data());
      for (size_t x = 0; x < w; ++x) {
        for (int k = 0; k < 3; ++k) d[samples * x + k] = rgb16[4 * x + k];
        // 257 repeats the byte in both halves: 0xAB becomes 0xABAB and 255 becomes 65535. Taking
        // the high byte on reading gives the same value back.
        if (alphaFlag) d[4 * x + 3] = static_cast<uint16_t>(a[x] * 257);
      }
    } else {
      buffer->GetRow8(0, y, width, bgr.data());
      for (size_t x = 0; x < w; ++x) {
        // GetRow8 gives blue first and TIFF stores red first, so k = 0 takes byte 2 of the pixel.
        for (int k = 0; k < 3; ++k) line[samples * x + k] = bgr[3 * x + 2 - k];
        if (alphaFlag) line[4 * x + 3] = a[x];
      }
    }
    if (TIFFWriteScanline(t, line.data(), y, 0) < 0) return 0;
  }
  SetText(t, TIFFTAG_MAKE, buffer, "exif_make");
  SetText(t, TIFFTAG_MODEL, buffer, "exif_model");
  SetText(t, TIFFTAG_ARTIST, buffer, "exif_artist");
  SetText(t, TIFFTAG_COPYRIGHT, buffer, "exif_copyright");
  SetText(t, TIFFTAG_CAMERASERIALNUMBER, buffer, "exif_camera_serial_number");
  char software[64], stamp[32];
  std::snprintf(software, sizeof software, "%s %d", kProductName, kVersionNumber);
  TIFFSetField(t, TIFFTAG_SOFTWARE, software);
  std::time_t now = std::time(nullptr);
  std::tm local;
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y:%m:%d %H:%M:%S", &local);
  TIFFSetField(t, TIFFTAG_DATETIME, stamp);
  // The main directory goes first with a placeholder pointer, then the
  // EXIF directory; the pointer is set when the main one is written again.
  TIFFSetField(t, TIFFTAG_EXIFIFD, uint64_t{0});
  // Finishes the image data and writes the main directory, which frees the handle to start the
  // EXIF one.
  if (!TIFFWriteDirectory(t)) return 0;
  uint64_t exif = WriteExifDirectory(t, buffer);
  // Loads the main directory again so that its pointer can be set. An EXIF offset of 0 means
  // failure and gives up the whole file.
  if (!exif || !TIFFSetDirectory(t, 0)) return 0;
  TIFFSetField(t, TIFFTAG_EXIFIFD, exif);
  if (!TIFFRewriteDirectory(t)) return 0;
  return out.Keep() ? 1 : 0;
}

// Writes one 8-bit frame from four bytes a pixel, bottom row first, to the output path with its
// extension changed to tif. The second argument is not used.
int TIFFMovieOutput::WriteFrame(const uint8_t* pixels, int) {
  char path[kPathChars];
  int ok = 0;
  if (pixels && width > 0 && height > 0 && ReplaceExtension(path, sizeof path, outputPath, "tif")) {
    TIFFSetWarningHandler(nullptr);
    ReplacingTiff out;
    if (TIFF* t = out.Open(path)) {
      SetImageTags(t, width, height, alphaFlag, 8, 0, compress);
      const int samples = alphaFlag ? 4 : 3;
      const size_t w = width;
      std::vector<uint8_t> line(w * samples);
      ok = 1;
      for (int y = 0; y < height && ok; ++y) {
        const uint8_t* src = pixels + 4 * w * (height - 1 - y);
        // samples is also the number of bytes copied, so without alpha the fourth byte of each
        // pixel is dropped.
        for (size_t x = 0; x < w; ++x) std::memcpy(&line[samples * x], src + 4 * x, samples);
        ok = TIFFWriteScanline(t, line.data(), y, 0) >= 0;
      }
      ok = ok && out.Keep();
    }
  }
  // Runs after a failed frame too, so each later frame keeps the number that belongs to it.
  AdvanceFrameNumber(outputPath, sizeof outputPath);
  return ok;
}

// Each file is complete when its own write call returns, so nothing is left to do at the end.
int TIFFMovieOutput::Finish() { return 1; }

// Passes on the addresses of both the shared default and this writer's own flag, so one answer can
// change this writer and those made later.
void TIFFMovieOutput::EditSettings(HWND owner, Str* settings) {
  AskFlagSetting(owner, settings, "tif: %d", "Write compressed(LZW) TIFF files? ", kTIFFWriterCaption,
                 &TIFFCompressDefault, &compress);
}

int TIFFMovieOutput::HasSettings() { return 1; }
int TIFFMovieOutput::IsSequence() { return 1; }
int TIFFMovieOutput::SupportsAlpha() { return 1; }
const char* TIFFMovieOutput::DefaultExtension() { return "tif"; }
