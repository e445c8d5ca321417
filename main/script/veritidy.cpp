// The Tidy-Up dialog's work on the verification record: its two lists, the
// deletion of groups of files and the description of single files.
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/fileutil.h"
#include "core/base/localefree.h"
#include "core/base/str.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "platform/window.h"
#include "script/tmscatalog.h"
#include "script/veriscript.h"
#include "script/text/xmlnode.h"

namespace {

constexpr int kSystemList = 2313, kUserList = 2314, kNovelBox = 2331;
constexpr char kCaption[] = "Quillmere";

std::string Printf1(const char* format, const char* a, const char* b = nullptr) {
  Str s;
  if (b)
    s.Printf(format, a, b);
  else
    s.Printf(format, a);
  return s.Text();
}

// Line and path are appended together, so entry n of paths belongs to the nth line added. The path
// is recorded even when list is null, which keeps the record complete without a dialog.
void AddLine(HWND list, std::vector<std::string>* paths, const std::string& line, const std::string& path) {
  if (list) SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  paths->push_back(path);
}

// False means that the file could not be opened; an empty file gives true and an empty line. The
// line end is stripped, CR included, and a line longer than 1023 characters is cut there.
bool FirstLineOf(const char* path, std::string* line) {
  FILE* f = OpenRegularFile(path);
  if (!f) return false;
  char buf[1024];
  line->clear();
  if (std::fgets(buf, sizeof buf, f)) {
    size_t n = std::strlen(buf);
    while (n > 0 && (buf[n - 1] == '\r' || buf[n - 1] == '\n')) buf[--n] = 0;
    *line = buf;
  }
  std::fclose(f);
  return true;
}

bool Exists(const char* path) { return access(path, F_OK) == 0; }

// The path lies inside `folder` by its text: the folder, "/", then a
// relative path that stays inside.
bool InsideFolder(const std::string& path, const Str& folder) {
  // An empty folder is refused, since it would otherwise match any path that starts with a slash.
  // With folder /s, the path /s/a.tms goes on to have a.tms checked, while /sub/a.tms fails
  // because a u follows the prefix instead of a slash.
  const size_t n = static_cast<size_t>(folder.Len());
  return n > 0 && path.size() > n + 1 && path.compare(0, n, folder.Text()) == 0 && path[n] == '/' &&
         IsInsideRelativePath(path.c_str() + n + 1);
}

// Without a dialog the box counts as clear, so FillLists leaves novel files out and DeleteFiles
// refuses a call that needs the box.
bool BoxTicked(HWND dialog) { return dialog && SendDlgItemMessage(dialog, kNovelBox, BM_GETCHECK, 0, 0) != 0; }

}  // namespace

// Judges the text alone, without looking at the disk. Both kinds of slash separate parts, and an
// empty, . or .. part is refused wherever it stands: a/b.tms passes, while a//b, a/ and a/../b
// fail, the last although it would stay inside.
bool IsInsideRelativePath(const char* relative) {
  if (!relative || !*relative || *relative == '/' || *relative == '\\') return false;
  std::string part;
  for (const char* p = relative;; ++p) {
    if (*p == '/' || *p == '\\' || *p == 0) {
      if (part.empty() || part == "." || part == "..") return false;
      part.clear();
      if (*p == 0) return true;
    } else {
      part += *p;
    }
  }
}

// Rebuilds both lists from the record. The class vectors must run parallel to the file vectors,
// and present parallel to listed. A class of 0 or more is the index in listed of the official
// file; -1 marks a novel file, shown only while the box is ticked.
void ScriptVerification::FillLists(HWND dlg) {
  const bool novel = BoxTicked(dlg);
  HWND sys = dlg ? GetDlgItem(dlg, kSystemList) : nullptr;
  HWND usr = dlg ? GetDlgItem(dlg, kUserList) : nullptr;
  if (sys) SendMessage(sys, LB_RESETCONTENT, 0, 0);
  if (usr) SendMessage(usr, LB_RESETCONTENT, 0, 0);
  systemLines.clear();
  userLines.clear();
  for (size_t i = 0; i < systemFiles.size(); ++i) {
    const int cls = systemClasses[i];
    const char* f = systemFiles[i].c_str();
    if (cls == -1) {
      if (novel) AddLine(sys, &systemLines, Printf1("%s - not from this Quillmere distribution", f), f);
    } else if (cls >= 0) {
      const char* entry = listed[static_cast<size_t>(cls)].c_str();
      AddLine(sys, &systemLines,
              Printf1(present[static_cast<size_t>(cls)] ? "%s - misplaced, official version is at %s"
                                                       : "%s - misplaced, official version should be at %s but is missing",
                      f, entry),
              f);
    }
  }
  // A misplaced file whose official place is empty leads to two lines: one above under its own
  // path and one here under the official entry.
  for (size_t k = 0; k < listed.size(); ++k)
    if (!present[k]) AddLine(sys, &systemLines, Printf1("Official file %s is missing!", listed[k].c_str()), listed[k]);
  for (size_t i = 0; i < userFiles.size(); ++i) {
    const int cls = userClasses[i];
    const char* f = userFiles[i].c_str();
    if (cls == -1) {
      if (novel) AddLine(usr, &userLines, Printf1("%s - novel user script", f), f);
    } else if (cls == -2) {
      AddLine(usr, &userLines, Printf1("%s - overrides the system script", f), f);
    } else {
      // Whatever is neither -1 nor -2 is used as an index here, so a new negative code needs its
      // own branch before this one; the cast would turn it into a huge index.
      const char* entry = listed[static_cast<size_t>(cls)].c_str();
      AddLine(usr, &userLines,
              Printf1(present[static_cast<size_t>(cls)] ? "%s - misplaced override of system file %s"
                                                       : "%s - misplaced override of missing(!) system file %s",
                      f, entry),
              f);
    }
  }
  for (HWND list : {sys, usr})
    if (list) InvalidateRect(list, nullptr, TRUE);
}

