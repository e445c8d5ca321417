// The file references of a scene, the scene file dialog and file tests.
#include "scene/scenefiles_pvt.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "core/base/localefree.h"
#include "platform/commdlg.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/scene.h"

// Decides which string slots of a scene count as file names, and holds the path tests and file
// chooser that the save code uses. A table pairs each table and field with a label and flags;
// RefApplies then tells, for one row, whether that entry really holds a file reference. The
// helpers below it keep no state between calls.
constexpr int kDuzeRuzurPhaseKind = 51;

const SceneFileRef kSceneFileRefs[] = {
    {A_SCENE, ScnF::ExportFile, "Export file", 1, kRefExportLabel},
    {A_SCENE, ScnF::BatchOriginalSource, "Export file", 1, kRefExportLabel},
    {A_SHOT, ShotF::Name, "Image sequence/movie", 0, 0},
    {A_SHOT, ShotF::AlphaName, "Alpha sequence", 0, 0},
    {A_SHOT, ShotF::LensPresetName, "Lens preset", 0, kRefNeedsSeparator},
    {A_SHOT, ShotF::ColormapName, "Color preset", 0, kRefNeedsSeparator},
    {A_SHOT, ShotF::RenderFile, "Render File", 1, 0},
    {A_SHOT, ShotF::PreviewFile, "Perspective Preview File", 1, 0},
    {A_SHOT, ShotF::UvMapFileName, "UVMap Output File", 1, 0},
    {A_SHOT, ShotF::UndistortSequence, "UVMap Undistort Sequence", 1, 0},
    {A_SHOT, ShotF::RedistortSequence, "UVMap Redistort Sequence", 1, 0},
    {A_SPLINE, SplF::AlphaFile, "Spline alpha source file", 0, 0},
    {A_MESH, MeshF::ImportFile, "Mesh import file", 0, 0},
    {A_MESH, MeshF::DedupeFile, "De-duplication file", 0, 0},
    {A_MESH, MeshF::TextureFile, "Texture file", 0, kRefTextureOutput},
    {A_MESH, MeshF::VertexCache, "Vertex cache", 0, 0},
    {A_OBJ, ObjF::GeoVertexWeightFile, "Vertex weight map", 0, 0},
    {A_PHASE, PhzF::DuzeRuzurOutput, "DuzeRuzur Output File", 1, kRefDuzeRuzurPhase},
};
// Taken from the array itself, so an added entry is counted without further edits.
const int kSceneFileRefCount = sizeof kSceneFileRefs / sizeof kSceneFileRefs[0];

// Types are checked before values are read, from row to field to phase kind, so a missing row or a
// slot of another type gives false. For A_SCENE entries `row` is ignored.
bool RefApplies(Scene* scene, const SceneFileRef& ref, int row) {
  if (ref.table == A_SCENE) return scene->GetSafeType(A_SCENE, ref.field) == DT_STR;
  if (scene->GetSafeType(ref.table, row) != DT_NOD) return false;
  if (scene->GetSafeType(ref.table, row, ref.field) != DT_STR) return false;
  if (ref.flags & kRefDuzeRuzurPhase)
    if (scene->GetSafeType(A_PHASE, row, PhzF::Kind) != DT_INT ||
        scene->GetInt(A_PHASE, row, PhzF::Kind) != kDuzeRuzurPhaseKind)
      return false;
  if (ref.flags & kRefNeedsSeparator) {
    Str s;
    scene->GetString(&s, ref.table, row, ref.field);
    // A bare preset name such as "warm" is no path; "luts/warm" is. Either slash counts.
    if (!std::strchr(s.Text(), '/') && !std::strchr(s.Text(), '\\')) return false;
  }
  return true;
}

// Tests by really opening, so permissions count; a directory can pass too, hence
// PruneSceneVersions' own regular-file check.
bool FileReadable(const char* path) {
  if (!path || !*path) return false;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool EndsWithNoCase(const char* text, const char* tail) {
  const size_t n = std::strlen(text), k = std::strlen(tail);
  // The length test must come first, or the pointer would start before `text`. For "a.QMF" and
  // ".qmf", 5 - 4 compares from index 1.
  return k <= n && AsciiCaseCompare(text + n - k, tail) == 0;
}

bool RunSceneFileDialog(int save, HWND owner, const char* filter, const char* title, Str* path) {
  constexpr int kPathLimit = 260;
  // Room beyond the limit: a longer choice is refused by the dialog rather
  // than cut short.
  std::vector<char> buf(4096, 0);
  // Copies at most 4095 characters; the zero-filled last byte keeps the text terminated.
  std::strncpy(buf.data(), path->Text(), buf.size() - 1);
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  // Pairs of strings closed by an empty one, so embedded nulls must survive: pass a literal, not a
  // Str.
  ofn.lpstrFilter = filter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = buf.data();
  ofn.nMaxFile = kPathLimit;
  ofn.lpstrTitle = title;
  const BOOL ok = save ? GetSaveFileName(&ofn) : GetOpenFileName(&ofn);
  // On cancel `path` keeps the caller's suggestion.
  if (!ok) return false;
  *path = buf.data();
  return true;
}
