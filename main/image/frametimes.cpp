/*
 * Gathers the visible frame times of a movie and carries them to and from a side file.
 * ScanTrackWithCursor steps through a track in presentation order, puts samples through
 * MapSampleTime and hands the surviving times to a callback; ReadTimingFile feeds a callback of
 * the same kind from disk, so either can fill a FrameTimeTable. WriteTimingFile stamps its file
 * with the movie's modification time, and ReadTimingFile refuses a file whose stamp differs.
 */
#include "image/frametimes.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/base/fileutil.h"
#include "core/base/replacing.h"

// ---- frame-time table ------------------------------------------------------

AvlTime FrameTimeTable::At(int i) const {
  if (i < 0 || i >= count) return AvlTime::Invalid();
  // Chunks may be partly filled, so the index cannot simply be divided by kChunk. With chunks of
  // 120, 1 and 5 entries, index 122 becomes 2, then 1: the second entry of the third chunk.
  for (const Chunk& c : chunks) {
    if (i < c.n) return c.times[i];
    i -= c.n;
  }
  return AvlTime::Invalid();
}

void FrameTimeTable::Clear() {
  chunks.clear();
  count = 0;
}

void FrameTimeTable::Insert(AvlTime t) {
  if (!t.IsValid()) return;
  // A time later than all others is appended after a single comparison. Reading times[n - 1] is
  // valid because a chunk gets an entry as soon as it is added, so none is empty.
  if (chunks.empty() || AvlTimeCompare(t, chunks.back().times[chunks.back().n - 1]) > 0) {
    if (chunks.empty() || chunks.back().n == kChunk) chunks.emplace_back();
    chunks.back().times[chunks.back().n++] = t;
    ++count;
    return;
  }
  // The first chunk whose last entry is later takes it.
  for (size_t c = 0; c < chunks.size(); ++c) {
    if (AvlTimeCompare(chunks[c].times[chunks[c].n - 1], t) < 0) continue;
    InsertInto(c, t);
    return;
  }
}

void FrameTimeTable::InsertInto(size_t c, AvlTime t) {
  Chunk& ch = chunks[c];
  // Finds the first entry not earlier than t, which is both the place to insert and the only place
  // an equal time can be.
  int lo = 0, hi = ch.n;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (AvlTimeCompare(ch.times[mid], t) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo < ch.n && AvlTimeEqual(ch.times[lo], t)) return;  // already there
  ++count;
  if (ch.n < kChunk) {
    std::memmove(&ch.times[lo + 1], &ch.times[lo], sizeof(AvlTime) * (ch.n - lo));
    ch.times[lo] = t;
    ++ch.n;
    return;
  }
  // Full: the last entry moves to the front of the next chunk, or into a
  // new chunk after this one.
  AvlTime carried = ch.times[kChunk - 1];
  std::memmove(&ch.times[lo + 1], &ch.times[lo], sizeof(AvlTime) * (kChunk - 1 - lo));
  ch.times[lo] = t;
  // When the next chunk is full too, a fresh one goes between them, so the carry ends after one
  // step. The insertion may move the chunks in memory: ch must not be used after it.
  if (c + 1 == chunks.size() || chunks[c + 1].n == kChunk)
    chunks.insert(chunks.begin() + c + 1, Chunk());
  Chunk& next = chunks[c + 1];
  std::memmove(&next.times[1], &next.times[0], sizeof(AvlTime) * next.n);
  next.times[0] = carried;
  ++next.n;
}

// ---- rates and edits ------------------------------------------------------

double SnapFrameRate(double r) {
  // 24000/1001 is about 23.97602 and becomes 23.976; 24.003 becomes 24; 23.98 is outside the
  // windows and stays as it is.
  if (std::fabs(r - 23.976) < 0.0005) return 23.976;
  for (double v : {29.97, 59.94, 119.88, 239.76})
    if (std::fabs(r - v) < 0.005) return v;
  double n = std::round(r);
  if (std::fabs(r - n) < 0.005) return n;
  return r;
}

bool MapSampleTime(const std::vector<AvlTimeMapping>& segments, AvlTime pts, AvlTime duration,
                   bool mapTime, AvlTime* out) {
  if (segments.empty()) {
    *out = pts;
    return true;
  }
  // With a source range of 100 to 200, a sample at 90 lasting 40 has its middle at 110 and is
  // visible; one lasting 10 has it at 95 and is not.
  AvlTime probe =
      duration.IsValid() ? AvlTimeAdd(pts, AvlTimeMultiplyByRatio(duration, 1, 2)) : pts;
  for (const AvlTimeMapping& m : segments) {
    if (!AvlTimeRangeContainsTime(m.source, probe)) continue;
    *out = mapTime ? AvlTimeMapTimeFromRangeToRange(pts, m.source, m.target) : pts;
    return true;
  }
  return false;
}

