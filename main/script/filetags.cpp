/*
 * Expands file name templates in two passes: first environment variables in double angle brackets,
 * then the tags of the table below. Each known tag is looked up by its index and its text appended
 * to the result; unknown ones pass through unchanged. Folder preferences may hold tags themselves,
 * so they go back through the same expansion one level deeper, up to a fixed depth. Folder texts
 * lose a trailing slash so that the template supplies the separator. Folder resolving builds on
 * this and creates the folder when nothing is at the path.
 */
#include "script/filetags.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/base/folders.h"
#include "image/reader.h"
#include "platform/kernel.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

// The order is tied to the Tag enum, as a tag's index in this table is the value the expansion
// switches on. A row added or moved here needs the same change there.
const FileNameTag kFileNameTags[kFileNameTagCount] = {
    {"<HOME>", "Home directory"},
    {"<DOCUMENTS>", "Documents folder"},
    {"<DESKTOP>", "Desktop folder"},
    {"<APPDIR>", "Application folder"},
    {"<USERDATA>", "User data folder"},
    {"<USER>", "User name"},
    {"<MACHINE>", "Machine name"},
    {"<SHOTDIR>", "Shot's folder"},
    {"<SHOTNAME>", "Shot's base name"},
    {"<STARTFRAME>", "Starting Frame#"},
    {"<SCENEDIR>", "Scene file's folder"},
    {"<SCENENAME>", "Scene file's base name"},
    {"<EXPORTER>", "Exporter name"},
    {"<PROJ>", "Short Project name"},
    {"<PROJECT>", "Project name"},
    {"<PROJECTS>", "Projects Preference"},
    {"<BATCHIN>", "Batch Input Preference"},
    {"<BATCHOUT>", "Batch Output Preference"},
    {"<IMAGES>", "Images Preference"},
    {"<SCENES>", "Scenes Preference"},
    {"<IMPORTS>", "Imports Preference"},
    {"<EXPORTS>", "Exports Preference"},
    {"<PREVIEWS>", "Previews Preference"},
    {"<SCRIPTS>", "Scripts Preference"},
    {"<PHASELIB>", "Phase Library Preference"},
    {"<DISKCACHE>", "Disk Cache Preference"},
    {"<DEDUPE>", "Mesh Deduplication Preference"},
    {"<VUVARI>", "Mask ML Masks Preference"},
    {"<MULTIEXP>", "Multi-Export FILE Preference"},
    {"<DATE>", "Date-Local"},
    {"<TIME>", "Time-Local"},
    {"<TZONE>", "Time zone (offset)"},
    {"<UTCDATE>", "Date-UTC"},
    {"<UTCTIME>", "Time-UTC"},
    {"<EXPORTDIR>", "Exported file directory"},
    {"<EXPORTNAME>", "Exported file base name"},
};

