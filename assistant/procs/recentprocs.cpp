#include "assistant/procs/recentprocs.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "assistant/engine/world.h"
#include "assistant/engine/resolver.h"
#include "assistant/engine/xtree.h"
#include "assistant/link/qilface.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/mainlink.h"
#include "assistant/procs/procargs.h"
#include "assistant/procs/ruleargs.h"
#include "core/base/folders.h"
#include "core/base/localefree.h"
#include "core/base/str.h"

namespace {

// The main program's folder preferences are numbered 0 to 13.
constexpr int kFolderPrefs = 14;
// A recent-file list that never ends (a listener gone wrong) stops here;
// the main program keeps far fewer.
constexpr int kMostRecentFiles = 1000;

RCLXTree* FileNode(RCLWorld* w, const std::string& path) { return AtomNode(w->NewFile(path.c_str())); }
RCLXTree* FolderNode(RCLWorld* w, const std::string& path) { return AtomNode(w->NewFolder(path.c_str())); }

// Recent file n; empty past the end of the list.
std::string RecentFile(QilFace* face, int n) {
  std::string path;
  face->EmitI(n);
  face->SendIdent("GETMRUFILE1");
  face->NextS(path);
  return path;
}

std::vector<std::string> RecentFiles(QilFace* face) {
  std::vector<std::string> all;
  for (int n = 0; n < kMostRecentFiles; ++n) {
    std::string path = RecentFile(face, n);
    if (path.empty()) break;
    all.push_back(std::move(path));
  }
  return all;
}

bool StartsWith(const std::string& text, const std::string& head) {
  return text.size() >= head.size() && AsciiCaseCompareN(text.c_str(), head.c_str(), head.size()) == 0;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && AsciiCaseCompare(text.c_str() + text.size() - tail.size(), tail.c_str()) == 0;
}

bool Fits(const std::string& text, const std::string& pattern) {
  const auto [head, tail] = SplitAtFirst(pattern, '*');
  return text.size() >= head.size() + tail.size() && StartsWith(text, head) && EndsWith(text, tail);
}

bool Matches(const std::string& path, const std::string& pattern) {
  const auto [namePattern, extPattern] = SplitAtFirst(pattern, '.');
  Str name, ext;
  Str(path.c_str()).SplitPath(nullptr, nullptr, &name, &ext);
  const char* bare = ext.Text()[0] == '.' ? ext.Text() + 1 : ext.Text();
  return Fits(name.Text(), namePattern) && Fits(bare, extPattern);
}

// The import word of a path's extension, with the kind of element it
// makes; null for another extension.
const char* ImportWord(const char* path, const char** kind) {
  Str ext;
  Str(path).SplitPath(nullptr, nullptr, nullptr, &ext);
  static const struct {
    const char* ext;
    const char* kind;
    const char* word;
  } kKinds[] = {{".dxf", "mesh", "READDXF2"}, {".obj", "mesh", "READOBJ2"}, {".xyz", "lidar", "READXYZ2"}};
  for (const auto& k : kKinds) {
    if (AsciiCaseCompare(ext.Text(), k.ext) != 0) continue;
    *kind = k.kind;
    return k.word;
  }
  return nullptr;
}

// A folder preference's number, or -1 outside the main program's folders.
int FolderPreference(const RCLXTree* arg) {
  int32_t n = -1;
  if (!CheckedInt(ArgNumber(arg), &n) || n < 0 || n >= kFolderPrefs) return -1;
  return n;
}

}  // namespace

std::pair<std::string, std::string> SplitAtFirst(const std::string& text, char c) {
  const size_t at = text.find(c);
  if (at == std::string::npos) return {text, std::string()};
  return {text.substr(0, at), text.substr(at + 1)};
}

RCLXTree* QMFmru(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  QilFace* face = w->face;
  if (!face->IsOpen()) return new RCLXTree(kNoQuillmere);
  int32_t n = 1;
  if (call->Count() >= 4 && (!CheckedInt(ArgNumber(call->Child(0)), &n) || n < 1))
    return new RCLXTree("no recent file like that available");
  face->Lock();
  const std::string path = RecentFile(face, call->Count() >= 4 ? n - 1 : 0);
  if (path.empty()) return new RCLXTree("no recent file like that available");
  return FileNode(w, path);
}

RCLXTree* QMFmruf(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  QilFace* face = w->face;
  if (!face->IsOpen()) return new RCLXTree(kNoQuillmere);
  face->Lock();
  auto* list = new RCLXTree(kXList);
  for (const std::string& path : RecentFiles(face)) list->Append(FileNode(w, path));
  return list;
}

