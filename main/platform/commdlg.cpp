// The common dialogs on GTK's file chooser and colour chooser. Each runs as a
// nested main loop (which serves the cross-thread send queue); a worker's
// call is carried to the main thread. Chosen paths are written whole or not
// at all: a path that does not fit in the caller's buffer answers 0.
#include "platform/commdlg.h"

#include <gtk/gtk.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/macwindow.h"
#include "platform/message.h"
#include "platform/view_pvt.h"
#include "platform/window.h"

namespace {

// A driver's OK: not one of GTK's accept ids, so the chooser does not first
// check its own selection.
constexpr int kDrivenAccept = 1001;

GtkWidget* gOpenDialog = nullptr;
std::vector<std::string> gDrivenPaths;
bool gDrivenColorSet = false;
COLORREF gDrivenColor = 0;

struct StateTexts {
  std::string title, folder, name, allowed, format;
} gTexts;
FileDialogState gState{};
bool gStateValid = false;

void PublishState(int formatIndex) {
  gState = FileDialogState{gTexts.title.c_str(), gTexts.folder.c_str(), gTexts.name.c_str(),
                           gTexts.allowed.c_str(), gTexts.format.c_str(), formatIndex};
  gStateValid = true;
}

// Description / pattern-list pairs of a filter text.
std::vector<std::pair<std::string, std::string>> FilterPairs(const char* filter) {
  std::vector<std::pair<std::string, std::string>> pairs;
  if (!filter) return pairs;
  const char* p = filter;
  while (*p) {
    std::string description = p;
    p += description.size() + 1;
    std::string patterns = p;
    p += patterns.size() + 1;
    pairs.emplace_back(description, patterns);
    if (patterns.empty()) break;
  }
  return pairs;
}

std::vector<std::string> SplitPatterns(const std::string& list) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t end = list.find(';', start);
    out.push_back(list.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

std::string Extension(const std::string& pattern, bool* allFiles) {
  char buffer[256];
  FilterPatternExtension(pattern.c_str(), buffer, sizeof buffer, allFiles);
  return buffer;
}

// GTK's patterns are case-sensitive; the file types of the dialogs are not.
std::string CaseFreePattern(const std::string& extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    if (g_ascii_isalpha(c)) {
      pattern += '[';
      pattern += g_ascii_tolower(c);
      pattern += g_ascii_toupper(c);
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      pattern += '?';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

void AllowOnly(GtkWidget* chooser, const std::vector<std::string>& extensions, const char* name) {
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, name);
  for (const std::string& e : extensions) gtk_file_filter_add_pattern(filter, CaseFreePattern(e).c_str());
  gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), filter);
}

std::string JoinExtensions(const std::vector<std::string>& extensions) {
  std::string out;
  for (const std::string& e : extensions) out += (out.empty() ? "" : ";") + e;
  return out;
}

GtkWindow* OwnerWindow(HWND owner) {
  if (!owner || !IsWindow(owner) || !owner->parentNSWindow) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(owner->parentNSWindow);
  return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

gboolean RunDriveHook(gpointer data) {
  if (gOpenDialog) CallDialogDriveHook(nullptr, GPOINTER_TO_INT(data));
  return G_SOURCE_REMOVE;
}

int RunModal(GtkWidget* dialog, int dialogId) {
  GtkWidget* outer = gOpenDialog;
  gOpenDialog = dialog;
  gDrivenPaths.clear();
  gDrivenColorSet = false;
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  // At the default priority, not as a low idle: the chooser reads its
  // folder through default-priority callbacks and redraws above the idles,
  // so in a large folder a low idle would wait until the reading is done.
  g_idle_add_full(G_PRIORITY_DEFAULT, RunDriveHook, GINT_TO_POINTER(dialogId), nullptr);
  const char* shown = gtk_window_get_title(GTK_WINDOW(dialog));
  const std::string title = shown ? shown : "";
  NotePlatformWindow(4, title.c_str());
  EnterModalWindow(dialog);
  int response = gtk_dialog_run(GTK_DIALOG(dialog));
  LeaveModalWindow(dialog);
  NotePlatformWindow(5, title.c_str());
  gOpenDialog = outer;
  gStateValid = false;
  return response;
}

std::vector<std::string> ChosenPaths(GtkWidget* chooser, int response) {
  if (response == kDrivenAccept) return gDrivenPaths;
  std::vector<std::string> paths;
  GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser));
  for (GSList* l = names; l; l = l->next) {
    paths.emplace_back(static_cast<char*>(l->data));
    g_free(l->data);
  }
  g_slist_free(names);
  return paths;
}

