/*
 * Runs the scene's list entries through their exporters and works out where each one writes.
 * RunMultiExportList gives RunAsMultiExport a callback that walks the list, and each export gets a
 * second callback that turns the exporter's default path and the entry's addition into the final
 * path.
 */
#include "legacy/multiexprun.h"

#include "core/base/folders.h"
#include "legacy/multiexplist.h"
#include "script/multiexport.h"

// With "/out/shot.abc", the addition "_v2" gives "/out/shot_v2.abc" and "sub/" gives
// "/out/sub/shot.abc".
std::string ExportPathWithAddition(const std::string& path, const std::string& addition) {
  if (addition.empty()) return path;
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash);
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  const char last = addition.back();
  if (last == '/' || last == '\\') {
    std::string into = addition.substr(0, addition.size() - 1);
    for (char& c : into)
      if (c == '\\') c = '/';
    // An addition of a single slash leaves nothing after the cut and means the default folder.
    if (into.empty()) into = folder;
    else if (into[0] != '/' && !folder.empty()) into = folder + "/" + into;
    return into.empty() ? file : into + "/" + file;
  }
  const size_t dot = file.find_last_of('.');
  // A dot at the very start belongs to the stem, so ".abc" has no extension and the addition goes
  // at its end.
  const std::string stem = dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
  const std::string extension = stem.size() == file.size() ? "" : file.substr(dot);
  return (folder.empty() ? "" : folder + "/") + stem + addition + extension;
}

int RunMultiExportList(QilI* scene, Str*) {
  if (!scene) return 0;
  return RunAsMultiExport(scene, [&](Str* names) {
    int count = 0;
    for (const std::string& entry : SceneExportList(scene)) {
      std::string name, addition;
      SplitExportEntry(entry, &name, &addition);
      const int index = FindExporterIndex(name.c_str());
      if (index < 0) continue;
      const auto makePath = [&](Str* path) {
        Str made;
        StageOutputPath(scene, nullptr, index, &made);
        *path = ExportPathWithAddition(made.Text(), addition).c_str();
        Str folder;
        // The folder is split from the finished path, since the addition may have named one that
        // does not exist yet.
        path->SplitPath(nullptr, &folder, nullptr, nullptr);
        if (!folder.IsEmpty()) MakeDirs(folder);
      };
      // Only a completed export is counted and added to the names.
      if (RunExporterWithExportFields(scene, index, makePath, 1, nullptr)) {
        ++count;
        names->AppendPrintf("%s; ", name.c_str());
      }
    }
    return count;
  });
}
