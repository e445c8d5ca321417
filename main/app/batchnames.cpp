/*
 * Builds its results in the caller's Str objects, which must not be null, and keeps no state
 * between calls; paths are split into parts and joined again with a part changed.
 */
#include "app/batchnames.h"

#include <cstring>

void BatchJobNames(const char* sceneFile, const char* firstShotImage, Str* base, Str* source) {
  Str folder, name, ext;
  if (sceneFile && *sceneFile) {
    Str(sceneFile).SplitPath(nullptr, nullptr, base, nullptr);
    source->Set(sceneFile);
    return;
  }
  Str(firstShotImage ? firstShotImage : "").SplitPath(nullptr, &folder, &name, &ext);
  *base = name;
  source->MakePath(nullptr, folder, name, ".qmf");
}

void BatchedResultPath(const char* source, Str* out) {
  Str folder, name, ext;
  Str(source).SplitPath(nullptr, &folder, &name, &ext);
  name.Append("_batched");
  out->MakePath(nullptr, folder, name, ext);
}

void ReplacedExtension(const char* path, const char* ext, Str* out) {
  Str folder, name;
  Str(path).SplitPath(nullptr, &folder, &name, nullptr);
  out->MakePath(nullptr, folder, name, ext);
}

void BatchDurationText(double seconds, Str* out) {
  // The cast drops the fraction, leaving whole minutes: 3725.5 seconds give 62 minutes, then 1
  // hour, and print as 1:02:05.5.
  const double minutes = static_cast<double>(static_cast<long long>(seconds / 60));
  if (minutes >= 60) {
    const double hours = static_cast<double>(static_cast<long long>(minutes / 60));
    out->Printf("%lg:%02.0lf:%04.1lf hr:min:sec", hours, minutes - 60 * hours, seconds - 60 * minutes);
  } else if (minutes >= 1) {
    out->Printf("%lg:%04.1lf min:sec", minutes, seconds - 60 * minutes);
  } else {
    out->Printf("%.1lf sec", seconds);
  }
}

bool FormatBatchLogLine(time_t when, const char* message, Str* line) {
  char stamp[64] = {};
  ctime_r(&when, stamp);
  // Without a newline strcspn returns the text's length, so this only rewrites the terminator.
  stamp[std::strcspn(stamp, "\n")] = 0;
  const bool progress = message[0] == '\r';
  line->Printf("%s: %s%s", stamp, progress ? " " : "", progress ? message + 1 : message);
  if (line->Len() > kBatchLogLineMax) {
    // The limit includes the stamp. Stepping back over continuation bytes reaches the character's
    // first byte, which the zero overwrites: a three-byte character starting at 4095 goes
    // entirely.
    int cut = kBatchLogLineMax;
    while (cut > 0 && (static_cast<unsigned char>((*line)[cut]) & 0xC0) == 0x80) --cut;
    line->SetAt(cut, 0);
  }
  return progress;
}