bool IsOk(int response) { return response == GTK_RESPONSE_ACCEPT || response == kDrivenAccept; }

void SetStart(GtkWidget* chooser, const char* path, const char* initialDir, bool save) {
  char folder[4096], name[4096];
  FileDialogStart(path, initialDir, folder, sizeof folder, name, sizeof name);
  gTexts.folder = folder;
  gTexts.name = name;
  if (*folder) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder);
  if (save) {
    if (*name) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name);
  } else if (*folder && *name) {
    std::string file = std::string(folder) + (std::strcmp(folder, "/") ? "/" : "") + name;
    gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), file.c_str());
  }
  // An open dialog cannot preselect a file by a name alone.
}

std::vector<const char*> Pointers(const std::vector<std::string>& paths) {
  std::vector<const char*> out;
  for (const std::string& p : paths) out.push_back(p.c_str());
  return out;
}

// A file chooser with Cancel and its accept button, which takes a typed
// path at the first Return or press (below, beside the save dialog).
GtkWidget* NewChooser(const char* title, GtkWindow* owner, GtkFileChooserAction action, const char* accept);

LRESULT RunOpenDialog(void* data) {
  OPENFILENAME* ofn = static_cast<OPENFILENAME*>(data);
  if (!HaveDisplay() || SessionEnding() || QuitWaitingForModals())
    return 0;  // nobody is there to choose
  bool multiple = (ofn->Flags & OFN_ALLOWMULTISELECT) != 0;
  bool allFiles = false;
  std::vector<std::string> extensions;
  for (const auto& pair : FilterPairs(ofn->lpstrFilter)) {
    for (const std::string& pattern : SplitPatterns(pair.second)) {
      bool all = false;
      std::string e = Extension(pattern, &all);
      allFiles = allFiles || all;
      if (!e.empty()) extensions.push_back(e);
    }
  }
  if (extensions.empty()) allFiles = true;
  gTexts = StateTexts{};
  gTexts.title = ofn->lpstrTitle ? ofn->lpstrTitle : "";
  GtkWidget* chooser =
      NewChooser(gTexts.title.c_str(), OwnerWindow(ofn->hwndOwner), GTK_FILE_CHOOSER_ACTION_OPEN, "Open");
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), multiple);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
  if (!allFiles) AllowOnly(chooser, extensions, gTexts.title.c_str());
  gTexts.allowed = allFiles ? "*" : JoinExtensions(extensions);
  SetStart(chooser, ofn->lpstrFile, ofn->lpstrInitialDir, false);
  PublishState(-1);
  int response = RunModal(chooser, kOpenFileDialogId);
  std::vector<std::string> paths = ChosenPaths(chooser, response);
  gtk_widget_destroy(chooser);
  if (!IsOk(response)) return 0;
  std::vector<const char*> p = Pointers(paths);
  return WriteChosenPaths(ofn, p.data(), static_cast<int>(p.size()), multiple);
}

}  // namespace