// Asks once, deletes what it can, then refreshes the lists. format needs a %s when single is given
// and otherwise a %d for the number of paths. The result counts the files removed; it is also 0
// for no paths, a clear box or any answer but Yes.
int ScriptVerification::DeleteFiles(int needBox, const char* format, std::vector<std::string> paths,
                                    const char* single) {
  HWND dlg = dialog;
  if (paths.empty()) {
    MessageBox(dlg, "Nothing to delete.", kCaption, MB_OK | MB_ICONASTERISK);
    return 0;
  }
  if (needBox && !BoxTicked(dlg)) {
    MessageBox(dlg,
               "You're possibly deleting files that aren't currently listed. Turn on the 'Include novel "
               "(user-supplied) files' checkbox and verify the listed files before re-trying this option.",
               kCaption, MB_OK | MB_ICONASTERISK);
    return 0;
  }
  Str question;
  if (single)
    question.Printf(format, single);
  else
    question.Printf(format, static_cast<int>(paths.size()));
  if (MessageBox(dlg, question, kCaption, MB_YESNO | MB_ICONQUESTION) != IDYES) return 0;
  int deleted = 0, left = 0;
  for (const std::string& p : paths) {
    // A list entry names a path relative to a script folder; one that leads
    // out of both folders is never removed.
    if (!InsideFolder(p, systemFolder) && !InsideFolder(p, userFolder)) {
      ++left;
      continue;
    }
    if (unlink(p.c_str()) == 0) {
      ++deleted;
      continue;
    }
    // A failed unlink matters only if the file is still there. A path listed twice is deleted the
    // first time and, being gone, counts as neither deleted nor left the second time.
    if (Exists(p.c_str())) ++left;
  }
  if (left > 0) {
    Str text;
    text.Printf("Quillmere wasn't able to delete %d of the files, due to system security limitations. You'll "
                "need to delete them manually using your system's file explorer. Click the System Script Files "
                "or User Script Files buttons to open those folders.",
                left);
    MessageBox(dlg, text, "Couldn't Delete All Files!", MB_OK | MB_ICONEXCLAMATION);
  }
  // FillLists takes its files from the record, so the verification has to run before it. Both run
  // even if nothing could be deleted.
  VerifyInstalledScripts(scene, this);
  FillLists(dlg);
  return deleted;
}

