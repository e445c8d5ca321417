// The tooltip translation files (".csv": name hash, key, text per line), the
// menus' entries in the translation table and the machine translation's
// start-up.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/base/boundedline.h"
#include "core/base/buildinfo.h"
#include "core/base/errorlog.h"
#include "core/base/fileutil.h"
#include "core/base/globals.h"
#include "core/usagerecord.h"
#include "core/base/replacing.h"
#include "core/base/version.h"
#include "platform/menu.h"
#include "prefs/wfprefs.h"
#include "script/text/utf8.h"
#include "ui/oglfont.h"
#include "ui/panels/translate.h"

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr char kReturnArrow[] = "\xE2\x86\xA9";   // U+21A9
constexpr char kOpenQuote[] = "\xE2\x80\x9C";     // U+201C
constexpr char kCloseQuote[] = "\xE2\x80\x9D";    // U+201D
constexpr char kReplacement[] = "\xEF\xBF\xBD";   // U+FFFD
constexpr int kMenuFirstId = 40000, kMenuLastId = 41999;

void Log(const char* text) { ErrorLog::Message(TheErrorLog, text); }

// The offending line goes out as a message of its own, not through Printf, so its length and
// percent signs don't matter. The format must take exactly one int.
void LogLine(const char* format, int lineNo, const char* line) {
  Str msg;
  msg.Printf(format, lineNo);
  Log(msg);
  Log(line);
}

}  // namespace

// Asks Windows twice: the first call has no buffer and yields the type, id, submenu and text
// length, the second fetches the text. False means the first call failed and *item is untouched.
bool ReadMenuItem(HMENU menu, int pos, MenuItem* item) {
  MENUITEMINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_TYPE | MIIM_ID | MIIM_SUBMENU;
  if (!GetMenuItemInfo(menu, pos, TRUE, &info)) return false;
  Str raw;
  if (!(info.fType & MFT_SEPARATOR)) {
    const UINT length = info.cch;
    // The extra byte holds the terminator, and cch must count it when the buffer is passed.
    // Because calloc zeroes the block, a failing second call leaves an empty text.
    char* buffer = static_cast<char*>(std::calloc(length + 1, 1));
    info.dwTypeData = buffer;
    info.cch = length + 1;
    GetMenuItemInfo(menu, pos, TRUE, &info);
    raw.Set(buffer);
    std::free(buffer);
  }
  CleanMenuText(raw, &item->text);
  item->id = static_cast<int>(info.wID);
  item->sub = info.hSubMenu;
  return true;
}

void ForEachMenuItem(HMENU menu, const std::function<void(int pos, MenuItem& item)>& visit) {
  if (!menu) return;
  // The count is taken once, so visit may change an item's text but must not insert or remove
  // items. A failing count is -1 and the loop doesn't run.
  const int count = GetMenuItemCount(menu);
  for (int pos = 0; pos < count; ++pos) {
    MenuItem item;
    if (ReadMenuItem(menu, pos, &item)) visit(pos, item);
  }
}

void SetMenuItemText(HMENU menu, int pos, const char* text) {
  MENUITEMINFO info{};
  info.cbSize = sizeof(info);
  // Only type and text are in the mask, so the item keeps its id and its submenu, and its command
  // still works after translation.
  info.fMask = MIIM_TYPE;
  info.fType = MFT_STRING;
  info.dwTypeData = const_cast<char*>(text);
  SetMenuItemInfo(menu, pos, TRUE, &info);
}

namespace {

// The key of an item in the table, or false when it has no entry.
bool MenuKey(const MenuItem& item, int32_t* key) {
  // A submenu is keyed by the hash of its cleaned text, a plain item by its id: 40010 gives key
  // 40010, while 39999 has no entry and its text is left alone.
  if (item.sub) *key = NameHash(item.text);
  else if (item.id >= kMenuFirstId && item.id <= kMenuLastId) *key = item.id;
  else return false;
  // An item without text gets no entry even when *key has been set, so callers must use the key
  // only on true.
  return !item.text.IsEmpty();
}

void SubmenuPath(const char* path, const Str& text, Str* out) { out->Printf("%s.%s", path, text.Text()); }

// Yields an empty text while there is no preferences object; BuildTranslations takes that as no
// language chosen.
Str PrefText(int id) {
  Str s;
  if (TheWFPrefs) TheWFPrefs->GetString(&s, id);
  return s;
}

}  // namespace