// The save dialog's format list and the file types it allows.
class mySaveDelegate {
public:
  mySaveDelegate() {
    ftype_.reserve(100);
    tyname_.reserve(100);
  }
  void AddType(const std::string& description, const std::string& extension) {
    tyname_.push_back(description);
    ftype_.push_back(extension);
  }
  int Count() const { return static_cast<int>(ftype_.size()); }
  const std::vector<std::string>& Ftypes() const { return ftype_; }
  void SetPanel(GtkWidget* panel) { pan_ = panel; }
  void SetButton(GtkWidget* popup) {
    sel_ = popup;
    for (const std::string& d : tyname_) {
      gchar* valid = g_utf8_make_valid(d.c_str(), -1);
      gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(sel_), valid);
      g_free(valid);
    }
    g_signal_connect(sel_, "changed", G_CALLBACK(+[](GtkComboBox* box, gpointer self) {
                       static_cast<mySaveDelegate*>(self)->Clicked(box);
                     }),
                     this);
  }
  void Clicked(GtkComboBox* box) { UseIndex(gtk_combo_box_get_active(box)); }
  // The panel allows just this type; a typed name follows its extension.
  void UseIndex(int index) {
    if (index < 0 || index >= Count() || !pan_) return;
    selected_ = index;
    const std::string& e = ftype_[static_cast<size_t>(index)];
    AllowOnly(pan_, {e}, tyname_[static_cast<size_t>(index)].c_str());
    if (gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(pan_))) {
      std::string n = name;
      g_free(name);
      size_t dot = n.rfind('.');
      if (dot != std::string::npos && dot > 0) {
        n = n.substr(0, dot + 1) + e;
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(pan_), n.c_str());
      }
    }
    gTexts.format = e;
    if (gStateValid) PublishState(sel_ ? selected_ : -1);
  }
  void Preset(const std::string& extension) {
    for (int i = 0; i < Count(); ++i) {
      if (ftype_[static_cast<size_t>(i)] != extension) continue;
      if (sel_) gtk_combo_box_set_active(GTK_COMBO_BOX(sel_), i);  // runs UseIndex through Clicked
      UseIndex(i);
      return;
    }
  }
  void SelectedExtension(char* buffer, size_t size) const {
    if (!buffer || size == 0) return;
    const std::string e = selected_ >= 0 ? ftype_[static_cast<size_t>(selected_)] : std::string();
    g_strlcpy(buffer, e.c_str(), size);
  }
  int Selected() const { return selected_; }
  GtkWidget* Button() const { return sel_; }

private:
  std::vector<std::string> ftype_;
  std::vector<std::string> tyname_;
  GtkWidget* pan_ = nullptr;
  GtkWidget* sel_ = nullptr;
  int selected_ = -1;
};