namespace {

// The folder tags have no names of their own except the first, 15, and the last, 28. The values
// between them index the preference names below, so 18, "<IMAGES>", reads entry 3, "Image".
enum Tag {
  kHome, kDocuments, kDesktop, kAppDir, kUserData, kUser, kMachine, kShotDir, kShotName,
  kStartFrame, kSceneDir, kSceneName, kExporter, kProj, kProject, kFirstFolderTag,
  kMultiExp = 28, kDate = 29, kTime, kTZone, kUtcDate, kUtcTime, kExportDir, kExportName
};

// The folder preference each folder tag reads, from "<PROJECTS>" on.
const char* const kFolderPrefNames[kMultiExp - kFirstFolderTag + 1] = {
    "Projects", "Batch In", "Batch Out", "Image", "Scenes", "Imports", "Exports", "Previews",
    "Scripts", "Phase Library", "Disk Cache", "Mesh DeDuplication Area", "Mask ML Masks",
    "Multi-Export Files"};

void AppendPart(Str* out, const char* p, int n) {
  Str part;
  part.SetMidC(p, 0, n);
  out->AppendStr(part);
}

// Phase 1: "<<NAME>>" becomes getenv(NAME); an unclosed "<<" stays.
void ExpandEnvironment(const char* t, Str* out) {
  // A variable's value is not searched again for "<<", but the tag pass runs on this output, so a
  // variable holding "<HOME>" is still expanded there.
  out->Empty();
  while (const char* open = std::strstr(t, "<<")) {
    AppendPart(out, t, static_cast<int>(open - t));
    const char* close = std::strstr(open + 2, ">>");
    if (!close) {
      // Moving past the "<<" keeps the loop from finding the same one for ever.
      out->Append("<<");
      t = open + 2;
      continue;
    }
    Str name;
    name.SetMidC(open + 2, 0, static_cast<int>(close - open - 2));
    out->Append(std::getenv(name.Text()));
    t = close + 2;
  }
  out->Append(t);
}

void AppendFolder(Str* out, const char* folder) {
  Str f(folder);
  StripTrailingSlash(&f);
  out->AppendStr(f);
}

void AppendClock(Str* out, const char* format, bool utc) {
  std::time_t now = std::time(nullptr);
  std::tm parts;
  if (utc)
    gmtime_r(&now, &parts);
  else
    localtime_r(&now, &parts);
  char buf[256] = {};
  std::strftime(buf, sizeof buf, format, &parts);
  out->Append(buf);
}

// A negative shot means the active one. The result may still be no existing shot, so those who use
// it check the range.
int ShotOf(QilI* scene, int shot) { return shot < 0 ? scene->activeShot : shot; }

// Field 0 of the shot, empty when the shot does not exist.
void ShotFile(QilI* scene, int shot, Str* out) {
  out->Empty();
  if (shot >= 0 && shot < scene->GetCount(A_SHOT)) scene->GetString(out, A_SHOT, shot, ShotF::Name);
}

void FolderOf(const Str& path, Str* out) {
  path.SplitPath(nullptr, out, nullptr, nullptr);
  StripTrailingSlash(out);
}

void NameOr(const Str& path, Str* out) {
  path.SplitPath(nullptr, nullptr, out, nullptr);
  if (out->IsEmpty()) *out = "untitled";
}

// The scene's file, else the first shot's image file.
void SceneOrFirstShot(QilI* scene, Str* out) {
  *out = scene->fileName;
  if (out->IsEmpty()) ShotFile(scene, 0, out);
}

void ExporterName(QilI* scene, Str* out) {
  out->Empty();
  // The scene's fields are read only when its table reaches that far.
  if (scene->GetCount(A_SCENE) > ScnF::ExportType) scene->GetString(out, A_SCENE, ScnF::ExportType);
  // The slash is replaced before the other characters are removed, so that it leaves a mark: "A/B:
  // C" becomes "A-B C".
  out->ReplaceAll("/", "-");
  out->RemoveChars("<>:|?*\\\"");
  out->Trim();
}

bool ProjectName(const char* name, Str* out) {
  // A missing store, a missing preset and an empty name all give false, which lets the caller try
  // another name.
  if (!TheWFPStore) return false;
  WFPreset* current = TheWFPStore->FindChild(TheWFPStore->Source(WFSRC_SCENE), "Current",
                                             "CompletePreset", 1);
  return current && current->GetStr(name, out) && !out->IsEmpty();
}

void AppendTag(QilI* scene, int tag, WFPreset* folders, int shot, int depth, Str* out) {
  // Cases that write straight to the output return; the others fill v and break, to be appended at
  // the end.
  Str v, file;
  switch (tag) {
    case kHome: AppendFolder(out, std::getenv("HOME")); return;
    case kDocuments: AppendFolder(out, std::getenv("HOME")); out->Append("/Documents"); return;
    case kDesktop: AppendFolder(out, std::getenv("HOME")); out->Append("/Desktop"); return;
    case kAppDir: AppendFolder(out, AppFolder); return;
    case kUserData: AppendFolder(out, UserFolder); return;
    case kUser: {
      char buf[256] = {};
      // The size leaves out the last byte, which stays zero from the initializer.
      DWORD size = sizeof buf - 1;
      GetUserName(buf, &size);
      out->Append(buf);
      return;
    }
    case kMachine: {
      char buf[256] = {};
      gethostname(buf, sizeof buf - 1);
      out->Append(buf);
      return;
    }
    case kShotDir: ShotFile(scene, ShotOf(scene, shot), &file); FolderOf(file, &v); break;
    case kShotName: ShotFile(scene, ShotOf(scene, shot), &file); NameOr(file, &v); break;
    case kStartFrame: FormatStartFrameTag(scene, shot, &v); break;
    case kSceneDir: SceneOrFirstShot(scene, &file); FolderOf(file, &v); break;
    case kSceneName: SceneOrFirstShot(scene, &file); NameOr(file, &v); break;
    case kExporter: ExporterName(scene, &v); break;
    case kProj:
      // The short name falls back to the full one, then to the tag itself, so a scene without a
      // project name keeps "<PROJ>" in the text.
      if (!ProjectName("Short Project Name", &v) && !ProjectName("Project Name", &v)) v = kFileNameTags[tag].tag;
      break;
    case kProject:
      if (!ProjectName("Project Name", &v)) v = kFileNameTags[tag].tag;
      break;
    case kDate: AppendClock(out, "%Y-%m-%d", false); return;
    case kTime: AppendClock(out, "%H-%M-%S", false); return;
    case kTZone: AppendClock(out, "%z", false); return;
    case kUtcDate: AppendClock(out, "%Y-%m-%d", true); return;
    case kUtcTime: AppendClock(out, "%H-%M-%S", true); return;
    case kExportDir:
    case kExportName:
      if (scene->GetCount(A_SCENE) > ScnF::ExportFile) scene->GetString(&file, A_SCENE, ScnF::ExportFile);
      if (tag == kExportDir) {
        FolderOf(file, &v);
      } else {
        // Only the name falls back to the first shot's file, and from there to "untitled"; the
        // folder stays empty when nothing was exported.
        if (file.IsEmpty()) ShotFile(scene, 0, &file);
        NameOr(file, &v);
      }
      break;
    // Every tag without a case lands here and indexes the preference names, so a new tag outside
    // that range must have its own case.
    default: {  // the folder preferences
      Str pref;
      folders->GetStr(kFolderPrefNames[tag - kFirstFolderTag], &pref);
      // A preference that names itself, directly or through another, ends when the depth limit
      // refuses the call; that innermost tag then becomes empty text.
      if (!ExpandFileNameTags(scene, pref, &v, shot, depth + 1)) v.Empty();
      if (tag != kMultiExp) StripTrailingSlash(&v);
    }
  }
  out->AppendStr(v);
}

int FindTag(const char* at, int len) {
  for (int i = 0; i < kFileNameTagCount; ++i)
    if (static_cast<int>(std::strlen(kFileNameTags[i].tag)) == len &&
        std::strncmp(kFileNameTags[i].tag, at, len) == 0)
      return i;
  return -1;
}

}  // namespace

