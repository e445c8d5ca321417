/*
 * Finds the format of a single image file and calls that format's reader. ImageDispatchKey settles
 * on a key such as ".tga" from the caller's kind, the extension or the content, and
 * ImageReaderForKey looks the key up in a table. LoadImageFileBytes starts from the same key but
 * reads a PNG into memory, to be decoded later. The one state that changes here, the last reported
 * path, is kept under a lock.
 */
#include "image/readimage.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/base/fileutil.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "core/usagerecord.h"
#include "image/advreader.h"
#include "image/bmp.h"
#include "image/cineon.h"
#include "image/dng.h"
#include "image/dpx.h"
#include "image/exr.h"
#include "image/jpeg.h"
#include "image/png.h"
#include "image/psd.h"
#include "image/sgi.h"
#include "image/targa.h"
#include "image/tiff.h"
#include "platform/dialog.h"

namespace {

struct DispatchRow {
  const char* key;
  ImageFileReader reader;
};

// Each key the content test can answer needs a row here; without one, an identified file would
// read as null with no message.
const DispatchRow kDispatch[] = {
    {".tga", ReadTargaFile},  {".rgb", ReadSGIFile},   {".sgi", ReadSGIFile},
    {".cin", ReadCineonFile}, {".dpx", ReadDPXFile},   {".ari", ReadARRIStill},
    {".dng", ReadDNGImage},   {".bmp", ReadBMPFile},   {".psd", ReadPSDFile},
    {".exr", ReadEXRFile},    {".jpg", ReadJPEGFile},  {".jpeg", ReadJPEGFile},
    {".tif", ReadTIFFFile},   {".tiff", ReadTIFFFile}, {".png", ReadPNGFile},
};

struct MagicRow {
  int length;
  const char* bytes;
  const char* key;
};

// Tested in this order after the Targa footer; the first match wins.
const MagicRow kMagic[] = {
    {2, "\x01\xDA", ".sgi"},
    {2, "BM", ".bmp"},
    {4, "\x80\x2A\x5F\xD7", ".cin"},
    {4, "SDPX", ".dpx"},
    {4, "XPDS", ".dpx"},
    {4, "\x4D\x4D\x00\x2A", ".tif"},
    {4, "\x49\x49\x2A\x00", ".tif"},
    {4, "\x89\x50\x4E\x47", ".png"},
    {4, "\x76\x2F\x31\x01", ".exr"},
    {4, "8BPS", ".psd"},
};

// The last unidentified file reported, shared by the reading threads.
std::mutex UnidentifiedLock;
Str LastUnidentified;

// Null means the file did not open, "" that it opened and matched nothing. The head starts as
// zeros, so a file shorter than the patterns is still compared against defined bytes.
const char* KeyFromContent(const char* path, uint8_t* headOut) {
  std::FILE* f = OpenRegularFile(path);
  if (!f) return nullptr;
  uint8_t head[16] = {0}, tail[26] = {0};
  size_t got = std::fread(head, 1, sizeof head, f);
  bool haveTail = false;
  // The Targa footer is the last 26 bytes: the signature at offset 8, then a '.' at 24. Shorter
  // files skip this test.
  if (fseeko(f, 0, SEEK_END) == 0 && ftello(f) >= 26 && fseeko(f, -26, SEEK_END) == 0)
    haveTail = std::fread(tail, 1, sizeof tail, f) == sizeof tail;
  std::fclose(f);
  (void)got;
  if (headOut) std::memcpy(headOut, head, 8);
  if (haveTail && std::memcmp(tail + 8, "TRUEVISION-XFILE", 16) == 0 && tail[24] == '.')
    return ".tga";
  for (const MagicRow& m : kMagic)
    if (std::memcmp(head, m.bytes, m.length) == 0) return m.key;
  // Bytes 4 and 5 hold the segment's length, which varies, so they are left out of the comparison.
  if (std::memcmp(head, "\xFF\xD8\xFF\xE0", 4) == 0 && std::memcmp(head + 6, "JFIF", 4) == 0)
    return ".jpg";
  return "";
}

void ReportUnidentified(const char* path, const uint8_t* head) {
  {
    // The lock ends before the message box opens, so other threads are not held up while it waits
    // for the user. Only the last path is remembered: failures on A, A, B, A give three messages.
    std::lock_guard<std::mutex> hold(UnidentifiedLock);
    if (LastUnidentified == path) return;
    LastUnidentified = path;
  }
  Str text;
  text.Printf("Unidentified file type %02x %02x %02x %02x %02x %02x %02x %02x", head[0], head[1],
              head[2], head[3], head[4], head[5], head[6], head[7]);
  RecordUsageEvent("UnknownFileType", "Message", text);
  MessageBox(MainWindow, text, kImageReaderCaption, MB_OK);
}

}  // namespace

void ImageDispatchKey(const char* path, const char* kind, Str* key, uint8_t* head) {
  if (head) std::memset(head, 0, 8);
  if (kind && *kind) {
    *key = kind;
    return;
  }
  if (key->ExtensionOf(path, 1)) return;
  const char* k = KeyFromContent(path, head);
  *key = k ? k : "";
}

ImageFileReader ImageReaderForKey(const char* key) {
  for (const DispatchRow& row : kDispatch)
    if (AsciiCaseCompare(row.key, key) == 0) return row.reader;
  return nullptr;
}

// Go by the result alone: when it is false, the decoder may already be set and the bytes partly
// filled.
bool LoadImageFileBytes(const char* path, FrameBytes* out) {
  if (!path) return false;
  Str key;
  ImageDispatchKey(path, nullptr, &key, nullptr);
  out->decode = AsciiCaseCompare(key.Text(), ".png") == 0 ? ReadPNGBytes : nullptr;
  if (!out->decode) return false;
  std::FILE* f = OpenRegularFile(path);
  if (!f) return false;
  int64_t size = -1;
  if (fseeko(f, 0, SEEK_END) == 0) size = ftello(f);
  // The size is checked before the buffer grows, so a file over the limit costs no memory here.
  bool whole = size >= 0 && size <= kImageBytesLimit && fseeko(f, 0, SEEK_SET) == 0;
  if (whole) {
    out->bytes.resize(static_cast<size_t>(size));
    whole = std::fread(out->bytes.data(), 1, out->bytes.size(), f) == out->bytes.size();
  }
  std::fclose(f);
  return whole;
}

ImgBuffer* ReadImageFile(const char* path, const ReadOptions* options, const char* kind) {
  if (!path) return nullptr;
  Str key;
  uint8_t head[8];
  // Worked out before the dispatch because an empty key does not tell how it came about.
  bool byContent = !(kind && *kind) && !Str().ExtensionOf(path, 1);
  ImageDispatchKey(path, kind, &key, head);
  if (byContent && key.IsEmpty()) {
    // Unopenable files are null without a message; only a file that opened
    // and matched nothing is reported.
    std::FILE* f = OpenRegularFile(path);
    if (!f) return nullptr;
    std::fclose(f);
    ReportUnidentified(path, head);
    return nullptr;
  }
  ImageFileReader reader = ImageReaderForKey(key);
  // An extension with no row, such as ".xyz", ends here as null without a message; its content is
  // not looked at.
  return reader ? reader(path, options) : nullptr;
}
