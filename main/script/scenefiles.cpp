// The scene object's members for the file system and data formats: the
// environment, folders and listings, whole text files, JSON and YAML,
// images, UV-map inversion and the file dialogs. None reports an error of
// its own: failure shows as 0, an empty or missing result, or an empty
// list. Paths are the script's own and are used as given.
#include <sys/stat.h>
#include <sys/types.h>


#include <cerrno>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/fileutil.h"
#include "core/base/str.h"
#include "core/base/userfolderenv.h"
#include "duzeruzur/uvmap.h"
#include "image/colormap.h"
#include "image/colormapmgr.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "image/readimage.h"
#include "image/writerchoice.h"
#include "lens/calimapcache.h"
#include "platform/kernel.h"
#include "scene/meshimport.h"
#include "scene/qili.h"
#include "script/createfolder.h"
#include "script/filefilter.h"
#include "script/geomthings.h"
#include "script/imagething.h"
#include "script/listthing.h"
#include "script/sceneitems.h"
#include "script/sceneservices.h"
#include "script/sceneargs_pvt.h"
#include "script/scenething_pvt.h"
#include "script/tamsel.h"
#include "script/tmsjson.h"
#include "script/tmsyaml.h"
#include "script/values.h"
#include "ui/dlgowner.h"
#include "ui/filedlg.h"

namespace {

constexpr int kDialogPathRoom = 1024;
constexpr int kOpenFileKind = 4, kSaveFileKind = 5;

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
bool IsEither(const char* name, const char* a, const char* b) { return Is(name, a) || Is(name, b); }

// The file's text up to its first zero byte; null when it cannot be read.
TmsRef* ReadWholeFile(Tamsel* interp, const std::string& path, int at) {
  struct stat st;
  if (!StatRegularFile(path.c_str(), &st)) return nullptr;
  char* text = ReadFileText(path.c_str());
  TmsRef* r = NewStringThing(interp, text ? text : "", at);  // an empty file has no text
  std::free(text);
  return r;
}

TmsRef* ListDirectory(Tamsel* interp, const std::string& pattern, int at) {
  ListThing* list = NewListThing(interp, at);
  WIN32_FIND_DATA found;
  HANDLE h = FindFirstFile(pattern.c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return list;
  do {
    if (Is(found.cFileName, ".") || Is(found.cFileName, "..")) continue;
    list->AddKeyed(nullptr, NewStringThing(interp, found.cFileName, at));
  } while (FindNextFile(h, &found));
  FindClose(h);
  return list;
}

// The depth code picks the pixels: 1 16-bit, 2 or 100 half float, 3 float,
// anything else 8-bit; the code is kept as the source depth.
TmsRef* NewImage(Tamsel* interp, const SceneArgs& a, int at) {
  const int depth = TmsToInt(a.v[0]->ToDouble());
  const int w = TmsToInt(a.v[1]->ToDouble()), h = TmsToInt(a.v[2]->ToDouble());
  if (w < 1 || h < 1 || w > kScriptMaxImageSide || h > kScriptMaxImageSide) {
    Tamsel::ExecError(interp, "NewImage sizes must be 1 to 32768", at);
    return nullptr;
  }
  const int kind = depth == 1 || depth == 2 || depth == 3 || depth == kDepthHalfAlt ? depth : 0;
  return new QilImageThing(interp, at, NewImgBuffer(w, h, kind, depth));
}

// The inverse of a UV-map image, written once to the output file: 1 when
// written, 0 when the input cannot be read, the inversion fails or no
// writer takes the file.
int InvertUVMapFile(Tamsel* interp, const SceneArgs& a, int at) {
  const int w = TmsToInt(a.v[1]->ToDouble()), h = TmsToInt(a.v[2]->ToDouble());
  if (w < 1 || h < 1 || w > kScriptMaxImageSide || h > kScriptMaxImageSide) {
    Tamsel::ExecError(interp, "InvertUVMap sizes must be 1 to 32768", at);
    return 0;
  }
  ImgBuffer* map = ReadImageFile(a.Text(0).c_str(), nullptr, nullptr);
  if (!map) return 0;
  map->AddRef();
  ImgBuffer* inverse = InvertUVMap(map, w, h);
  int written = 0;
  if (inverse) {
    inverse->AddRef();
    written = WriteImageFile(a.Text(4).c_str(), inverse, "none", a.v[3]->ToDouble()) ? 1 : 0;
    inverse->Release();
  }
  map->Release();
  return written;
}

// The chosen path, or an empty text when the dialog is cancelled.
TmsRef* FileDialog(Tamsel* interp, const SceneArgs& a, bool save, int at) {
  const std::string filter = ScriptFileFilter(a.Text(0).c_str(), a.Text(2).c_str(), save);
  Str path(a.Text(1).c_str());
  const std::string title = a.Text(0);
  if (!RunFileDialogStr(save ? 1 : 0, &path, kDialogPathRoom, filter.c_str(), title.c_str(), GetDialogOwner(),
                        save ? kSaveFileKind : kOpenFileKind))
    path = "";
  return NewStringThing(interp, path.Text(), at);
}

// The mesh a reader added to the scene, or nothing when it failed. The
// member names the reader (`kind`, ".obj" ...), whatever the file is
// called; null picks it by the path's extension.
TmsRef* ImportedMesh(Tamsel* interp, const std::string& path, const char* kind, int at) {
  QilI* s = interp->scene;
  if (!s) return nullptr;
  const int before = s->GetSafeCount(A_MESH);
  int mesh = -1;
  const bool done = (kind ? ImportMeshFileOfKind(s, path.c_str(), kind, &mesh, 1)
                          : ImportMeshFile(s, path.c_str(), &mesh, 1)) != 0;
  const int after = s->GetSafeCount(A_MESH);
  if (!done || after <= before) return nullptr;
  return new QilMeshThing(interp, at, mesh >= before && mesh < after ? mesh : after - 1);
}

// The colour through the named map, in single precision either way.
TmsRef* MapColour(Tamsel* interp, const SceneArgs& a, int at) {
  double c[3] = {0, 0, 0};
  a.v[0]->GetComponents(c);
  float rgb[3] = {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])};
  if (ColorMap* map = TheColorMapMgr ? TheColorMapMgr->Find(Str(a.Text(1).c_str())) : nullptr) {
    map->ApplyFloat(rgb, rgb, 1);
    ColorMap::Release(map);
  }
  const double out[3] = {rgb[0], rgb[1], rgb[2]};
  return NewVectorThing(interp, out, at);
}

}  // namespace

