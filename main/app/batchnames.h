// The names and texts of batch processing: job names, result paths, the
// duration text and the log line. No scene, no windows: pure text rules.
#pragma once

#include <ctime>

#include "core/base/str.h"

// A job's base name and its source path. With a scene file name the source
// is that name and the base its file part without folder and extension (a
// final dot followed only by digits is a frame number, not an extension:
// take.0012 stays take.0012). Without one (`sceneFile` empty) the base is
// the first shot image's name and the source that image's folder, name and
// ".qmf".
void BatchJobNames(const char* sceneFile, const char* firstShotImage, Str* base, Str* source);

// The result beside the submitted scene: "_batched" after the name part,
// same folder and extension (/p/s.qmf gives /p/s_batched.qmf).
void BatchedResultPath(const char* source, Str* out);
// The path with its extension replaced (".tmp", ".bac"); one added when the
// name has none.
void ReplacedExtension(const char* path, const char* ext, Str* out);

// "%.1lf sec" below a minute, "M:SS.s min:sec" below an hour, else
// "H:MM:SS.s hr:min:sec".
void BatchDurationText(double seconds, Str* out);

// The longest log line in bytes; longer ones are cut (never inside a UTF-8
// character).
constexpr int kBatchLogLineMax = 4096;
// A log line: the local time as ctime gives it without its newline, ": ",
// then the message. A message starting with "\r" is a progress line: the
// "\r" becomes a blank, and the result says it replaces the list's last
// line (when there is one).
bool FormatBatchLogLine(time_t when, const char* message, Str* line);
