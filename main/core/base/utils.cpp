#include "core/base/utils.h"

#include "core/base/boundedline.h"

#include <dirent.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/assert.h"
#include "core/base/errorlog.h"
#include "core/base/fileutil.h"
#include "core/base/localefree.h"
#include "core/base/str.h"

// ---- the bitmap-font character map ---------------------------------------

Tab<FontCharEntry> FontCharMap;

namespace {

// Frees the entries' texts at exit, before the map's own storage goes
// (objects of one file are destroyed in reverse order of definition).
struct FontCharMapRelease {
  ~FontCharMapRelease() { ClearFontCharMap(); }
} gFontCharMapRelease;

int CompareCodes(const void* a, const void* b) {
  int ca = static_cast<const FontCharEntry*>(a)->code;
  int cb = static_cast<const FontCharEntry*>(b)->code;
  return (ca > cb) - (ca < cb);
}

void StripLineEnd(char* line) {
  size_t n = std::strlen(line);
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
}

// The bytes spelled by a word of hex pairs; zero bytes are dropped.
char* DecodeHexWord(const Str& istr) {
  QM_ASSERT((istr.Len() & 1) == 0);
  Str bytes;
  for (int i = 0; i < istr.Len(); i += 2) {
    unsigned value = 0;
    if (std::sscanf(istr.Text() + i, "%2x", &value) != 1) value = 0;
    bytes.AppendChar(static_cast<char>(value));
  }
  return strdup(bytes.Text());
}

}  // namespace