namespace {

mySaveDelegate* gSaveDelegate = nullptr;

GtkWidget* FormatAccessory(mySaveDelegate* del) {
  GtkWidget* box = gtk_fixed_new();
  gtk_widget_set_size_request(box, 300, 40);
  GtkWidget* label = gtk_label_new("Format:");
  gtk_label_set_xalign(GTK_LABEL(label), 1.0f);
  gtk_label_set_selectable(GTK_LABEL(label), FALSE);
  gtk_widget_set_size_request(label, 60, 22);
  gtk_fixed_put(GTK_FIXED(box), label, 0, 6);
  GtkWidget* popup = gtk_combo_box_text_new();
  gtk_widget_set_size_request(popup, 200, 22);
  gtk_fixed_put(GTK_FIXED(box), popup, 62, 9);
  del->SetButton(popup);
  gtk_widget_show_all(box);
  return box;
}

// The save panel keeps the chosen type's extension on the name.
std::string WithExtension(const std::string& path, const char* extension) {
  if (!extension || !*extension) return path;
  WORD at = FileExtensionOffset(path.c_str());
  if (at < path.size() && g_ascii_strcasecmp(path.c_str() + at, extension) == 0) return path;
  return path + "." + extension;
}

// The chooser keeps the type's extension on the name and selects only what
// stands before it, so a typed "kb_saved.qmf" arrives as
// "kb_saved.qmf.qmf": the kept one goes when the typed name ended in the
// extension already.
std::string TypedExtensionOnce(const std::string& name, const char* extension) {
  if (!extension || !*extension) return name;
  const WORD at = FileExtensionOffset(name.c_str());
  if (at >= name.size() || g_ascii_strcasecmp(name.c_str() + at, extension) != 0) return name;
  const std::string stem = name.substr(0, at - 1);
  const WORD before = FileExtensionOffset(stem.c_str());
  const bool twice = before < stem.size() && before >= 2 && stem[before - 2] != '/' &&
                     g_ascii_strcasecmp(stem.c_str() + before, extension) == 0;
  return twice ? stem : name;
}

// The chooser's name or location field (an entry with a completion), not
// its search field.
bool IsPathField(GtkWidget* w) {
  return w && GTK_IS_ENTRY(w) && !GTK_IS_SEARCH_ENTRY(w) && gtk_entry_get_completion(GTK_ENTRY(w));
}

// The path field typed in last, while the keys go there or the accept
// button was reached straight from it.
GtkWidget* gTypedField = nullptr;

void ForgetTypedField() {
  if (gTypedField) g_object_remove_weak_pointer(G_OBJECT(gTypedField), reinterpret_cast<gpointer*>(&gTypedField));
  gTypedField = nullptr;
}

// A completion list dropped over the chooser takes the next Return and the
// next click for itself, whatever they were meant for (Open, Save, Escape):
// the fields complete in place only.
void OnChooserFocus(GtkWindow*, GtkWidget* focus, gpointer accept) {
  if (focus == accept) return;
  ForgetTypedField();
  if (!IsPathField(focus)) return;
  gtk_entry_completion_set_popup_completion(gtk_entry_get_completion(GTK_ENTRY(focus)), FALSE);
  gTypedField = focus;
  g_object_add_weak_pointer(G_OBJECT(gTypedField), reinterpret_cast<gpointer*>(&gTypedField));
}

// A typed path made whole: from the home folder (~/) or the shown folder.
std::string TypedPath(GtkWidget* chooser, const std::string& text) {
  if (text.empty() || text[0] == '/') return text;
  if (text[0] == '~' && (text.size() == 1 || text[1] == '/')) return g_get_home_dir() + text.substr(1);
  gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
  if (!folder) return std::string();
  std::string path = std::string(folder) + (std::strcmp(folder, "/") ? "/" : "") + text;
  g_free(folder);
  return path;
}

std::string FieldText(GtkWidget* field) {
  return field && gtk_widget_get_mapped(field) ? gtk_entry_get_text(GTK_ENTRY(field)) : "";
}

// The chooser's shown path field, whichever widget has the focus: a press
// whose focus change was not seen still finds the typed path.
void FindShownPathField(GtkWidget* w, gpointer found) {
  GtkWidget** hit = static_cast<GtkWidget**>(found);
  if (*hit || !gtk_widget_get_mapped(w)) return;
  if (IsPathField(w)) {
    *hit = w;
  } else if (GTK_IS_CONTAINER(w)) {
    gtk_container_forall(GTK_CONTAINER(w), FindShownPathField, found);
  }
}

GtkWidget* TypedField(GtkWidget* chooser) {
  if (gTypedField && gtk_widget_get_mapped(gTypedField)) return gTypedField;
  GtkWidget* found = nullptr;
  FindShownPathField(chooser, &found);
  return found;
}

// What the typed path answers, decided here: the open dialog's existing
// file (which its list of recent files would not take), the save dialog's
// new file in an existing folder. A folder to go into, a file to replace
// or a name that is not there is left to the chooser, which goes, asks or
// says so.
std::string TypedAnswer(GtkWidget* chooser) {
  const GtkFileChooserAction action = gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser));
  std::string text;
  if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
    gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser));
    text = name ? name : "";
    g_free(name);
  } else if (action == GTK_FILE_CHOOSER_ACTION_OPEN) {
    text = FieldText(TypedField(chooser));
  }
  const std::string path = TypedPath(chooser, text);
  if (path.empty() || path.back() == '/') return std::string();
  if (action == GTK_FILE_CHOOSER_ACTION_OPEN) {
    return g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR) ? path : std::string();
  }
  gchar* folder = g_path_get_dirname(path.c_str());
  const bool inFolder = g_file_test(folder, G_FILE_TEST_IS_DIR);
  g_free(folder);
  // The chosen type's extension goes on the name afterwards.
  char extension[256] = "";
  if (gSaveDelegate) gSaveDelegate->SelectedExtension(extension, sizeof extension);
  const bool taken = g_file_test(path.c_str(), G_FILE_TEST_EXISTS) ||
                     g_file_test(WithExtension(path, extension).c_str(), G_FILE_TEST_EXISTS);
  return inFolder && !taken ? path : std::string();
}

// Before anything looks at the typed name, so that the chooser asks before
// it replaces the file the name says.
void KeepTypedExtensionOnce(GtkWidget* chooser) {
  if (!gSaveDelegate || gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)) != GTK_FILE_CHOOSER_ACTION_SAVE) return;
  char extension[256] = "";
  gSaveDelegate->SelectedExtension(extension, sizeof extension);
  gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser));
  if (!name) return;
  const std::string typed = name;
  g_free(name);
  const std::string once = TypedExtensionOnce(typed, extension);
  if (once != typed) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), once.c_str());
}

// Takes the typed path as the chooser's answer when it is one.
bool TakeTypedAnswer(GtkWidget* chooser) {
  KeepTypedExtensionOnce(chooser);
  const std::string path = TypedAnswer(chooser);
  if (path.empty()) return false;
  // As the chooser does with what it takes.
  if (gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr)) {
    gtk_recent_manager_add_item(gtk_recent_manager_get_default(), uri);
    g_free(uri);
  }
  const char* p = path.c_str();
  AcceptFileDialog(&p, 1);
  return true;
}