int SceneFilesCall(Tamsel* interp, const char* name, Tab<TmsRef*>& args, int at, TmsRef** result) {
  const SceneArgs a(args);
  TmsRef*& r = *result;
  if (Is(name, "Env") && a.Strings(1)) {
    const char* value = std::getenv(a.Text(0).c_str());
    r = NewStringThing(interp, value ? value : "", at);
  } else if (Is(name, "CreateDirectory") && a.Strings(1)) {
    r = NewDoubleThing(interp, at, MakeFolder(a.Text(0).c_str()) == 0 ? 1 : 0);
  } else if (Is(name, "RecursiveCreateDirectory") && a.Strings(1)) {
    r = NewDoubleThing(interp, at, CreateFolderRecursive(a.Text(0).c_str()) ? 1 : 0);
  } else if (Is(name, "ReadDirectory") && a.Strings(1)) {
    r = ListDirectory(interp, a.Text(0), at);
  } else if (Is(name, "ReadFile") && a.Strings(1)) {
    r = ReadWholeFile(interp, a.Text(0), at);
  } else if (IsEither(name, "ReadJSON", "JSONread") && a.Strings(1)) {
    r = ReadJSONFile(interp, a.Text(0).c_str(), at);
  } else if (Is(name, "JSONdecode") && a.Strings(1)) {
    const std::string text = a.Text(0);
    const char* pos = text.c_str();
    r = ParseJSONValue(interp, &pos, at);
  } else if (IsEither(name, "WriteJSON", "JSONwrite") && a.n == 2 && a.IsKind(0, kTmsString)) {
    r = NewDoubleThing(interp, at, WriteJSONFile(a.v[1], a.Text(0).c_str(), at) > 0 ? 1 : 0);
  } else if (Is(name, "JSONencode") && a.n == 1) {
    Str text;
    JSONToText(a.v[0], at, text);
    r = NewStringThing(interp, text.Text(), at);
  } else if (IsEither(name, "ReadYAML", "YAMLread") && a.Strings(1)) {
    r = ReadYAMLFile(interp, a.Text(0).c_str(), at);
  } else if (Is(name, "YAMLdecode") && a.Strings(1)) {
    r = ParseYAMLText(interp, a.Text(0).c_str(), at);
  } else if (IsEither(name, "WriteYAML", "YAMLwrite") && a.n == 2 && a.IsKind(0, kTmsString)) {
    r = NewDoubleThing(interp, at, WriteYAMLFile(a.v[1], a.Text(0).c_str(), at) ? 1 : 0);
  } else if (Is(name, "YAMLencode") && a.n == 1) {
    Str text;
    YAMLToText(a.v[0], at, text);
    r = NewStringThing(interp, text.Text(), at);
  } else if (Is(name, "ReadImage") && a.Strings(1)) {
    ImgBuffer* image = ReadImageFile(a.Text(0).c_str(), nullptr, nullptr);
    r = image ? new QilImageThing(interp, at, image) : nullptr;
  } else if (Is(name, "NewImage") && a.Values(3)) {
    r = NewImage(interp, a, at);
  } else if (Is(name, "InvertUVMap") && a.n == 5 && a.IsKind(0, kTmsString) && a.IsKind(1, kTmsNumber) &&
             a.IsKind(2, kTmsNumber) && a.IsKind(3, kTmsNumber) && a.IsKind(4, kTmsString)) {
    r = NewDoubleThing(interp, at, InvertUVMapFile(interp, a, at));
  } else if (Is(name, "ReadMesh") && a.Strings(1)) {
    r = ImportedMesh(interp, a.Text(0), nullptr, at);
  } else if (Is(name, "ReadOBJ") && a.Strings(1)) {
    r = ImportedMesh(interp, a.Text(0), ".obj", at);
  } else if (Is(name, "ReadQBM") && a.Strings(1)) {
    r = ImportedMesh(interp, a.Text(0), ".qbm", at);
  } else if (Is(name, "ReadLidar") && a.Strings(1)) {
    r = ImportedMesh(interp, a.Text(0), ".xyz", at);
  } else if (Is(name, "UpdatePrepSetsFromFile") && a.n == 2 && a.IsKind(0, kTmsNumber) && a.IsKind(1, kTmsString)) {
    const int n = interp->scene ? interp->scene->ImportPrepSets(-1, TmsToInt(a.v[0]->ToDouble()), a.Text(1).c_str()) : -1;
    r = NewDoubleThing(interp, at, n);
  } else if (Is(name, "LoadColorMap") && a.Strings(1)) {
    if (TheColorMapMgr) TheColorMapMgr->AddFile(a.Text(0).c_str());
  } else if (Is(name, "mapColor") && a.n == 2 && a.IsKind(0, kTmsVector) && a.IsKind(1, kTmsString)) {
    r = MapColour(interp, a, at);
  } else if (Is(name, "LoadLens") && a.Strings(1)) {
    if (TheCaliMapCache) TheCaliMapCache->Add(a.Text(0).c_str());
  } else if (Is(name, "WriteTranslationTemplate") && a.Strings(1)) {
    const auto write = TheSceneScriptServices().writeTranslationTemplate;
    r = NewDoubleThing(interp, at, write && write(a.Text(0).c_str()) ? 1 : 0);
  } else if (Is(name, "SetCompression") && a.Strings(2)) {
    // The writer's own settings dialog edits the text; without a writer for
    // the extension the text comes back as it was.
    Str settings(a.Text(1).c_str());
    if (std::unique_ptr<BaseMovieOutput> writer(CreateMovieOutput(a.Text(0).c_str())); writer)
      writer->EditSettings(GetDialogOwner(), &settings);
    r = NewStringThing(interp, settings.Text(), at);
  } else if ((Is(name, "OpenFile") || Is(name, "SaveFile")) && a.Strings(3)) {
    r = FileDialog(interp, a, Is(name, "SaveFile"), at);
  } else {
    return 0;
  }
  return 1;
}
