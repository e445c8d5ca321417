#include "assistant/procs/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/datetime.h"
#include "assistant/procs/foldersearch.h"
#include "assistant/procs/paths.h"
#include "assistant/procs/procargs.h"
#include "core/base/fileutil.h"
#include "core/base/userfolderenv.h"

namespace {

const FolderSearch* gSearch = nullptr;

constexpr int64_t kTicks1601To1970 = 116444736000000000LL;

void ShowAndSay(RCLWorld* w, const char* text) {
  w->showList.Add(text, 0);
  if (w->speechOn) w->sayList.Add(text, 0);
}

// Shows "kind `text`"; says "the kind quote said unquote" while speech is
// on (tested before each word).
void Name(RCLWorld* w, const char* kind, const char* text, const char* said) {
  RString shown;
  shown.Printf("%s `%s`", kind, text);
  w->showList.Add(shown, 0);
  for (const char* word : {"the", kind, "quote", said, "unquote"})
    if (w->speechOn) w->sayList.Add(word, 0);
}

// The entries of child 3's folder matching the pattern ("*" for all),
// files or folders, as atoms named folder/entry in the order the search
// gives them; null when the search fails. The paths are gathered first and
// filed in one batch.
RCLXTree* Listing(RCLXTree* call, const char* pattern, bool folders, RCLWorld* w) {
  const std::string folder = FolderWithoutSlash(ArgTextAt(call, 3));
  const std::string search = folder + "/" + pattern;
  FolderEntry entry;
  void* handle = gSearch ? gSearch->first(search.c_str(), &entry) : nullptr;
  if (!handle) return new RCLXTree("folder did not exist");
  std::string paths;  // side by side, each ending in a zero
  std::vector<size_t> starts;
  std::vector<int> lens;
  do {
    if (entry.name[0] == '.') continue;
    if (((entry.attributes & kFolderEntryIsFolder) != 0) != folders) continue;
    starts.push_back(paths.size());
    paths += folder;
    paths += '/';
    paths += entry.name;
    lens.push_back(static_cast<int>(paths.size() - starts.back()));
    paths += '\0';  // each a C string, as the atom's text copy reads it
  } while (gSearch->next(handle, &entry));
  gSearch->close(handle);
  const int n = static_cast<int>(starts.size());
  std::vector<const char*> texts(starts.size());
  for (size_t i = 0; i < starts.size(); ++i) texts[i] = paths.data() + starts[i];
  std::vector<RCLAtom*> atoms(starts.size());
  w->dict->FindMany(texts.data(), lens.data(), n, Stock(folders ? kStockFolder : kStockFile), atoms.data());
  RCLXTree* list = new RCLXTree(kXList);
  list->Reserve(n);
  for (RCLAtom* a : atoms) list->Append(new RCLXTree(kXTerminal, a));
  return list;
}

}  // namespace

void InstallFolderSearch(const FolderSearch* search) { gSearch = search; }
const FolderSearch* InstalledFolderSearch() { return gSearch; }

// By status, not by opening: an open of a FIFO would wait for a writer.
RCLXTree* FOPflen(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  struct stat st;
  const double size =
      StatRegularFile(ArgTextAt(call, 3), &st) ? static_cast<double>(st.st_size) : 0;
  return new RCLXTree(kXTerminal, w->NewNumber(size));
}

// In UTC as the system gives it, so that file times compare across zones.
RCLXTree* FOPftim(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  struct stat st;
  if (stat(ArgTextAt(call, 3), &st) != 0) return new RCLXTree("couldn't determine file time");
  const RCLXTree* which = ProcArg(call, 6);
  // Looked up, not made: the word is compared by identity.
  const bool modified = which && which->Atom() &&
                        which->Atom() == w->dict->FindNoAdd("modification", 12, Stock(kStockWord));
  const timespec& t = modified ? st.st_mtim : st.st_ctim;
  const int64_t ticks =
      static_cast<int64_t>(t.tv_sec) * 10000000 + kTicks1601To1970 + t.tv_nsec / 100;
  return new RCLXTree(kXTerminal, w->NewDateTime(TicksToSystemTime(ticks)));
}

RCLXTree* FOPfexist(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) {
  const char* path = ArgTextAt(call, 0);
  struct stat st;
  return YesNoValue(path[0] != 0 && stat(path, &st) == 0 && access(path, R_OK) == 0);
}

RCLXTree* FOPdexist(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) {
  const std::string search = FolderWithoutSlash(ArgTextAt(call, 0)) + "/*";
  FolderEntry entry;
  void* handle = gSearch ? gSearch->first(search.c_str(), &entry) : nullptr;
  if (handle) gSearch->close(handle);
  return YesNoValue(handle != nullptr);
}

RCLXTree* FOPfsay(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const char* text = ArgTextAt(call, 1);
  RString name;
  RString(text).SplitPath(nullptr, nullptr, &name, nullptr);
  Name(w, "file", text, name);
  return nullptr;
}

RCLXTree* FOPdsay(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const std::string text = FolderWithoutSlash(ArgTextAt(call, 1));
  const size_t slash = text.rfind('/');
  Name(w, "folder", text.c_str(),
       slash == std::string::npos ? text.c_str() : text.c_str() + slash + 1);
  return nullptr;
}

RCLXTree* FOPfdel(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  ShowAndSay(w, "deleting a file is not currently permitted");
  return nullptr;
}

RCLXTree* FOPfdelmany(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  ShowAndSay(w, "deleting some files is not currently permitted");
  return nullptr;
}

RCLXTree* FOPflist(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  return Listing(call, "*", false, w);
}
RCLXTree* FOPdlist(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  return Listing(call, "*", true, w);
}
RCLXTree* FOPfmatch(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  return Listing(call, ArgTextAt(call, 5), false, w);
}
RCLXTree* FOPdmatch(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  return Listing(call, ArgTextAt(call, 5), true, w);
}

// The parent must be given: a missing one would make a folder at the root.
RCLXTree* FOPnewdir(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) {
  const RCLXTree* parent = LastArg(call);
  const RCLXTree* name = ProcArg(call, 4);
  if (!parent || !parent->Atom() || !name || !name->Atom() || name->Atom()->Len() == 0)
    return new RCLXTree("couldn't create the directory");
  const std::string path = std::string(parent->Atom()->Text()) + "/" + name->Atom()->Text();
  if (MakeFolder(path.c_str()) != 0) return new RCLXTree("couldn't create the directory");
  return nullptr;
}

RCLXTree* FOPchdir(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) {
  const char* path = ArgText(LastArg(call));
  if (path[0] == 0 || chdir(path) != 0) return new RCLXTree("couldn't change directory");
  return nullptr;
}

RCLXTree* FOPcurdir(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* w) {
  RString cwd;
  WorkingDirectory(cwd);
  return new RCLXTree(kXTerminal, w->NewFolder(cwd));
}