// Connected before the dialog's own handler, so it runs first.
void OnAcceptClicked(GtkButton* button, gpointer chooser) {
  if (TakeTypedAnswer(static_cast<GtkWidget*>(chooser))) g_signal_stop_emission_by_name(button, "clicked");
}

// Return in the path field: the chooser's list of recent files would wait
// for a file chosen in the list.
gboolean OnChooserKey(GtkWidget* chooser, GdkEventKey* event, gpointer) {
  const bool enter =
      event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter || event->keyval == GDK_KEY_ISO_Enter;
  if (!enter || (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SHIFT_MASK))) return FALSE;
  if (!gTypedField || gtk_window_get_focus(GTK_WINDOW(chooser)) != gTypedField) return FALSE;
  return TakeTypedAnswer(chooser) ? TRUE : FALSE;
}

// The chooser greys its accept button while its own selection is empty: on
// the list of recent files whatever is typed, elsewhere until a pause in the
// typing lets it look at the field again, so a press soon after the last key
// went nowhere. The typed path is the answer at once (above), and a press
// with nothing to answer is refused by the chooser itself: the button stays
// pressable.
void KeepPressable(GtkWidget* button, GParamSpec*, gpointer) {
  if (!gtk_widget_get_sensitive(button)) gtk_widget_set_sensitive(button, TRUE);
}

GtkWidget* NewChooser(const char* title, GtkWindow* owner, GtkFileChooserAction action, const char* accept) {
  gchar* valid = g_utf8_make_valid(title, -1);
  GtkWidget* chooser = gtk_file_chooser_dialog_new(valid, owner, action, "Cancel", GTK_RESPONSE_CANCEL, nullptr);
  g_free(valid);
  GtkWidget* button = gtk_button_new_with_mnemonic(accept);
  gtk_widget_set_can_default(button, TRUE);
  g_signal_connect(button, "clicked", G_CALLBACK(OnAcceptClicked), chooser);
  g_signal_connect(button, "notify::sensitive", G_CALLBACK(KeepPressable), nullptr);
  gtk_dialog_add_action_widget(GTK_DIALOG(chooser), button, GTK_RESPONSE_ACCEPT);
  gtk_widget_show(button);
  gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  g_signal_connect(chooser, "set-focus", G_CALLBACK(OnChooserFocus), button);
  g_signal_connect(chooser, "key-press-event", G_CALLBACK(OnChooserKey), nullptr);
  return chooser;
}

LRESULT RunSaveDialog(void* data) {
  OPENFILENAME* ofn = static_cast<OPENFILENAME*>(data);
  if (!HaveDisplay() || SessionEnding() || QuitWaitingForModals())
    return 0;  // nobody is there to choose
  mySaveDelegate del;
  for (const auto& pair : FilterPairs(ofn->lpstrFilter)) {
    for (const std::string& pattern : SplitPatterns(pair.second)) {
      bool all = false;
      std::string e = Extension(pattern, &all);
      if (!e.empty()) del.AddType(pair.first, e);
    }
  }
  gTexts = StateTexts{};
  gTexts.title = ofn->lpstrTitle ? ofn->lpstrTitle : "";
  GtkWidget* chooser =
      NewChooser(gTexts.title.c_str(), OwnerWindow(ofn->hwndOwner), GTK_FILE_CHOOSER_ACTION_SAVE, "Save");
  gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(chooser), TRUE);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
  // Replacing a file asks first, as every save dialog here does.
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
  del.SetPanel(chooser);
  gSaveDelegate = &del;
  SetStart(chooser, ofn->lpstrFile, ofn->lpstrInitialDir, true);
  gTexts.allowed = del.Count() == 0 ? "*" : JoinExtensions(del.Ftypes());
  if (del.Count() == 1) {
    del.UseIndex(0);
  } else if (del.Count() >= 2) {
    gtk_file_chooser_set_extra_widget(GTK_FILE_CHOOSER(chooser), FormatAccessory(&del));
    gtk_combo_box_set_active(GTK_COMBO_BOX(del.Button()), 0);
  }
  size_t dot = gTexts.name.rfind('.');
  if (dot != std::string::npos) del.Preset(gTexts.name.substr(dot + 1));
  PublishState(del.Button() ? del.Selected() : -1);
  int response = RunModal(chooser, kSaveFileDialogId);
  std::vector<std::string> paths = ChosenPaths(chooser, response);
  char extension[256] = "";
  del.SelectedExtension(extension, sizeof extension);
  gSaveDelegate = nullptr;
  gtk_widget_destroy(chooser);
  if (!IsOk(response) || paths.size() != 1) return 0;
  std::string path = WithExtension(paths[0], extension);
  const char* p = path.c_str();
  return WriteChosenPaths(ofn, &p, 1, false);
}

