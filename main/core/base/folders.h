// The process folders, set once by InitFolders and never freed.
#pragma once

#include "core/base/win32.h"

class Str;

extern char* AppBundlePath;  // the executable's path cut after ".app"
extern char* AppFolder;      // the folder that holds the bundle
extern char* SupportFolder;  // AppFolder + "/support"
extern char* UserFolder;
extern char* LogsFolder;
extern char* CachesFolder;

// Computes and creates the folders. QUILLMERE_USER_FOLDER, when set, is the
// user, logs and caches folder at once; otherwise the XDG base directories
// are used. Returns 0 (with a message on standard error) when a folder path
// cannot be formed.
int InitFolders(HINSTANCE instance);
// What InitFolders found unusable (a folder that is a file, cannot be
// written or cannot be created), one line each, for the user; "" when all
// folders can hold files. The program runs on without them.
const char* FolderProblem();
// The user folder: UserFolder once InitFolders has set it, else the one it
// would set from the environment now (a helper or test that never ran it).
// False when none can be formed.
bool CurrentUserFolder(Str* out);
// Makes sure a folder exists, creating missing parents; 1 when it exists.
int MakeDirs(const char* path);
