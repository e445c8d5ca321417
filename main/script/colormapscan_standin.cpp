// Stand-in: see colormapscan_standin.h.
#include "script/colormapscan_standin.h"

#include "script/lensscan_standin.h"

bool IsColorMapFile(const char* path) {
  static const char* const kExtensions[] = {".cube", ".1dlut", ".3dl", ".csp", ".ilut", ".olut"};
  Str ext;
  // A path with no extension is refused before the table is searched.
  if (!ext.ExtensionOf(path, 1)) return false;
  for (const char* e : kExtensions)
    if (ext.CompareNoCase(e) == 0) return true;
  return false;
}

// Matches are appended behind whatever the list already holds, so scanning one folder twice lists
// its files twice. Each entry keeps the subfolder the walk reports as its menu path.
void ScanColorMapFolder(const char* folder, int kind, std::vector<ColorMapFile>* list) {
  WalkScriptFolder(folder, [kind, list](const std::string& path, const std::string& subFolder) {
    if (!IsColorMapFile(path.c_str())) return;
    ColorMapFile file;
    file.path = path.c_str();
    file.path.SplitPath(nullptr, nullptr, &file.name, nullptr);
    file.menuPath = subFolder.c_str();
    file.kind = kind;
    list->push_back(file);
  });
}