LRESULT RunFolderDialog(void* data) {
  BROWSEINFO* info = static_cast<BROWSEINFO*>(data);
  if (!HaveDisplay() || SessionEnding() || QuitWaitingForModals())
    return 0;  // nobody is there to choose
  gTexts = StateTexts{};
  gTexts.title = info->lpszTitle ? info->lpszTitle : "";
  gTexts.allowed = "*";
  GtkWidget* chooser =
      NewChooser(gTexts.title.c_str(), OwnerWindow(info->hwndOwner), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "Choose");
  gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(chooser), TRUE);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
  PublishState(-1);
  int response = RunModal(chooser, kFolderDialogId);
  std::vector<std::string> paths = ChosenPaths(chooser, response);
  gtk_widget_destroy(chooser);
  if (!IsOk(response) || paths.size() != 1) return 0;
  char* out = static_cast<char*>(std::malloc(paths[0].size() + 1));
  if (!out) return 0;
  std::memcpy(out, paths[0].c_str(), paths[0].size() + 1);
  return reinterpret_cast<LRESULT>(out);
}

LRESULT RunColorDialog(void* data) {
  CHOOSECOLOR* info = static_cast<CHOOSECOLOR*>(data);
  if (!HaveDisplay() || SessionEnding() || QuitWaitingForModals())
    return 0;  // nobody is there to choose
  GtkWidget* dialog = gtk_color_chooser_dialog_new("Colours", OwnerWindow(info->hwndOwner));
  gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(dialog), FALSE);
  COLORREF c = info->rgbResult;
  GdkRGBA rgba{(c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0, 1.0};
  gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(dialog), &rgba);
  gStateValid = false;
  int response = RunModal(dialog, kColorDialogId);
  if (response == kDrivenAccept && gDrivenColorSet) {
    COLORREF d = gDrivenColor;
    rgba = GdkRGBA{(d & 0xFF) / 255.0, ((d >> 8) & 0xFF) / 255.0, ((d >> 16) & 0xFF) / 255.0, 1.0};
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(dialog), &rgba);
  }
  gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(dialog), &rgba);
  gtk_widget_destroy(dialog);
  if (response != GTK_RESPONSE_OK && response != kDrivenAccept) return 0;
  info->rgbResult = static_cast<COLORREF>(static_cast<int>(rgba.red * 255)) |
                    static_cast<COLORREF>(static_cast<int>(rgba.green * 255)) << 8 |
                    static_cast<COLORREF>(static_cast<int>(rgba.blue * 255)) << 16;
  return 1;
}

LRESULT OnMain(LRESULT (*fn)(void*), void* data) {
  return IsMainThread() ? fn(data) : CallOnMainThread(fn, data);
}

ShMallocImp gShellMalloc;

}  // namespace

void* ShMallocImp::Alloc(size_t size) { return std::malloc(size); }
void* ShMallocImp::Realloc(void* block, size_t size) { return std::realloc(block, size); }
void ShMallocImp::Free(void* block) { std::free(block); }
size_t ShMallocImp::GetSize(void* block) { return block ? malloc_usable_size(block) : 0; }

long SHGetMalloc(IMalloc** malloc) {
  if (malloc) *malloc = &gShellMalloc;
  return 0;
}

void FilterPatternExtension(const char* pattern, char* out, size_t size, bool* allFiles) {
  if (allFiles) *allFiles = pattern && std::strncmp(pattern, "*.*", 3) == 0;
  if (!out || size == 0) return;
  std::string e;
  for (const char* p = pattern; p && *p; ++p) {
    if (*p != '*' && *p != '.') e += *p;
  }
  if (!e.empty() && e[0] == '[') e.clear();
  g_strlcpy(out, e.c_str(), size);
}