int LoadFontCharMap(const char* path) {
  FILE* f = OpenRegularFile(path);
  if (!f) return 0;
  std::string line;
  bool first = true;
  const int before = FontCharMap.Count();
  for (LineRead read; (read = ReadBoundedLine(f, 255, &line)) != LineRead::kEnd;) {
    if (read == LineRead::kError) {
      // Half a map is none: what this read added goes again.
      SayReadFailed(path, errno, "its characters were not mapped");
      std::fclose(f);
      for (int i = before; i < FontCharMap.Count(); ++i) std::free(FontCharMap[i].text);
      FontCharMap.SetCount(before);
      return before;
    }
    if (read != LineRead::kLine) continue;  // never read on as another line
    const char* p = line.c_str();
    if (first && std::strncmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
    first = false;
    unsigned code = 0;
    char word[256];
    if (std::sscanf(p, "%x%255s", &code, word) != 2) continue;
    // A map comes with a language's font set from the script folders: a
    // word of odd length is a broken line of that file, passed over like a
    // line without both fields, never a reason to stop the program.
    if (std::strlen(word) & 1) continue;
    FontCharEntry entry;
    entry.code = static_cast<int>(code);
    entry.text = DecodeHexWord(Str(word));
    FontCharMap.Add(entry);
  }
  std::fclose(f);
  if (FontCharMap.Count() > 1)
    std::qsort(FontCharMap.Items(), static_cast<size_t>(FontCharMap.Count()), sizeof(FontCharEntry),
               CompareCodes);
  return FontCharMap.Count();
}

void ClearFontCharMap() {
  for (FontCharEntry& e : FontCharMap) std::free(e.text);
  FontCharMap.Clear();
}

// ---- the stopwatch -------------------------------------------------------

void StopwatchInit(Stopwatch* sw) {
  SecondsPerTick();  // computed once per process, shared with the error log
  sw->start = 0;
  sw->total = 0;
  sw->last = 0;
}

// ---- the string-table registry --------------------------------------------

StrTableNode* StrTableRegistry = nullptr;  // constant-initialised: safe for early registrations

void RegisterStrTable(StrTableNode* node) {
  node->next = StrTableRegistry;
  StrTableRegistry = node;
}

const StrTablePair* FindStrTable(const char* name) {
  for (StrTableNode* n = StrTableRegistry; n; n = n->next)
    if (std::strcmp(n->name, name) == 0) return n->table;
  return nullptr;
}

// Button keys of the XML toolbars (view prefix, bar and button names) ->
// tooltip.
extern const StrTablePair kXmlToolTips[] = {
    {"Cam::Playback::Play", "Play the shot forwards"},
    {"Cam::Playback::Stop", "Stop playback"},
    {"Per::Navigate::Orbit", "Orbit the view around its centre"},
    {nullptr, nullptr},
};

// Script key -> the script's menu title.
extern const StrTablePair kTamselTitles[] = {
    {"abcimport", "Alembic ABC Scene Import"},
    {"objexport", "Mesh as OBJ File"},
    {"csvtrackers", "Tracker 2-D Paths as CSV"},
    {"cameratext", "Camera Path as Plain Text"},
    {nullptr, nullptr},
};

namespace {

// Script key::settings dialog::parameter -> the parameter's tooltip.
const StrTablePair kTamselArgs[] = {
    {"abcimport::Alembic Import Settings::scale", "Scale applied to every imported position"},
    {"objexport::OBJ Export Settings::flipz", "Write Z up in place of Y up"},
    {"csvtrackers::CSV Settings::separator", "Character written between the columns"},
    {nullptr, nullptr},
};

// Dialog id::control class (or "(title)")::control id::untranslated text
// -> the English text.
const StrTablePair kDialogTranslations[] = {
    {"101::(title)::0::Preferences", "Preferences"},
    {"101::BUTTON::1::OK", "OK"},
    {"101::BUTTON::2::Cancel", "Cancel"},
    {"214::STATIC::1040::Frame rate", "Frame rate"},
    {nullptr, nullptr},
};

StrTableNode gTamselTitlesNode = {"tamsel_titles", kTamselTitles, nullptr};
StrTableNode gTamselArgsNode = {"tamsel_args", kTamselArgs, nullptr};
StrTableNode gDialogTranslationsNode = {"dialog_translations", kDialogTranslations, nullptr};
StrTableNode gXmlToolsNode = {"xmltools", kXmlToolTips, nullptr};

// Registration order decides the list order: the later, the nearer the head.
struct RegisterTamselTables {
  RegisterTamselTables() {
    RegisterStrTable(&gTamselTitlesNode);
    RegisterStrTable(&gTamselArgsNode);
  }
} gRegisterTamselTables;
struct RegisterDialogTranslations {
  RegisterDialogTranslations() { RegisterStrTable(&gDialogTranslationsNode); }
} gRegisterDialogTranslations;
struct RegisterXmlTools {
  RegisterXmlTools() { RegisterStrTable(&gXmlToolsNode); }
} gRegisterXmlTools;

}  // namespace

// ---- the hardware address -------------------------------------------------

namespace {

// The first line of a small sysfs file, without its line end; "" on failure.
std::string ReadFirstLine(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "re");
  if (!f) return std::string();
  char buf[128];
  std::string line;
  if (std::fgets(buf, sizeof buf, f)) {
    StripLineEnd(buf);
    line = buf;
  }
  std::fclose(f);
  return line;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(AsciiLower(static_cast<unsigned char>(c)));
  return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
}

// "aa:bb:cc:dd:ee:ff" -> "AA-BB-CC-DD-EE-FF"; false for any other form.
bool FormatColonMAC(const std::string& text, char* out) {
  if (text.size() != 17) return false;
  unsigned b[6];
  for (int i = 0; i < 6; ++i) {
    int hi = HexValue(text[3 * i]), lo = HexValue(text[3 * i + 1]);
    if (hi < 0 || lo < 0 || (i < 5 && text[3 * i + 2] != ':')) return false;
    b[i] = static_cast<unsigned>(hi * 16 + lo);
  }
  std::snprintf(out, 18, "%02X-%02X-%02X-%02X-%02X-%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
  return true;
}

// The first two words of a line, blank (space or tab) separated, each cut
// to fit its buffer.
void FirstTwoWords(const char* line, char* w1, char* w2, size_t size) {
  char* words[2] = {w1, w2};
  const char* p = line;
  for (char* w : words) {
    while (*p == ' ' || *p == '\t') ++p;
    size_t n = 0;
    while (*p && *p != ' ' && *p != '\t') {
      if (n + 1 < size) w[n++] = *p;
      ++p;
    }
    w[n] = 0;
  }
}

// "en" followed by a decimal number and ":".
bool IsEthernetHeader(const char* word) {
  if (std::strncmp(word, "en", 2) != 0) return false;
  const char* p = word + 2;
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
  return p[0] == ':' && p[1] == 0;
}

}  // namespace

int GetMACAddressFrom(const char* netFolder, char* out) {
  DIR* dir = netFolder ? opendir(netFolder) : nullptr;
  if (!dir) return 0;
  std::vector<std::string> names;
  while (struct dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.' || std::strcmp(e->d_name, "lo") == 0) continue;
    names.emplace_back(e->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string base = std::string(netFolder) + "/" + name + "/";
    if (ReadFirstLine(base + "type") != "1") continue;  // ARPHRD_ETHER
    if (ReadFirstLine(base + "operstate") != "up") continue;
    if (FormatColonMAC(ReadFirstLine(base + "address"), out)) return 1;
  }
  return 0;
}

int GetMACAddress(char* out) { return GetMACAddressFrom("/sys/class/net", out); }

std::string UserName() {
  const long bufSize = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buf(bufSize > 0 ? static_cast<size_t>(bufSize) : 16384, '\0');
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found && found->pw_name)
    return found->pw_name;
  const char* env = std::getenv("USER");
  return env ? env : "";
}

int ParseIfconfigForMAC(const char* text, char* out) {
  const size_t kLineMax = 1023;  // what one read of the output takes
  const size_t kMacMax = 17;     // "AA-BB-CC-DD-EE-FF"
  bool candidate = false;
  std::string address;
  const char* p = text ? text : "";
  while (*p) {
    size_t n = 0;
    while (p[n] && p[n] != '\n' && n < kLineMax) ++n;
    std::string line(p, n);
    p += n;
    if (*p == '\n') ++p;

    char w1[64], w2[64];
    FirstTwoWords(line.c_str(), w1, w2, sizeof w1);
    size_t len1 = std::strlen(w1);
    if (line[0] != '\t' && std::strncmp(w2, "flags=", 6) == 0 && len1 > 0 && w1[len1 - 1] == ':') {
      candidate = IsEthernetHeader(w1);
      address.clear();
    } else if (std::strcmp(w1, "ether") == 0) {
      address = w2;
      for (char& c : address) c = c == ':' ? '-' : static_cast<char>(AsciiUpper(static_cast<unsigned char>(c)));
    } else if (std::strcmp(w1, "status:") == 0) {
      if (std::strcmp(w2, "active") == 0 && candidate && address.size() > 11) {
        std::snprintf(out, kMacMax + 1, "%s", address.c_str());
        return 1;
      }
      candidate = false;
      address.clear();
    }
  }
  return 0;
}

// ---- recursive mutexes ----------------------------------------------------

void InitRecursiveMutex(pthread_mutex_t* mutex) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(mutex, &attr);
  pthread_mutexattr_destroy(&attr);
}