// ---- timing side file -----------------------------------------------------

std::string TimingFilePath(const std::string& moviePath, const char* suffix) {
  size_t slash = moviePath.find_last_of('/');
  size_t dot = moviePath.rfind('.');
  // A dot before the last slash belongs to a directory: /a.b/clip keeps its whole name and gets
  // the suffix appended.
  bool hasDot = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasDot ? moviePath.substr(0, dot) : moviePath) + suffix;
}

static void PutLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
static uint32_t GetLE32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

bool ReadTimingFile(const std::string& moviePath, const char* suffix,
                    const std::function<void(AvlTime)>& add, const std::function<void()>& clear) {
  uint64_t modTime = 0;
  if (!GetFileModTime(moviePath.c_str(), &modTime)) return false;
  FILE* f = OpenRegularFile(TimingFilePath(moviePath, suffix).c_str());
  if (!f) return false;
  uint8_t head[12];
  bool ok = std::fread(head, 1, 12, f) == 12;
  // The header holds the high word of the time first, the records below the low word first.
  // WriteTimingFile uses the same two orders, so change both together.
  uint64_t stored = ok ? (uint64_t(GetLE32(head)) << 32 | GetLE32(head + 4)) : 0;
  ok = ok && stored == modTime;
  if (ok) {
    // The count is only compared, never used to size anything.
    int64_t expected = static_cast<int32_t>(GetLE32(head + 8)), got = 0;
    uint8_t rec[12];
    while (std::fread(rec, 1, 12, f) == 12) {
      int64_t value = static_cast<int64_t>(uint64_t(GetLE32(rec + 4)) << 32 | GetLE32(rec));
      add(AvlTime::Make(value, static_cast<int32_t>(GetLE32(rec + 8))));
      ++got;
    }
    // The times have already gone to add, so clear has to take them back. A partial record at the
    // end is not counted.
    if (got != expected) {
      clear();
      ok = false;
    }
  }
  std::fclose(f);
  return ok;
}

void WriteTimingFile(const std::string& moviePath, const char* suffix,
                     const std::vector<AvlTime>& times) {
  uint64_t modTime = 0;
  GetFileModTime(moviePath.c_str(), &modTime);  // 0 when it cannot be read
  FILE* f = OpenReplacing(TimingFilePath(moviePath, suffix).c_str());
  if (!f) return;
  std::vector<uint8_t> bytes(12 + 12 * times.size());
  PutLE32(&bytes[0], static_cast<uint32_t>(modTime >> 32));
  PutLE32(&bytes[4], static_cast<uint32_t>(modTime));
  PutLE32(&bytes[8], static_cast<uint32_t>(times.size()));
  for (size_t k = 0; k < times.size(); ++k) {
    uint8_t* p = &bytes[12 + 12 * k];
    PutLE32(p, static_cast<uint32_t>(times[k].value));
    PutLE32(p + 4, static_cast<uint32_t>(static_cast<uint64_t>(times[k].value) >> 32));
    PutLE32(p + 8, static_cast<uint32_t>(times[k].timescale));
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // A short file must not survive to be trusted later: an older one goes too.
  if (!CloseReplacing(f, ok)) std::remove(TimingFilePath(moviePath, suffix).c_str());
}

// ---- the cursor walk ------------------------------------------------------

bool ScanTrackWithCursor(const AvlTrack* track, bool mapTimes,
                         const std::function<void(AvlTime)>& visit) {
  if (!track || !track->CanProvideSampleCursors()) return false;
  auto cursor = AvlSampleCursor::AtFirstSampleInDecodeOrder(track);
  if (!cursor) return true;  // no samples: an empty table
  // The first sample in decode order need not be the first one shown, so the cursor steps back
  // until nothing earlier is left.
  while (cursor->StepInPresentationOrderByCount(-1) == -1) {
  }
  const auto& segments = track->Segments();
  do {
    AvlTime t;
    // t is set only when MapSampleTime answers true, so visit must stay inside this test.
    if (!cursor->IsDiscarded() && MapSampleTime(segments, cursor->PresentationTimeStamp(),
                                                cursor->CurrentSampleDuration(), mapTimes, &t))
      visit(t);
  } while (cursor->StepInPresentationOrderByCount(1) == 1);
  return true;
}