// The extension picks the branch, and some branches then look into the file. kind and title start
// as Unknown? and the bare name, so a branch that recognises nothing still leaves text to show.
void DescribeScriptFileKind(const char* path, Str* kind, Str* title) {
  const char* slash = std::strrchr(path, '/');
  std::string base = slash ? slash + 1 : path;
  std::string ext;
  // Searched in the bare name, so a dot in a folder name is not taken for an extension. The last
  // dot counts: a.b.tms gives the extension .tms and the title a.b.
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos) {
    ext = base.substr(dot);
    base.erase(dot);
  }
  *title = base.c_str();
  *kind = "Unknown?";
  auto extIs = [&](std::initializer_list<const char*> list) {
    for (const char* e : list)
      if (AsciiCaseCompare(ext.c_str(), e) == 0) return true;
    return false;
  };
  std::string line;
  const bool readable = FirstLineOf(path, &line);
  const char* missing = "(file is missing!)";
  if (extIs({".lni"})) {
    if (!readable) {
      *kind = "Lens preset";
      *title = missing;
      return;
    }
    Str lens;
    if (line.rfind("<Lens ", 0) == 0 || line.rfind("//LENS ", 0) == 0) {
      *kind = line[0] == '<' ? "Lens preset (XML)" : "Lens preset (older)";
      if (LensFileTitle(line.c_str(), &lens)) *title = lens;
    }
  } else if (extIs({".dpx", ".exr", ".png", ".sgi", ".tif", ".tiff"})) {
    *kind = base == "motionX" && extIs({".png"}) ? "Motion support file" : "Image (distortion map?)";
  } else if (extIs({".cube", ".1dlut", ".3dl", ".csp", ".ilut", ".olut"})) {
    *kind = "Color map (distortion map?)";
  } else if (extIs({".xml"})) {
    // Existence is tested here, not readable, so a file that is there but cannot be opened is not
    // reported as missing.
    if (!Exists(path)) {
      *kind = "XML file";
      *title = missing;
      return;
    }
    *kind = "Miscellaneous XML?";
    XmlNode* doc = new XmlNode;
    if (doc->ReadFile(path)) {
      XmlNode* node = doc;
      if (node->tag == "xml" && node->ChildCount() > 0) node = node->Child(0);
      Str language;
      if (node->tag == "CTPLanguage" && node->GetAttribute(Str("language"), language)) {
        *kind = "Language definition";
        *title = language;
      }
    }
    doc->Release();
  } else if (extIs({".csv"})) {
    *kind = "CSV Tooltip translation";
  } else if (extIs({".tbi"})) {
    if (!readable) {
      *kind = "Toolbar file";
      *title = missing;
    } else if (line.rfind("//TOOLBAR ", 0) == 0 && line.size() > 10) {
      *kind = "Toolbar";
      *title = line.c_str() + 10;
    }
  } else if (extIs({".py"})) {
    *kind = "Python script";
    const size_t semi = line.find(';');
    *title = !readable ? missing : semi == std::string::npos ? "(non-user support file)" : line.c_str() + semi + 1;
  } else if (extIs({".plu"})) {
    *kind = "Parlune script";
    // Leading slashes go and the rest stays: //Grid gives Grid, and a line of slashes alone gives
    // an empty title.
    const size_t start = line.find_first_not_of('/');
    *title = !readable ? missing
             : line.empty() || line[0] != '/' ? "(non-user support file)"
                                              : line.c_str() + (start == std::string::npos ? line.size() : start);
  } else if (extIs({".tms"})) {
    if (!readable || line.empty()) {
      *kind = "Tamsel script";
      *title = readable ? "(no title!)" : missing;
      return;
    }
    // Each head is 10 characters long with its distinguishing letter at index 8. The substr(10)
    // and head[8] below rely on that, so a new head must keep this shape.
    const struct {
      const char* head;
      const char* kind;
    } heads[] = {{"//TAMSELI ", "Importer"}, {"//TAMSELT ", "Tool script"}, {"//TAMSELX ", "Exporter"}};
    for (const auto& h : heads)
      if (line.rfind(h.head, 0) == 0) {
        *kind = h.kind;
        // Importers and exporters give their extension before the title.
        std::string rest = line.substr(10);
        // For //TAMSELI abc My Format, rest is abc My Format and the title becomes My Format. With
        // no space after the extension the title is empty.
        if (h.head[8] != 'T') {
          const size_t sp = rest.find(' ');
          rest = sp == std::string::npos ? "" : rest.substr(sp + 1);
        }
        *title = rest.c_str();
      }
  } else if (!Exists(path)) {
    *title = missing;
  }
}

// Describes the file, then compares it with its official counterpart, found through the class at
// index or, for a user file, by name. An index outside the vector is allowed and counts as class
// -1; a system file then gets no comparison.
void ScriptVerification::DescribeFile(int user, int index, const char* relative) {
  const Str& folder = user ? userFolder : systemFolder;
  const std::string full = std::string(folder.Text()) + "/" + relative;
  Str kind, title;
  DescribeScriptFileKind(full.c_str(), &kind, &title);
  Str text;
  text.Printf("%s in %s is a %s titled '%s'. ", relative, user ? "your user script folder" : "the system script folder",
              kind.Text(), title.Text());
  const std::vector<int>& classes = user ? userClasses : systemClasses;
  int entry = index >= 0 && index < static_cast<int>(classes.size()) ? classes[static_cast<size_t>(index)] : -1;
  // Classes -1 and -2 carry no index, so the official file is sought by the last part of its path,
  // whatever folder it is in; the first match in listed wins.
  if (entry < 0 && user) {
    const char* last = std::strrchr(relative, '/');
    last = last ? last + 1 : relative;
    entry = -1;
    for (size_t k = 0; k < listed.size() && entry < 0; ++k) {
      const char* l = std::strrchr(listed[k].c_str(), '/');
      if (CompareUpper(l ? l + 1 : listed[k].c_str(), last) == 0) entry = static_cast<int>(k);
    }
  }
  if (entry >= 0) {
    const std::string& official = listed[static_cast<size_t>(entry)];
    Str okind, otitle;
    DescribeScriptFileKind((std::string(systemFolder.Text()) + "/" + official).c_str(), &okind, &otitle);
    // Kind is tested before title, so a different kind is reported together with its title. A
    // missing official .tms, for instance, is a Tamsel script titled (file is missing!), which
    // differs in kind from a readable importer.
    if (okind != kind.Text())
      text.AppendPrintf("The official file %s has a %s titled '%s'.", official.c_str(), okind.Text(), otitle.Text());
    else if (otitle != title.Text())
      text.AppendPrintf("The official file %s has a different title, '%s'.", official.c_str(), otitle.Text());
    else
      text.AppendPrintf("The official file %s is the same type and title.", official.c_str());
  }
  MessageBox(dialog, text, kCaption, MB_OK | MB_ICONASTERISK);
}