void StripTrailingSlash(Str* text) {
  // One slash at most is removed, so "/" alone becomes empty.
  if (!text->IsEmpty() && (text->EndsWith("/") || text->EndsWith("\\")))
    text->SetMidC(text->Text(), 0, text->Len() - 1);
}

bool ExpandFileNameTags(QilI* scene, const Str& tmpl, Str* out, int shot, int depth) {
  // The output is left untouched on this refusal, so the caller has to clear its own text.
  if (depth >= kFileNameTagDepth) return false;
  Str text(tmpl);
  // An opening "<<" needs two characters, so shorter templates skip the pass.
  if (tmpl.Len() >= 2) ExpandEnvironment(tmpl.Text(), &text);
  WFPreset* folders = TheWFPStore ? TheWFPStore->GetFolderPrefs(WFSRC_USER) : nullptr;
  // Without a scene or folder preferences the tags stay as written, and the call still succeeds
  // with the variables expanded.
  if (!folders || !scene) {
    out->Move(text);
    return true;
  }
  Str result;
  const char* t = text.Text();
  for (int i = 0; t[i];) {
    if (t[i] != '<') {
      result.AppendChar(t[i++]);
      continue;
    }
    const char* close = std::strchr(t + i, '>');
    if (!close) {
      result.Append(t + i);
      break;
    }
    // The length counts both brackets, 6 for "<HOME>". The text runs to the first ">", so in
    // "<a<HOME>" the whole piece is one unknown tag and is copied as it is.
    const int len = static_cast<int>(close - (t + i)) + 1;
    const int tag = FindTag(t + i, len);
    if (tag >= 0)
      AppendTag(scene, tag, folders, shot, depth, &result);
    else
      AppendPart(&result, t + i, len);
    i += len;
  }
  out->Move(result);
  return true;
}

int ResolveFolderPath(QilI* scene, Str* path) {
  if (!path || path->IsEmpty()) return 0;
  // The path is both template and result, so the template is read from a copy.
  Str copy(*path);
  ExpandFileNameTags(scene, copy, path, -1, 0);
  if (path->IsEmpty()) return 0;
  struct stat st;
  if (stat(path->Text(), &st) == 0) return 1;
  return MakeDirs(path->Text());
}

void FormatStartFrameTag(QilI* scene, int shot, Str* out) {
  out->Empty();
  shot = ShotOf(scene, shot);
  if (shot < 0 || shot >= scene->GetCount(A_SHOT)) return;
  ShotImages* images = scene->GetShotImages(shot);
  Reader* reader = images ? images->reader : nullptr;
  if (reader && reader->FrameCount() >= 1) {
    if (char* name = reader->GetFrameFileName(0)) {
      Str base;
      Str(name).SplitPath(nullptr, nullptr, &base, nullptr);
      std::free(name);
      // Only the digits at the end of the base name count, leading zeros included: "shot2_0012"
      // gives "0012", and a name without them gives empty text.
      int start = base.Len();
      while (start > 0 && base[start - 1] >= '0' && base[start - 1] <= '9') --start;
      out->SetMid(base, start, base.Len() - start);
      return;
    }
  }
  const int first = PrefInt(kPrefFirst1) ? 1 : 0;
  int count = scene->GetInt(A_SHOT, shot, ShotF::FrameCount);
  const int interlace = scene->GetInt(A_SHOT, shot, ShotF::Interlace);
  // Both interlace settings count two per stored frame, which can widen the number below.
  if (interlace == 1 || interlace == 2) count *= 2;
  char digits[32];
  // The first number is padded to the width of the last. With 250 frames counted from 1 the last
  // is 250, giving "001"; interlaced, it is 500 and the width stays 3, while 600 frames reach 1200
  // and give "0001".
  const int width = std::snprintf(digits, sizeof digits, "%d", first + count - 1);
  out->Printf("%0*d", width, first);
}
