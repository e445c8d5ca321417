// The camera makers' libraries as the helpers bind them: through the
// program's library trust check, in the folder the helper expects them in.
#pragma once

#include <string>

// dlopen (now, local) of the library at `path` once the trust check
// (core/base/libtrust.h) finds nothing against it in its own folder, the
// very file checked. Null with the reason in *why: "no library at " + path
// when there is no file, "untrusted library " + path + ": " + the check's
// reason, or the loader's error.
void* OpenHelperLibrary(const std::string& path, std::string* why);
