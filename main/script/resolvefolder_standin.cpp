// Stand-in until file-name tags are built: the path is kept as it is and
// only the folder is made.
#include <sys/stat.h>

#include "core/folders.h"
#include "script/tamsel.h"

int ResolveFolderPath(QilI*, Str* path) {
  if (!path || path->IsEmpty()) return 0;
  struct stat st;
  if (stat(path->Text(), &st) == 0) return S_ISDIR(st.st_mode) ? 1 : 0;
  return MakeDirs(path->Text());
}
