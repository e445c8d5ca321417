// Copies of a scene kept for the next start: where the work of a run that
// ends goes when the scene cannot be saved as itself, and the note that the
// start's recovery offer reads ("last_crash_file.txt" in the user folder).
#pragma once

#include <sys/types.h>

#include "core/base/str.h"

class QilI;

// The name written for a shutdown save: <folder><name>SystemShutDown<ext>.
void ShutdownSaveName(const char* path, Str* out);

// The user folder's file `name`.`ext` (no extension when `ext` is null).
void UserFolderFile(Str* out, const char* name, const char* ext);

// The mode of the file a copy of the scene stands for: the scene file's,
// else its first shot's, else the user's alone (a private scene never
// leaves a copy anybody can read).
mode_t KeptCopyMode(QilI* scene);

// Writes the scene's tree at `path` as it stands, touching no window; the
// file has `mode` before its first byte, and a failed write leaves no file
// of its making. 1 when written, else 0 with the reason in IoErrorText().
int SaveKeptCopy(QilI* scene, const char* path, mode_t mode);

// Writes the note naming `kept` for the next start's recovery offer; a
// partial note is removed, so the start is never pointed at a wrong file.
bool WriteRecoveryNote(const Str& kept);

// The crash-recovery copy of a run that fails (an assertion, a fatal log
// message): <name>_recovered.qmf beside the scene's file or its first shot,
// else crash.qmf in the user folder, and the note naming it. True when
// saved, with `path` set; else the reason is in IoErrorText().
bool KeepForCrashRecovery(QilI* scene, Str* path);

// The end of a run keeps a changed scene that has no file, or whose own
// folder took no shutdown save: in the user folder as
// <name>SystemShutDown.qmf ("untitled" for a scene without a file), named
// by the note, so the next start offers it. Said in the error log either
// way; true when kept.
bool KeepSceneInUserFolder(QilI* scene);

// The end of a run with no window left to save through (the display gone):
// a changed scene goes beside its file as the shutdown save would name it,
// else into the user folder as above. Nothing is asked or shown. True when
// there was nothing to keep or it was kept.
bool KeepSceneWithoutWindows(QilI* scene);
