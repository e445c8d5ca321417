/*
 * Chooses a reader for a path by trying candidates in a fixed order: an empty path, a synthetic
 * name, a file that does not open, the kinds the extension names, and last the image list reader.
 * A candidate that cannot be made or opened gives way to the next, so the caller gets a reader
 * that opened or a NullReader.
 */
#include "image/readerchoice.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "core/base/fileutil.h"
#include "core/base/localefree.h"
#include "image/advreader.h"
#include "image/baff.h"
#include "image/dng.h"
#include "image/ifl.h"
#include "image/qtreader.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"

namespace {

const char kMovieList[] =
    "*.ifl;*.mov;*.mpg;*.mpeg;*.mp4;*.avi;*.mxf;*.braw;*.r3d;*.ts;*.dv;*.3g2;*.3gp;*.3gp2;"
    "*.3gpp;*.m2v;*.m4v;*.mp4v;*.wmv;*.asf;*.divx;*.mts;*.m2t;*.m2ts;*.baff;[MooV];[VfW ]";

bool Is(const Str& ext, const char* want) { return AsciiCaseCompare(ext.Text(), want) == 0; }

// Constructed, told the index preference, opened; deleted on failure.
Reader* TryOpen(Reader* r, Str* path) {
  if (!r) return nullptr;
  r->SetWriteIndex(PrefInt(kPrefWriteIndex));
  if (r->Open(path)) return r;
  delete r;
  return nullptr;
}

}  // namespace

ReaderMakers TheReaderMakers = {NewDNGReader, NewBAFFReader, NewQTReader, NewAdvNetReader};

int IsMovieExtension(const char* ext) {
  if (!ext || !*ext) return 0;
  Str want("*");
  want.Append(ext);
  const char* p = kMovieList;
  while (*p) {
    const char* end = std::strchr(p, ';');
    size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
    // Entries match whole, by length and text: ".mp" becomes "*.mp" (4 characters) and does not
    // match "*.mpg" (5).
    if (n == static_cast<size_t>(want.Len()) && AsciiCaseCompareN(p, want.Text(), n) == 0) return 1;
    if (!end) break;
    p = end + 1;
  }
  return 0;
}

Reader* OpenReaderForFile(Str* path) {
  if (path->IsEmpty()) return new NullReader;
  Str folder, name, ext;
  path->SplitPath(nullptr, &folder, &name, &ext);
  // No Finder types here: only the extension names a movie.

  Str fileName(name);
  // A fractional rate can be split off as an extension: "empty_shot_1920_1080_1.78_10_23.976"
  // needs its ".976" back before it is parsed.
  fileName.AppendStr(ext);
  if (fileName.StartsWith(kEmptyShotPrefix)) {
    EmptyReader* e = new EmptyReader;
    if (e->Open(&fileName)) return e;
    delete e;
  }

  std::FILE* f = OpenRegularFile(path->Text());
  if (!f) return new NullReader;
  std::fclose(f);

  if (Is(ext, ".dng") && PrefInt(kPrefCinemaDNGRules)) {
    if (Reader* r = TryOpen(TheReaderMakers.newDNGReader(), path)) return r;
  }
  char rawKind = Is(ext, ".mxf") ? 'A' : Is(ext, ".braw") ? 'B' : Is(ext, ".r3d") ? 'R' : 0;
  if (rawKind) {
    // This maker opens the path itself, so TryOpen is not used. On null, all three extensions go
    // on to the movie reader below.
    if (Reader* r = TheReaderMakers.newCameraRawReader(rawKind, path->Text())) return r;
  }
  if (Is(ext, ".baff")) {
    if (Reader* r = TryOpen(TheReaderMakers.newBAFFReader(), path)) return r;
  }
  // The list also holds .ifl, which belongs to IFLReader. A .baff refused above is tried here
  // again as a movie.
  if (IsMovieExtension(ext) && !Is(ext, ".ifl")) {
    if (Reader* r = TryOpen(TheReaderMakers.newMovieReader(), path)) return r;
    return new NullReader;
  }
  if (Reader* r = TryOpen(new IFLReader, path)) return r;
  return new NullReader;
}
