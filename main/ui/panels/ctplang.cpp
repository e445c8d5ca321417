/*
 * Loads a translator's XML file into sorted vectors and writes their texts over those of live
 * menus and dialogs. The scan functions fill CtpLanguageFiles, LoadCtpLanguage picks the entry the
 * preference names and publishes it as TheCtpLanguage, and TranslateOpeningDialog then consults
 * that for each dialog. Lookups go by id first and by English text second, and the id lookup is a
 * binary search, so the vectors must be in SortById order whenever something is translated.
 * WriteCtpTemplateFile goes the other way, from the program's own texts to a file with empty
 * translations.
 */
#include "ui/panels/ctplang.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "core/dlgstr.h"
#include "core/usagerecord.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/message.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "script/text/xmlnode.h"
#include "ui/panels/dlgtexts.h"
#include "ui/panels/translate.h"

CtpLanguage* TheCtpLanguage = nullptr;

namespace {

constexpr int kLastFixedCommand = 49999;  // higher ids are made at run time

Str Attr(const XmlNode& node, const char* name) {
  Str v;
  node.GetAttribute(name, v);
  return v;
}

int ByIdThenFrom(int32_t a, const Str& af, int32_t b, const Str& bf) {
  if (a != b) return a < b ? -1 : 1;
  return std::strcmp(af, bf);
}

template <typename T>
void SortById(std::vector<T>& v) {
  // Stable, so entries equal in both id and text keep the order they were added in.
  std::stable_sort(v.begin(), v.end(),
                   [](const T& a, const T& b) { return ByIdThenFrom(a.id, a.from, b.id, b.from) < 0; });
}

template <typename T>
void SortByText(std::vector<T>& v) {
  std::stable_sort(v.begin(), v.end(), [](const T& a, const T& b) {
    const int c = std::strcmp(a.from, b.from);
    return c != 0 ? c < 0 : a.id < b.id;
  });
}

// Any element with the id in an id-sorted vector, or null.
template <typename T>
T* FindById(std::vector<T>& v, int32_t id) {
  // Finds the first entry not below the id, which must then be compared: among ids 3, 5, 5, 9 a
  // search for 5 gives the first 5, a search for 6 lands on 9 and yields null.
  auto it = std::lower_bound(v.begin(), v.end(), id, [](const T& e, int32_t k) { return e.id < k; });
  return it != v.end() && it->id == id ? &*it : nullptr;
}

Str PrefText(int id) {
  Str s;
  if (TheWFPrefs) TheWFPrefs->GetString(&s, id);
  return s;
}

Str WindowText(HWND w) {
  Str s;
  GetDlgItemStr(w, 0, &s);
  return s;
}

// The element of a document node ("xml" holds it as its first child).
const XmlNode* RootOf(const XmlNode& doc) {
  if (doc.tag != "xml") return &doc;
  return doc.ChildCount() ? doc.Child(0) : nullptr;
}

}  // namespace

void CtpLanguage::Clear() {
  menuItems.clear();
  dialogs.clear();
}

void CtpLanguage::SortById() {
  ::SortById(menuItems);
  ::SortById(dialogs);
  for (CtpDialog& d : dialogs) ::SortById(d.items);
}

void CtpLanguage::SortByText() {
  ::SortByText(menuItems);
  ::SortByText(dialogs);
  for (CtpDialog& d : dialogs) ::SortByText(d.items);
}

