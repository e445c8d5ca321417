/*
 * Takes path texts apart, changes one piece and returns the result as a new file, folder or string
 * atom. The procedures read their arguments as text and work on that text alone: nothing here
 * checks that a file or folder exists. Split serves those that need folder, name and extension,
 * NumberedParts those that count a sequence up or down, and FolderWithoutSlash those that look for
 * a folder's last "/". Missing pieces come out as empty or unchanged text, not as errors.
 */
#include "assistant/procs/paths.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/procargs.h"

namespace {

RCLXTree* FileValue(RCLWorld* w, const char* text) {
  return new RCLXTree(kXTerminal, w->NewFile(text));
}
RCLXTree* FolderValue(RCLWorld* w, const char* text) {
  return new RCLXTree(kXTerminal, w->NewFolder(text));
}
RCLXTree* StringValue(RCLWorld* w, const char* text) {
  return new RCLXTree(kXTerminal, w->NewString(text));
}

struct Parts {
  RString folder, name, ext;
};

Parts Split(const char* text) {
  Parts p;
  RString(text).SplitPath(nullptr, &p.folder, &p.name, &p.ext);
  return p;
}

// A name's digits before its last ".", and what lies around them.
struct Numbered {
  std::string prefix, digits, ext;
};

// "take_012.ma" gives prefix "take_", digits "012" and ext ".ma". The dot stays with ext, so
// joining the three gives the name back. Without a dot, ext is empty and the whole text is
// searched for closing digits.
Numbered NumberedParts(const char* name) {
  const std::string text(name);
  const size_t dot = text.rfind('.');
  Numbered n;
  n.ext = dot == std::string::npos ? "" : text.substr(dot);
  const std::string stem = text.substr(0, dot == std::string::npos ? text.size() : dot);
  size_t start = stem.size();
  while (start > 0 && stem[start - 1] >= '0' && stem[start - 1] <= '9') --start;
  n.prefix = stem.substr(0, start);
  n.digits = stem.substr(start);
  return n;
}

// The working directory is put in front only of a bare name. A text whose folder part is not empty
// is kept as given, even when that folder is relative, and an empty text stays empty.
void CompletedPath(const char* text, RString& out) {
  if (text[0] != 0 && Split(text).folder.Len() == 0) {
    WorkingDirectory(out);
    out.AppendChar('/');
    out.Append(text);
  } else {
    out = text;
  }
}

}  // namespace

// The carry runs from the right: "shot099" has its two nines turned to zeros and the digit before
// them raised, giving "shot100". With "shot99" the carry runs off the front (i is 0), so a "1"
// goes between the prefix and "00".
void NextNumberedName(const char* name, RString& out) {
  Numbered n = NumberedParts(name);
  if (n.digits.empty()) n.digits.push_back('0');
  // Counted as text, so a run of any length goes up by one.
  size_t i = n.digits.size();
  while (i > 0 && n.digits[i - 1] == '9') n.digits[--i] = '0';
  if (i > 0) ++n.digits[i - 1];
  out = n.prefix.c_str();
  if (i == 0) out.AppendChar('1');  // all nines: one digit more
  out.Append(n.digits.c_str());
  out.Append(n.ext.c_str());
}

void PreviousNumberedName(const char* name, RString& out) {
  Numbered n = NumberedParts(name);
  // This also catches a name without digits, and it guarantees the borrow below a digit above zero
  // to stop at; without it the loop would index before the start.
  if (n.digits.find_first_not_of('0') == std::string::npos) {
    out = name;
    return;
  }
  // Borrowing from the right: "100" becomes "199" in the loop, then its first digit is lowered,
  // giving "099" at the same width.
  size_t i = n.digits.size();
  while (n.digits[i - 1] == '0') n.digits[--i] = '9';
  --n.digits[i - 1];
  out = (n.prefix + n.digits + n.ext).c_str();
}

std::string FolderWithoutSlash(const char* text) {
  std::string t(text);
  if (!t.empty() && t.back() == '/') t.pop_back();
  return t;
}