bool EqualIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a >= 'a' && *a <= 'z' ? *a - 32 : *a;
    char y = *b >= 'a' && *b <= 'z' ? *b - 32 : *b;
    if (x != y) return false;
  }
  // True only when both texts end together: "ab" against "abc" stops with the terminator against
  // 'c' and is false. Bytes outside a to z compare exactly.
  return *a == *b;
}

namespace {

// Parses one field at p: quoted to the next quote, else to the next comma;
// a comma after it is skipped. False when the line has ended.
bool NextField(const char*& p, Str* out) {
  // Emptied before the end test, so a missing field can't keep the text of the line read before
  // it.
  out->Empty();
  if (!*p) return false;
  if (*p == '"') {
    const char* end = std::strchr(p + 1, '"');
    // Without a closing quote the rest of the line is the field. With one, commas inside are kept:
    // 12,34,"a, b" gives 12, then 34, then the text a, b.
    if (!end) end = p + std::strlen(p);
    out->SetMidC(p + 1, 0, static_cast<int>(end - p - 1));
    p = *end ? end + 1 : end;
  } else {
    const char* end = std::strchr(p, ',');
    if (!end) end = p + std::strlen(p);
    out->SetMidC(p, 0, static_cast<int>(end - p));
    p = end;
  }
  if (*p == ',') ++p;
  return true;
}

}  // namespace

// Table keys and submenu paths are built from this form, so a moved mnemonic or a changed shortcut
// doesn't alter them: "Save &As", a tab and "Ctrl+S" become "Save As".
void CleanMenuText(const char* text, Str* out) {
  out->Set(text);
  out->CutAtFirst('\t');
  out->RemoveChars("&");
}

void TranslationTable::AddMenu(HMENU menu, const char* pathName) {
  if (!menu) return;
  // Entries keep this pointer without owning it, so it must be the interned copy; the caller's
  // path may be a temporary, as in the recursion below.
  const char* name = Intern(pathName);
  ForEachMenuItem(menu, [&](int, MenuItem& item) {
    if (item.sub) {
      Str sub;
      SubmenuPath(name, item.text, &sub);
      AddMenu(item.sub, sub);
    }
    int32_t key;
    // The null context marks a menu entry, whose English text the table owns and Clear frees;
    // hence the strdup.
    if (MenuKey(item, &key)) AddEntry(nullptr, name, key, strdup(item.text));
  });
}

// The menu must still show its English texts, because submenu paths and keys are computed from
// what it displays now. The table must be in full order for FindMenuEntry.
void TranslateMenuFromTable(HMENU menu, const char* pathName, int32_t pathHash) {
  ForEachMenuItem(menu, [&](int pos, MenuItem& item) {
    if (item.sub) {
      Str sub;
      SubmenuPath(pathName, item.text, &sub);
      TranslateMenuFromTable(item.sub, TheTranslations.Intern(sub), NameHash(sub));
    }
    int32_t key;
    if (!MenuKey(item, &key)) return;
    const int found = TheTranslations.FindMenuEntry(pathHash, key);
    if (found < 0) return;
    const TranslationEntry& e = TheTranslations.Entry(found);
    const char* text = e.translated ? e.translated : e.english;
    // A file line with an empty third field stores an empty translation, not null; the item then
    // keeps the text it has.
    if (*text) SetMenuItemText(menu, pos, text);
  });
}