RCLXTree* QMFmrum(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  QilFace* face = w->face;
  if (!face->IsOpen()) return new RCLXTree(kNoQuillmere);
  const std::string pattern = ArgTextAt(call, 2);
  face->Lock();
  std::vector<std::string> matches;
  for (const std::string& path : RecentFiles(face))
    if (Matches(path, pattern)) matches.push_back(path);
  if (matches.empty()) return new RCLXTree("no such recent files");
  if (matches.size() > 1) w->pendingLines.Add("more than one such recent file", 0);
  return FileNode(w, matches[0]);
}

RCLXTree* QMFgetpf(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  QilFace* face = w->face;
  if (!face->IsOpen()) return new RCLXTree(kNoQuillmere);
  const int n = FolderPreference(ProcArg(call, 0));
  if (n < 0) return new RCLXTree("no such folder preference");
  face->EndStep();
  face->EmitI(n);
  face->SendIdent("PREFFOLDER1");
  std::string folder;
  face->NextS(folder);
  return FolderNode(w, folder);
}

RCLXTree* QMFsetpf(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  QilFace* face = w->face;
  if (!face->IsOpen()) return new RCLXTree(kNoQuillmere);
  const int n = FolderPreference(ProcArg(call, 1));
  if (n < 0) return new RCLXTree("no such folder preference");
  face->PrePref();
  face->EmitI(n);
  face->SendS(ArgText(LastArg(call)));
  face->SendIdent("SETPREFFOLDER2");
  face->Sync();
  return nullptr;
}

RCLXTree* QMFfolder(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const char* which = ArgTextAt(call, 1);
  const char* folder = std::strcmp(which, "user") == 0          ? UserFolder
                       : std::strcmp(which, "application") == 0 ? AppFolder
                                                                 : nullptr;
  return FolderNode(w, folder ? folder : "");
}

RCLXTree* QMFchdir(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  QilFace* face = w->face;
  if (!face->IsOpen()) return new RCLXTree(kNoQuillmere);
  if (face->SetCurQilDir(ArgText(LastArg(call))) == 0) return new RCLXTree("couldn't change quillmere's current folder");
  return nullptr;
}

RCLXTree* QMFcurdir(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  QilFace* face = w->face;
  if (!face->IsOpen()) return new RCLXTree(kNoQuillmere);
  face->EndStep();
  face->SendIdent("GETCURDIR");
  std::string folder;
  face->NextS(folder);
  return FolderNode(w, folder);
}

RCLXTree* QMFimmsh(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  QilFace* face = w->face;
  if (!face->IsOpen()) return new RCLXTree(kNoQuillmere);
  const char* path = ArgText(LastArg(call));
  const char* kind = nullptr;
  const char* word = ImportWord(path, &kind);
  if (!word) return new RCLXTree("unknown import type");
  face->Begin();
  face->SendS(path);
  face->EmitI(-1);  // a new mesh
  face->SendIdent(word);
  const int row = face->NextI();
  if (row < 0) return new RCLXTree("couldn't create mesh");
  RCLAtom* mesh = face->IndexToAtom(row, kind);
  face->AddUndo("import mesh");
  // "it", "the mesh" ... in the sentences that follow name the new one.
  w->resolver->AddInterp(w->NewNonTerm(kind), AtomNode(mesh), 0, 0);
  return nullptr;
}

// An atom that names no mesh of the main program is sent as -1, as for a
// mesh that was deleted: the file comes in as a new mesh.
RCLXTree* QMFrimmsh(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  QilFace* face = w->face;
  if (!face->IsOpen()) return new RCLXTree(kNoQuillmere);
  RCLAtom* mesh = ArgAtom(call, 1);
  const bool tagged = mesh && face->TmsObjString(mesh->Kind());
  face->Begin();
  std::string path;
  if (call->Count() < 3) {
    if (tagged) {
      face->SendS("file");
      face->PushTmsObject(mesh);
      face->SendIdent("GETTMSATTRvar");
      path = face->NextTyped().text;
    }
    if (path.empty()) return new RCLXTree("no existing mesh file name");
  } else {
    path = ArgText(LastArg(call));
  }
  const char* kind = nullptr;
  const char* word = ImportWord(path.c_str(), &kind);
  if (!word) return new RCLXTree("unknown import type");
  const int row = tagged ? face->GetIndex(mesh, "MESH") : -1;
  face->SendS(path.c_str());
  face->EmitI(row);
  face->SendIdent(word);
  face->AddUndo("reimport mesh");
  if (face->NextI() < 0) return new RCLXTree("couldn't create mesh");
  return nullptr;
}