bool CtpLanguage::Load(const char* filePath) {
  // Old entries go before the file is read, so a failed load leaves none of an earlier language
  // behind.
  Clear();
  XmlNode doc;
  if (!doc.ReadFile(filePath)) return false;
  path.Set(filePath);
  if (doc.tag == "xml") doc.GetAttribute("encoding", encoding);
  const XmlNode* root = RootOf(doc);
  if (!root || root->tag != "CTPLanguage" || !root->GetAttribute("language", language)) return false;
  lastChange = Attr(*root, "lastChange");
  // atoi gives 0 for a text that does not start with a number.
  codePageNo = std::atoi(Attr(*root, "codePageNo"));
  codePageName = Attr(*root, "codePageName");
  notes = Attr(*root, "notes");
  const int menus = root->FindChild("MenuItems");
  if (menus >= 0) {
    const XmlNode* m = root->Child(menus);
    for (int i = 0; i < m->ChildCount(); ++i) {
      const XmlNode* item = m->Child(i);
      if (item->tag == "menuitem")
        menuItems.push_back(CtpMenuItem{std::atoi(Attr(*item, "id")), Attr(*item, "from"), Attr(*item, "to")});
    }
  }
  const int dlgs = root->FindChild("Dialogs");
  if (dlgs >= 0) {
    const XmlNode* list = root->Child(dlgs);
    for (int i = 0; i < list->ChildCount(); ++i) {
      const XmlNode* d = list->Child(i);
      if (d->tag != "Dialog") continue;
      CtpDialog dialog{std::atoi(Attr(*d, "id")), Attr(*d, "from"), Attr(*d, "to"), {}, -1};
      for (int k = 0; k < d->ChildCount(); ++k) {
        const XmlNode* it = d->Child(k);
        if (it->tag == "dlgitem")
          dialog.items.push_back(
              CtpDialogItem{std::atoi(Attr(*it, "id")), Attr(*it, "class"), Attr(*it, "from"), Attr(*it, "to")});
      }
      dialogs.push_back(std::move(dialog));
    }
  }
  if (menuItems.empty() && dialogs.empty()) return false;
  // FindById needs this order, whatever order the file has.
  SortById();
  return true;
}

void CtpLanguage::TranslateMenu(HMENU menu) {
  ForEachMenuItem(menu, [&](int pos, MenuItem& item) {
    // Submenus are done first, at any depth, then the entry that opens them.
    if (item.sub) TranslateMenu(item.sub);
    // Id 0 is shared by all submenu entries, so it cannot tell them apart; those are found by
    // their English text below.
    const CtpMenuItem* found = item.id != 0 ? FindById(menuItems, item.id) : nullptr;
    if (!found && !item.text.IsEmpty())
      for (const CtpMenuItem& m : menuItems)
        if (EqualIgnoringCase(m.from, item.text)) {
          found = &m;
          break;
        }
    // An empty translation leaves the English text standing.
    if (found && !found->to.IsEmpty()) SetMenuItemText(menu, pos, found->to);
  });
}

void CtpLanguage::AddMenuItems(HMENU menu) {
  ForEachMenuItem(menu, [&](int, MenuItem& item) {
    if (item.sub) {
      // The submenu's items join the list ahead of the entry that opens them, which is listed with
      // id 0.
      AddMenuItems(item.sub);
      item.id = 0;
    }
    // An item with neither text nor id, such as a separator, is left out.
    if (!item.text.IsEmpty() || item.id != 0) menuItems.push_back(CtpMenuItem{item.id, item.text, ""});
  });
}

void CtpLanguage::TranslateDialog(HWND dialog, int dialogId) {
  CtpDialog* d = dialogId > 0 ? FindById(dialogs, dialogId) : nullptr;
  if (!d) {
    // The title is compared while it is still the English one; the translated title is set only
    // after the dialog is found.
    const Str title = WindowText(dialog);
    if (!title.IsEmpty())
      for (CtpDialog& c : dialogs)
        if (EqualIgnoringCase(c.from, title)) {
          d = &c;
          break;
        }
  }
  if (!d) return;
  if (!d->to.IsEmpty()) SetDlgItemStr(dialog, 0, &d->to);
  if (d->applied == 0) return;  // nothing matched at the first opening
  // From -1 the state becomes 0 and rises to 1 with the first control matched. If it stays 0,
  // later openings set the title and skip the search through the controls.
  if (d->applied == -1) d->applied = 0;
  for (const CtpDialogItem& item : d->items) {
    if (item.to.IsEmpty()) continue;
    HWND target = nullptr;
    // A positive id is tried first and takes the first direct child that has it, whatever its text
    // or class.
    if (item.id > 0)
      for (HWND c = GetWindow(dialog, GW_CHILD); c && !target; c = GetWindow(c, GW_HWNDNEXT))
        if (GetDlgCtrlID(c) == item.id) target = c;
    if (!target && !item.from.IsEmpty()) {
      for (HWND c = GetWindow(dialog, GW_CHILD); c && !target; c = GetWindow(c, GW_HWNDNEXT)) {
        Str cls;
        GetClassNameStr(c, &cls);
        // An item without a class matches a control of any class by text alone.
        if ((item.cls.IsEmpty() || EqualIgnoringCase(cls, item.cls)) && EqualIgnoringCase(WindowText(c), item.from))
          target = c;
      }
    }
    if (!target) continue;
    SetDlgItemStr(target, 0, &item.to);
    if (d->applied == 0) d->applied = 1;
  }
}