char* EscapeCsvText(const char* text) {
  Str out;
  int quotes = 0;
  for (const char* p = text; *p; ++p) {
    if (*p == '\r' || *p == '\n') {
      // A CR LF pair becomes one arrow, not two. At the end of the text p[1] is the terminator, so
      // looking ahead stays in bounds.
      if (p[1] == '\r' || p[1] == '\n') ++p;
      out.Append(kReturnArrow);
    } else if (*p == '"') {
      // Quotes alternate between opening and closing, starting with opening. No plain quote may
      // remain, since NextField would end the field there.
      out.Append(quotes++ % 2 == 0 ? kOpenQuote : kCloseQuote);
    } else {
      out.AppendChar(*p);
    }
  }
  return strdup(out);
}

void DecodeCsvText(const char* field, Str* out) {
  out->Empty();
  for (const char* p = field; *p;) {
    int length = 1;
    const int cp = DecodeUtf8Char(p, &length);
    // Every break comes back as CR LF, even one that was a lone LF before EscapeCsvText wrote the
    // arrow.
    if (cp == 0x21A9) out->Append("\r\n");
    else if (cp == 0xA0) out->AppendChar(' ');
    // A byte that starts no valid sequence, or an encoded surrogate, would
    // leave ill-formed UTF-8 that text layout refuses.
    else if (cp < 0 || (cp >= 0xD800 && cp <= 0xDFFF)) out->Append(kReplacement);
    else AppendCodePoint(*out, cp);
    p += length;
  }
}

bool SplitCsvLine(const char* line, Str fields[3], int* missing) {
  const char* p = line;
  *missing = 0;
  if (!NextField(p, &fields[0]) || fields[0].IsEmpty()) {
    *missing = 1;
    return false;
  }
  if (!NextField(p, &fields[1]) || fields[1].IsEmpty()) {
    *missing = 2;
    return false;
  }
  // The result is ignored on purpose: a line without a third field is accepted and yields an empty
  // translation.
  NextField(p, &fields[2]);
  return true;
}

int TranslationTable::ReadFile(const char* path) {
  FILE* file = OpenRegularFile(path);
  if (!file) return -1;
  std::string line;
  int lineNo = 0;
  Str fields[3], decoded;
  // The translations are set once the file is read whole: a read that
  // fails leaves the table as it was.
  std::vector<std::pair<int, std::string>> found;
  for (LineRead read; (read = ReadBoundedLine(file, 16383, &line)) != LineRead::kEnd;) {
    if (read == LineRead::kError) {
      SayReadFailed(path, errno, "no tooltip translation was read from it");
      std::fclose(file);
      return -1;
    }
    // Refused lines are counted too, so the numbers in the log match the lines of the file.
    ++lineNo;
    if (read != LineRead::kLine) {
      Log(LineRefusedText(read, lineNo, 16383).c_str());
      continue;
    }
    const char* text = line.c_str();
    // The mark is written by WriteTemplate. Left in place, it would make atoi read the first
    // number as 0.
    if (lineNo == 1 && std::strncmp(text, kByteOrderMark, 3) == 0) text += 3;
    int missing = 0;
    if (!SplitCsvLine(text, fields, &missing)) {
      LogLine(missing == 1 ? "No first field, line %d" : "No second field, line %d", lineNo, text);
      continue;
    }
    const int32_t hash = std::atoi(fields[0]), key = std::atoi(fields[1]);
    // Skips the notice that WriteTemplate puts first with hash 0 and key 0, without logging it as
    // unmatched.
    if (hash == 0 && key == 0) continue;
    // lo and hi lie just outside the range still open, so an empty table skips the loop. The
    // comparison follows CompareByName, which is why the caller must run SortByName first.
    int lo = -1, hi = entries.Count(), at = -1;
    while (hi - lo > 1) {
      const int mid = lo + (hi - lo) / 2;
      const TranslationEntry& e = entries[mid];
      if (e.nameHash < hash || (e.nameHash == hash && e.key < key)) lo = mid;
      else if (e.nameHash > hash || e.key > key) hi = mid;
      else {
        at = mid;
        break;
      }
    }
    if (at < 0) {
      LogLine("No matching tooltip for this, line %d", lineNo, text);
      continue;
    }
    DecodeCsvText(fields[2], &decoded);
    found.emplace_back(at, decoded.Text());
  }
  std::fclose(file);
  // The stored indexes hold only while the order is unchanged, so this must happen before the next
  // sort. When two lines name the same entry the later one wins, though both are counted.
  for (const auto& [at, translation] : found) SetTranslation(at, translation.c_str());
  return static_cast<int>(found.size());
}