void FileDialogStart(const char* path, const char* initialDir, char* folder, size_t folderSize, char* name,
                     size_t nameSize) {
  std::string f, n;
  if (path && *path) {
    const char* slash = std::strrchr(path, '/');
    if (slash) {
      n = slash + 1;
      f.assign(path, static_cast<size_t>(slash - path) + 1);
    } else {
      n = path;
    }
  }
  if (f.empty() && initialDir && *initialDir) f = initialDir;
  if (f.size() > 1 && f.back() == '/') f.pop_back();
  if (folder && folderSize) g_strlcpy(folder, f.c_str(), folderSize);
  if (name && nameSize) g_strlcpy(name, n.c_str(), nameSize);
}

WORD FileExtensionOffset(const char* path) {
  const char* dot = std::strrchr(path, '.');
  const char* slash = std::strrchr(path, '/');
  if (dot && (!slash || dot > slash)) return static_cast<WORD>(dot - path + 1);
  return static_cast<WORD>(std::strlen(path));
}

BOOL WriteChosenPaths(OPENFILENAME* ofn, const char* const* paths, int count, bool multiple) {
  if (!ofn || !ofn->lpstrFile || count <= 0) return FALSE;
  if (!multiple) {
    if (count != 1) return FALSE;
    size_t length = std::strlen(paths[0]);
    if (length + 1 > ofn->nMaxFile) return FALSE;  // never a cut path
    std::memcpy(ofn->lpstrFile, paths[0], length + 1);
    ofn->nFileExtension = FileExtensionOffset(paths[0]);
    return TRUE;
  }
  // Every path with its terminator must end before the last byte, which
  // holds the list's own terminator; nothing is written unless all fit.
  size_t needed = 0;
  for (int i = 0; i < count; ++i) {
    needed += std::strlen(paths[i]) + 1;
    if (needed >= ofn->nMaxFile) return FALSE;
  }
  char* at = ofn->lpstrFile;
  for (int i = 0; i < count; ++i) {
    size_t length = std::strlen(paths[i]);
    std::memcpy(at, paths[i], length + 1);
    at += length + 1;
  }
  *at = 0;
  ofn->nFileExtension = 0;
  return TRUE;
}

BOOL GetOpenFileName(OPENFILENAME* ofn) {
  if (!ofn || !ofn->lpstrFile) return FALSE;
  return static_cast<BOOL>(OnMain(RunOpenDialog, ofn));
}

BOOL GetSaveFileName(OPENFILENAME* ofn) {
  if (!ofn || !ofn->lpstrFile) return FALSE;
  return static_cast<BOOL>(OnMain(RunSaveDialog, ofn));
}

char* SHBrowseForFolder(BROWSEINFO* info) {
  if (!info) return nullptr;
  return reinterpret_cast<char*>(OnMain(RunFolderDialog, info));
}

BOOL ChooseColor(CHOOSECOLOR* info) {
  if (!info) return FALSE;
  return static_cast<BOOL>(OnMain(RunColorDialog, info));
}

BOOL AcceptFileDialog(const char* const* paths, int count) {
  if (!gOpenDialog || !GTK_IS_FILE_CHOOSER(gOpenDialog)) return FALSE;
  gDrivenPaths.clear();
  for (int i = 0; i < count; ++i) gDrivenPaths.emplace_back(paths[i]);
  gtk_dialog_response(GTK_DIALOG(gOpenDialog), kDrivenAccept);
  return TRUE;
}

BOOL AcceptColorDialog(COLORREF color) {
  if (!gOpenDialog || !GTK_IS_COLOR_CHOOSER(gOpenDialog)) return FALSE;
  gDrivenColor = color;
  gDrivenColorSet = true;
  gtk_dialog_response(GTK_DIALOG(gOpenDialog), kDrivenAccept);
  return TRUE;
}

BOOL CancelCommonDialog() {
  if (!gOpenDialog) return FALSE;
  gtk_dialog_response(GTK_DIALOG(gOpenDialog), GTK_RESPONSE_CANCEL);
  return TRUE;
}

const FileDialogState* OpenFileDialogState() { return gOpenDialog && gStateValid ? &gState : nullptr; }

BOOL SelectSaveFormat(int index) {
  if (!gSaveDelegate || !gSaveDelegate->Button() || index < 0 || index >= gSaveDelegate->Count()) return FALSE;
  gtk_combo_box_set_active(GTK_COMBO_BOX(gSaveDelegate->Button()), index);
  return TRUE;
}
