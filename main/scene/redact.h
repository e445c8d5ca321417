// The anonymised copy of a scene that travels with a crash report
// ("redacted_crash.qmf"): names become neutral ones, every stored file name
// becomes "redacted" plus its extension, free texts are emptied, mesh
// geometry and detected blips are removed. Numbers, tracks, solutions and
// settings stay. The live scene is never changed: a copy is redacted.
#pragma once

#include "core/base/str.h"

class QilI;
class Scene;

// Writes the redacted copy of the scene to `path` as an ordinary scene file
// (gzip level 9). The outcome is in IoErrorText(): empty on success.
void RedactScene(QilI* scene, const char* path);
// The same; 1 on success.
int WriteRedactedScene(QilI* scene, const char* path);

// "redacted" plus the extension of the last name component of `name`
// (none when only digits follow its dot); an empty name stays empty.
void RedactedFileName(const char* name, Str* out);
// Redacts the tree of `db` in place (a copy: RedactScene's own step).
void RedactTree(Scene* db);