int TranslationTable::WriteTemplate(const char* path) {
  // Logs conflicts and duplicate keys first and leaves the table in full order, which is also the
  // order of the lines written.
  Check();
  FILE* file = path ? OpenReplacing(path) : nullptr;
  if (!file) return 0;
  Str notice;
  notice.Printf("%s %s, (c) %s Kestrune, built %s", kProductName, kVersionFull, kVersionYear, kBuildDate);
  std::fputs(kByteOrderMark, file);
  std::fprintf(file, "%d,%d,\"%s\"\n", 0, 0, notice.Text());
  for (int i = 0; i < entries.Count(); ++i) {
    char* text = EscapeCsvText(entries[i].english);
    std::fprintf(file, "%d,%d,\"%s\"\n", entries[i].nameHash, entries[i].key, text);
    std::free(text);
  }
  return CloseReplacing(file) ? 1 : 0;
}

// ---- the available files ----

Tab<LanguageFile*>& ToolTipLanguageFiles() {
  static Tab<LanguageFile*> files;
  return files;
}

void AddToolTipLanguageFile(const char* path) {
  auto* f = new LanguageFile;
  f->path.Set(path);
  Str folder, name, ext;
  f->path.SplitPath(nullptr, &folder, &name, &ext);
  // This title is what the language preference is compared with, so the file name alone decides
  // how a language is selected.
  f->title = name;
  ToolTipLanguageFiles().Add(f);
}

void ClearToolTipLanguageFiles() {
  Tab<LanguageFile*>& files = ToolTipLanguageFiles();
  // The list owns its records; pointers taken from it are dead after this.
  for (int i = 0; i < files.Count(); ++i) delete files[i];
  files.Clear();
}

// ---- start-up ----

void BuildTranslations(HMENU mainMenu, HMENU rightClickMenu) {
  // Clearing first lets the function run again without doubling entries. Gather and AddMenu only
  // append, so a sort must follow before any lookup.
  TheTranslations.Clear();
  TheTranslations.Gather();
  TheTranslations.AddMenu(mainMenu, kMainMenuPath);
  TheTranslations.AddMenu(rightClickMenu, kRightClickMenuPath);
  TheTranslations.SortFull();

  const Str language = PrefText(kPrefTtLanguage);
  const LanguageFile* chosen = nullptr;
  Tab<LanguageFile*>& files = ToolTipLanguageFiles();
  // The first title that matches wins, and an empty preference matches nothing.
  for (int i = 0; i < files.Count() && !chosen && !language.IsEmpty(); ++i)
    if (EqualIgnoringCase(files[i]->title, language)) chosen = files[i];
  // Without a file the table is already in full order, and lookups give the English texts.
  if (!chosen) return;

  // ReadFile searches by name hash and key, while Find and FindMenuEntry need the full order, so
  // the sorts must enclose the read, whether it succeeds or not.
  TheTranslations.SortByName();
  TheTranslations.ReadFile(chosen->path);
  TheTranslations.SortFull();

  const bool menus = PrefInt(kPrefTtMenus) != 0;
  if (menus) {
    TranslateMenuFromTable(mainMenu, kMainMenuPath, NameHash(kMainMenuPath));
    TranslateMenuFromTable(rightClickMenu, kRightClickMenuPath, NameHash(kRightClickMenuPath));
  }
  OGLFont::LoadFontFiles(chosen->path);  // the language's own glyph sheets, when it has them
  AnalyticsFields fields;
  fields.AddText("Language", language.Text());
  fields.AddText("Menus", menus ? "yes" : "no");
  fields.AddText("Scripts", PrefInt(kPrefTtScripts) ? "yes" : "no");
  fields.AddText("Dialogs", PrefInt(kPrefTtDialogs) ? "yes" : "no");
  RecordUsage("LanguageSettings", fields);
}