// Entries are written in the order they stand in, so a caller sorts first. The applied state of
// the dialogs is not part of the file.
int CtpLanguage::Write(const char* filePath) const {
  XmlNode doc;
  doc.tag = "xml";
  doc.AddAttribute("version", "1.0");
  doc.AddAttribute("encoding", encoding);
  XmlNode* root = doc.AddChild("CTPLanguage", "");
  root->AddAttribute("language", language);
  root->AddAttribute("lastChange", lastChange);
  root->AddAttributeInt("codePageNo", codePageNo);
  root->AddAttribute("codePageName", codePageName);
  root->AddAttribute("notes", notes);
  XmlNode* menus = root->AddChild("MenuItems", "");
  for (const CtpMenuItem& m : menuItems) {
    XmlNode* e = menus->AddChild("menuitem", "");
    e->AddAttributeInt("id", m.id);
    e->AddAttribute("from", m.from);
    e->AddAttribute("to", m.to);
    // Each node from AddChild is released once its own attributes and children are in.
    e->Release();
  }
  menus->Release();
  XmlNode* list = root->AddChild("Dialogs", "");
  for (const CtpDialog& d : dialogs) {
    XmlNode* e = list->AddChild("Dialog", "");
    e->AddAttributeInt("id", d.id);
    e->AddAttribute("from", d.from);
    e->AddAttribute("to", d.to);
    for (const CtpDialogItem& it : d.items) {
      XmlNode* c = e->AddChild("dlgitem", "");
      c->AddAttributeInt("id", it.id);
      c->AddAttribute("class", it.cls);
      c->AddAttribute("from", it.from);
      c->AddAttribute("to", it.to);
      c->Release();
    }
    e->Release();
  }
  list->Release();
  root->Release();
  return doc.WriteFile(filePath);
}

// ---- the files ----

std::vector<CtpLanguageFile>& CtpLanguageFiles() {
  // Made with new and not destroyed, so the list stays valid even while other statics are torn
  // down at exit.
  static auto& files = *new std::vector<CtpLanguageFile>();
  return files;
}

void ScanLanguageFile(const char* filePath) {
  Str p(filePath), ext;
  p.SplitPath(nullptr, nullptr, nullptr, &ext);
  // A ".csv" file is accepted by its extension alone; an ".xml" file must be read and its root
  // checked.
  if (ext.CompareNoCase(".csv") == 0) {
    AddToolTipLanguageFile(filePath);
    return;
  }
  if (ext.CompareNoCase(".xml") != 0) return;
  XmlNode doc;
  if (!doc.ReadFile(filePath)) return;
  const XmlNode* root = RootOf(doc);
  Str language;
  if (root && root->tag == "CTPLanguage" && root->GetAttribute("language", language) && !language.IsEmpty())
    CtpLanguageFiles().push_back(CtpLanguageFile{language, p});
}

