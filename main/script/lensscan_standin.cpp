// Stand-in: see lensscan_standin.h.
#include "script/lensscan_standin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/kernel.h"
#include "script/xmlnode.h"

namespace {

constexpr int kFirstLineBytes = 256;
constexpr int kTitleMax = 200;
// Folders nest no deeper in any real script folder; a link back up must end.
constexpr int kMaxDepth = 32;

// Stops at the first zero byte, carriage return, line feed or max, so both kinds of line ending
// work; "ab\r\n" gives 2.
size_t LineEnd(const char* text, size_t max) {
  size_t n = 0;
  while (n < max && text[n] && text[n] != '\r' && text[n] != '\n') ++n;
  return n;
}

// Character data with its entities decoded by the XML reader's own rule.
void DecodeEntities(const char* text, size_t n, Str* out) {
  out->Empty();
  // XmlReadEntity reads from a stream, so the text is wrapped in one. If that fails, the output
  // stays empty.
  FILE* in = fmemopen(const_cast<char*>(text), n, "r");
  if (!in) return;
  for (int c; (c = std::fgetc(in)) != EOF;) {
    if (c != '&') {
      out->AppendChar(static_cast<char>(c));
      continue;
    }
    // The ampersand is already consumed here; the loop goes on from wherever the entity reader
    // leaves the stream.
    Str entity;
    XmlReadEntity(in, entity);
    out->AppendStr(entity);
  }
  std::fclose(in);
}

// The buffer must hold kFirstLineBytes + 1 characters, the last for the terminator. It may receive
// more than one line; LensPresetTitle does the cutting. An empty file succeeds with an empty
// string.
bool FirstLine(const char* path, char* line) {
  FILE* f = std::fopen(path, "r");
  if (!f) return false;
  const size_t n = std::fread(line, 1, kFirstLineBytes, f);
  std::fclose(f);
  line[n] = 0;
  return true;
}

using Visit = std::function<void(const std::string& path, const std::string& subFolder)>;

void WalkFolder(const std::string& folder, const std::string& sub, const Visit& visit, int depth) {
  // The top folder has depth 0, so depth 32 is still listed and 33 is not.
  if (depth > kMaxDepth) return;
  WIN32_FIND_DATA found;
  HANDLE h = FindFirstFile((folder + "/*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return;
  std::vector<std::pair<std::string, bool>> names;
  do {
    // This also drops "." and "..", which would otherwise send the walk back into the same
    // folders.
    if (found.cFileName[0] != '.')
      names.emplace_back(found.cFileName, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
  } while (FindNextFile(h, &found));
  FindClose(h);
  // Names are gathered first so that the visits come in a fixed order and the search handle is
  // closed before the walk goes deeper.
  std::sort(names.begin(), names.end());
  for (const auto& [name, isFolder] : names) {
    const std::string path = folder + "/" + name;
    if (isFolder)
      WalkFolder(path, sub.empty() ? name : sub + "/" + name, visit, depth + 1);
    else
      visit(path, sub);
  }
}

}  // namespace

bool LensPresetTitle(const char* firstLine, Str* title) {
  title->Empty();
  if (std::strncmp(firstLine, "//LENS ", 7) == 0) {
    const char* rest = firstLine + 7;
    title->SetMidC(rest, 0, static_cast<int>(LineEnd(rest, kTitleMax)));
  } else if (std::strncmp(firstLine, "<Lens ", 6) == 0) {
    const char* eq = std::strchr(firstLine, '=');
    if (!eq) return false;
    // The value's opening quote is optional. For name="Wide 24" the start is the W, and the
    // closing quote cuts the length from the rest of the line to 7; without one, the rest of the
    // line is used.
    const char* start = eq[1] == '"' ? eq + 2 : eq + 1;
    size_t n = LineEnd(start, kTitleMax);
    if (const void* quote = std::memchr(start, '"', n)) n = static_cast<const char*>(quote) - start;
    DecodeEntities(start, n, title);
  }
  return !title->IsEmpty();
}

void WalkScriptFolder(const char* folder, const Visit& visit) {
  // Keeps joined paths free of double slashes; "a/b//" becomes "a/b", while a lone "/" stays.
  std::string f(folder);
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  WalkFolder(f, "", visit, 0);
}

void ScanLensPresetFolder(const char* folder, std::vector<LensPreset>* list) {
  WalkScriptFolder(folder, [list](const std::string& path, const std::string&) {
    Str ext;
    // Tested before opening, so other files in the folder are not read.
    if (!ext.ExtensionOf(path.c_str(), 1) || ext.CompareNoCase(".lni") != 0) return;
    char line[kFirstLineBytes + 1];
    Str title;
    if (FirstLine(path.c_str(), line) && LensPresetTitle(line, &title)) list->push_back({title, path.c_str()});
  });
}
