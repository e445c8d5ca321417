// File-name tags: environment variables between "<<" and ">>" and the fixed
// tags such as "<SHOTNAME>" in file and folder templates, and the folder
// resolution every folder preference goes through.
#pragma once

#include "core/base/str.h"

class QilI;

// The fixed tags in their order, with the descriptions the tag picker shows.
struct FileNameTag {
  const char* tag;
  const char* description;
};
constexpr int kFileNameTagCount = 36;
constexpr int kPickerTagCount = 34;  // the last two are recognised, not offered
extern const FileNameTag kFileNameTags[kFileNameTagCount];
// A template's nesting through folder preferences stops at this depth.
constexpr int kFileNameTagDepth = 12;

// Expands `tmpl` into `out` (replaced) for shot `shot` (-1 the active shot).
// False at the depth limit, `out` then untouched. Without the user's folder
// preferences only the environment variables are expanded.
bool ExpandFileNameTags(QilI* scene, const Str& tmpl, Str* out, int shot, int depth);
// Expands `path` in place and makes sure the folder exists: 1 when it
// exists or was made, 0 when the path is empty before or after expansion or
// the folder cannot be made. `path` holds the expansion either way.
int ResolveFolderPath(QilI* scene, Str* path);
// The value of "<STARTFRAME>": the digits ending the base name of the
// reader's first frame file, else the first frame number zero-padded to the
// width of the last.
void FormatStartFrameTag(QilI* scene, int shot, Str* out);
// Removes one trailing '/' or '\'.
void StripTrailingSlash(Str* text);