void ScanLanguageFolder(const char* folder) {
  std::error_code ec;
  std::vector<std::string> names;
  // With the error code, a folder that cannot be opened gives an empty loop and no exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.is_regular_file(ec)) names.push_back(entry.path().string());
  // Directory order is unspecified, and LoadCtpLanguage takes the first file with a matching
  // title, so sorting by name keeps that choice the same on each run.
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) ScanLanguageFile(n.c_str());
}

void LoadCtpLanguage(HMENU mainMenu) {
  delete TheCtpLanguage;
  // Stays null when no file matches or the load fails, which leaves the dialogs to the machine
  // translation.
  TheCtpLanguage = nullptr;
  const Str wanted = PrefText(kPrefCtpLanguage);
  const CtpLanguageFile* file = nullptr;
  // Listed titles from the scan are not empty, so an empty preference matches none.
  for (const CtpLanguageFile& f : CtpLanguageFiles())
    if (EqualIgnoringCase(f.title, wanted)) {
      file = &f;
      break;
    }
  if (!file) return;
  auto* language = new CtpLanguage;
  if (!language->Load(file->path)) {
    delete language;
    return;
  }
  TheCtpLanguage = language;
  AnalyticsFields fields;
  fields.AddText("Language", wanted.Text());
  RecordUsage("CommunityLanguage", fields);
  if (!PrefInt(kPrefTtMenus)) language->TranslateMenu(mainMenu);
}

int WriteCtpTemplateFile(const char* name, const char* filePath, HMENU mainMenu, HMENU rightClickMenu) {
  CtpLanguage lang;
  lang.language.Set(name);
  lang.path.Set(filePath);
  const char* preferred = GetPreferredLanguage();
  lang.codePageName.Set(preferred ? preferred : "");
  char local[64] = "", utc[64] = "";
  const time_t now = std::time(nullptr);
  tm l{}, u{};
  localtime_r(&now, &l);
  gmtime_r(&now, &u);
  std::strftime(local, sizeof local, "%Y-%m-%dT%H:%M:%S", &l);
  std::strftime(utc, sizeof utc, " (%Y-%m-%dT%H:%M:%SGMT)", &u);
  // Local time first, then the same moment in GMT in brackets.
  lang.lastChange.AppendMany(local, utc);

  lang.AddMenuItems(mainMenu);
  lang.AddMenuItems(rightClickMenu);
  ::SortById(lang.menuItems);
  std::vector<CtpMenuItem> kept;
  for (CtpMenuItem& m : lang.menuItems) {
    if (m.id > kLastFixedCommand) continue;
    // The two menus share commands, and sorting has put equal ids side by side. The same id with
    // the same text is kept once, with a different text both times.
    if (!kept.empty() && kept.back().id == m.id && EqualIgnoringCase(kept.back().from, m.from)) continue;
    kept.push_back(std::move(m));
  }
  lang.menuItems = std::move(kept);

  // Every dialog gets an entry, sorted by id, before the controls are attached, since FindById
  // places each control row under its dialog.
  for (const DialogTitleRow& t : DialogTitles())
    lang.dialogs.push_back(CtpDialog{t.dialogId, Str(t.title.c_str()), Str(), {}, -1});
  ::SortById(lang.dialogs);
  for (const DialogControlRow& r : DialogControlTexts())
    if (CtpDialog* d = FindById(lang.dialogs, r.dialogId))
      d->items.push_back(CtpDialogItem{r.controlId, Str(r.cls.c_str()), Str(r.text.c_str()), Str()});
  // Must come last: this order breaks the id lookup above.
  lang.SortByText();
  return lang.Write(filePath);
}

void TranslateOpeningDialog(HWND dialog, int dialogId) {
  // A loaded community language wins outright: a dialog it does not know stays in English and is
  // not passed to the machine translation.
  if (TheCtpLanguage) {
    TheCtpLanguage->TranslateDialog(dialog, dialogId);
    return;
  }
  if (!PrefText(kPrefTtLanguage).IsEmpty() && PrefInt(kPrefTtDialogs)) TranslateDialogFromTable(dialog, dialogId);
}