void WorkingDirectory(RString& out) {
  // Given a null buffer and size 0, getcwd allocates the text itself, so it has to be freed here,
  // after out is set. A failure gives null, which free accepts.
  char* cwd = getcwd(nullptr, 0);
  out = cwd ? cwd : "";
  std::free(cwd);
}

RCLXTree* FOPcombine(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const RCLXTree* list = ProcArg(call, 0);
  RString joined;
  // The texts are joined with nothing between them; a missing list gives an empty string.
  for (int i = 0; list && i < list->Count(); ++i) joined.Append(ArgText(list->Child(i)));
  return StringValue(w, joined);
}

RCLXTree* FOPaddextn(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const Parts p = Split(ArgTextAt(call, 0));
  RString out;
  // The old extension in p.ext is left out, so the new one replaces it instead of following it.
  out.MakePath(nullptr, p.folder, p.name, ArgText(LastArg(call)));
  return FileValue(w, out);
}

RCLXTree* FOPindir(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const Parts p = Split(ArgTextAt(call, 0));
  RString out;
  out.MakePath(nullptr, ArgText(LastArg(call)), p.name, p.ext);
  return FileValue(w, out);
}

RCLXTree* FOPnextfile(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  RString out;
  NextNumberedName(ArgText(LastArg(call)), out);
  return FileValue(w, out);
}

RCLXTree* FOPprevfile(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  RString out;
  PreviousNumberedName(ArgText(LastArg(call)), out);
  return FileValue(w, out);
}

RCLXTree* FOPchkfil(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  RString out;
  CompletedPath(ArgText(LastArg(call)), out);
  return FileValue(w, out);
}

RCLXTree* FOPchkdir(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  RString out;
  CompletedPath(ArgText(LastArg(call)), out);
  return FolderValue(w, out);
}

RCLXTree* FOP2str(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  return StringValue(w, ArgTextAt(call, call && call->Count() >= 3 ? 3 : 0));
}

RCLXTree* FOPdir(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  return FolderValue(w, Split(ArgTextAt(call, 3)).folder);
}

RCLXTree* FOPfbase(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  return StringValue(w, Split(ArgTextAt(call, 3)).name);
}

RCLXTree* FOPextn(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const Parts p = Split(ArgTextAt(call, 3));
  // The first character is skipped, so ".ma" gives "ma"; the length test keeps the step from
  // passing the end of an empty extension.
  return StringValue(w, p.ext.Len() > 0 ? p.ext.Text() + 1 : "");
}

RCLXTree* FOPdbase(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  // The closing slash goes first, or "/shows/abc/" would give an empty name instead of "abc". A
  // text without a slash is its own base.
  const std::string t = FolderWithoutSlash(ArgTextAt(call, 3));
  const size_t slash = t.rfind('/');
  return StringValue(w, slash == std::string::npos ? t.c_str() : t.c_str() + slash + 1);
}

RCLXTree* FOPparent(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const std::string t = FolderWithoutSlash(ArgTextAt(call, 3));
  const size_t slash = t.rfind('/');
  // "/shows/abc/" gives "/shows", and "/shows" gives an empty text, which FOPsubdir takes as the
  // root. A text without a slash is returned as it is, less any closing one.
  return FolderValue(w, slash == std::string::npos ? t.c_str() : t.substr(0, slash).c_str());
}

RCLXTree* FOPsubdir(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  // The child count tells the two argument orders apart: with four or more children the parent is
  // child 0 and the name is last, with fewer the name is child 0 and the parent is last.
  const bool late = call && call->Count() >= 4;
  const char* name = late ? ArgText(LastArg(call)) : ArgTextAt(call, 0);
  // An empty parent stands for the root.
  const std::string path =
      FolderWithoutSlash(late ? ArgTextAt(call, 0) : ArgText(LastArg(call))) + "/" + name;
  return FolderValue(w, path.c_str());
}
