// The common dialogs driven through the dialog hook, the rules they share
// (filters, starting folder and name, extension offsets, fitting the
// caller's buffer), and the clipboard round trip.
#include "platform/commdlg.h"

#include <gtk/gtk.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "platform/dlghook.h"
#include "platform/tests/dlgdrive.h"

namespace {

class CommonDialogs : public DialogDriveTest {};

// GTK's list of recent files lives in the data folder: the tests keep one
// of their own, away from the user's.
struct OwnDataFolder {
  std::string folder = "/tmp/qmchooser-data-" + std::to_string(getpid());
  OwnDataFolder() { setenv("XDG_DATA_HOME", folder.c_str(), 1); }
  ~OwnDataFolder() {
    std::remove((folder + "/recently-used.xbel").c_str());
    rmdir(folder.c_str());
  }
} gOwnDataFolder;

const char kImages[] = "JPEG\0*.jpg;*.jpeg\0";
const char kImagesOrAll[] = "JPEG\0*.jpg;*.jpeg\0All\0*.*\0";
const char kTiffPng[] = "TIFF\0*.tif\0PNG\0*.png\0";

TEST(FileDialogRules, PatternExtensions) {
  static const struct {
    const char* pattern;
    const char* extension;
    bool all;
  } kPatterns[] = {{"*.exr", "exr", false}, {"*.*", "", true},       {"*.tar.gz", "targz", false},
                   {"*.[jJ]pg", "", false}, {"*", "", false},        {"*.*x", "x", true}};
  for (const auto& row : kPatterns) {
    char out[32];
    bool all = !row.all;
    FilterPatternExtension(row.pattern, out, sizeof out, &all);
    EXPECT_STREQ(out, row.extension) << row.pattern;
    EXPECT_EQ(all, row.all) << row.pattern;
  }
}

TEST(FileDialogRules, StartingFolderAndName) {
  static const struct {
    const char* path;
    const char* initialDir;
    const char* folder;
    const char* name;
  } kStarts[] = {
      {"/shots/a/plate.exr", "/ignored", "/shots/a", "plate.exr"},
      {"/shots/a/", nullptr, "/shots/a", ""},
      {"plate.exr", "/start/", "/start", "plate.exr"},
      {"", "/start", "/start", ""},
      {"/plate.exr", nullptr, "/", "plate.exr"},
      {"", "/", "/", ""},
      {"", nullptr, "", ""},
  };
  for (const auto& row : kStarts) {
    char folder[64], name[64];
    FileDialogStart(row.path, row.initialDir, folder, sizeof folder, name, sizeof name);
    EXPECT_STREQ(folder, row.folder) << row.path;
    EXPECT_STREQ(name, row.name) << row.path;
  }
}

TEST(FileDialogRules, ExtensionOffsets) {
  static const struct {
    const char* path;
    WORD offset;
  } kPaths[] = {{"/shots/plate.exr", 13}, {"/shots.v2/plate", 15}, {"/a/b", 4}, {"x.", 2}};
  for (const auto& row : kPaths) EXPECT_EQ(FileExtensionOffset(row.path), row.offset) << row.path;
}

TEST(FileDialogRules, APathLongerThanTheBufferAnswersZeroInsteadOfACutPath) {
  char buffer[16];
  std::memset(buffer, 'z', sizeof buffer);
  OPENFILENAME ofn{};
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = sizeof buffer;
  const char* fits = "/a/fifteen.exr";  // 14 bytes and the terminator
  const char* tooLong = "/a/sixteen12.exr";
  EXPECT_TRUE(WriteChosenPaths(&ofn, &fits, 1, false));
  EXPECT_STREQ(buffer, fits);
  EXPECT_EQ(ofn.nFileExtension, 11);
  std::memset(buffer, 'z', sizeof buffer);
  EXPECT_FALSE(WriteChosenPaths(&ofn, &tooLong, 1, false));
  EXPECT_EQ(buffer[0], 'z');  // nothing written
  // Several paths: each with its terminator, then one more; all or nothing.
  const char* two[] = {"/a/b", "/a/c.x"};
  ofn.nMaxFile = 13;
  EXPECT_TRUE(WriteChosenPaths(&ofn, two, 2, true));
  EXPECT_EQ(std::memcmp(buffer, "/a/b\0/a/c.x\0\0", 13), 0);
  EXPECT_EQ(ofn.nFileExtension, 0);
  ofn.nMaxFile = 12;  // the second path's terminator would reach the end
  std::memset(buffer, 'z', sizeof buffer);
  EXPECT_FALSE(WriteChosenPaths(&ofn, two, 2, true));
  EXPECT_EQ(buffer[0], 'z');
  EXPECT_FALSE(WriteChosenPaths(&ofn, two, 0, true));
  EXPECT_FALSE(WriteChosenPaths(&ofn, two, 2, false));
}

TEST(FileDialogRules, NullRecordsAnswerZero) {
  EXPECT_FALSE(GetOpenFileName(nullptr));
  EXPECT_FALSE(GetSaveFileName(nullptr));
  OPENFILENAME ofn{};
  EXPECT_FALSE(GetOpenFileName(&ofn));
  EXPECT_FALSE(GetSaveFileName(&ofn));
  EXPECT_EQ(SHBrowseForFolder(nullptr), nullptr);
  EXPECT_FALSE(ChooseColor(nullptr));
}

TEST_F(CommonDialogs, OpenDialogAllowsTheFilterTypesOrEverythingAndWritesTheChoice) {
  static const struct {
    const char* filter;
    size_t filterSize;
    const char* allowed;
  } kFilters[] = {{kImages, sizeof kImages, "jpg;jpeg"}, {kImagesOrAll, sizeof kImagesOrAll, "*"},
                  {nullptr, 0, "*"}};
  for (const auto& row : kFilters) {
    char path[256] = "/tmp/shots/";
    OPENFILENAME ofn{};
    ofn.lpstrFilter = row.filter;
    ofn.lpstrFile = path;
    ofn.nMaxFile = sizeof path;
    ofn.lpstrTitle = "Open Shot";
    std::string allowed, title, folder, name;
    Driver() = [&](int id) {
      EXPECT_EQ(id, kOpenFileDialogId);
      const FileDialogState* s = OpenFileDialogState();
      ASSERT_NE(s, nullptr);
      allowed = s->allowed;
      title = s->title;
      folder = s->folder;
      name = s->name;
      const char* chosen = "/tmp/shots.v2/plate.exr";
      AcceptFileDialog(&chosen, 1);
    };
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_EQ(allowed, row.allowed);
    EXPECT_EQ(title, "Open Shot");
    EXPECT_EQ(folder, "/tmp/shots");
    EXPECT_EQ(name, "");
    EXPECT_STREQ(path, "/tmp/shots.v2/plate.exr");
    EXPECT_EQ(ofn.nFileExtension, 20);
  }
}

TEST_F(CommonDialogs, CancelAndChoicesThatDoNotFitAnswerZero) {
  char path[12] = "";
  OPENFILENAME ofn{};
  ofn.lpstrFile = path;
  ofn.nMaxFile = sizeof path;
  Driver() = [](int) { CancelCommonDialog(); };
  EXPECT_FALSE(GetOpenFileName(&ofn));
  EXPECT_FALSE(GetSaveFileName(&ofn));
  Driver() = [](int) {
    const char* chosen = "/a/much/longer/path.exr";
    AcceptFileDialog(&chosen, 1);
  };
  EXPECT_FALSE(GetOpenFileName(&ofn));
  EXPECT_STREQ(path, "");
  ofn.Flags = OFN_ALLOWMULTISELECT;
  Driver() = [](int) { AcceptFileDialog(nullptr, 0); };
  EXPECT_FALSE(GetOpenFileName(&ofn));  // no file chosen
}

TEST_F(CommonDialogs, SaveDialogFollowsTheNamesExtensionAndKeepsTheChosenType) {
  char path[256] = "/tmp/render.png";
  OPENFILENAME ofn{};
  ofn.lpstrFilter = kTiffPng;
  ofn.lpstrFile = path;
  ofn.nMaxFile = sizeof path;
  ofn.lpstrTitle = "Save Render";
  int formatIndex = -2;
  std::string format, afterSwitch;
  Driver() = [&](int id) {
    EXPECT_EQ(id, kSaveFileDialogId);
    const FileDialogState* s = OpenFileDialogState();
    ASSERT_NE(s, nullptr);
    formatIndex = s->formatIndex;
    format = s->format;
    EXPECT_TRUE(SelectSaveFormat(0));
    afterSwitch = OpenFileDialogState()->format;
    const char* chosen = "/tmp/render";
    AcceptFileDialog(&chosen, 1);
  };
  ASSERT_TRUE(GetSaveFileName(&ofn));
  EXPECT_EQ(formatIndex, 1);  // the PNG entry, from the name
  EXPECT_EQ(format, "png");
  EXPECT_EQ(afterSwitch, "tif");
  EXPECT_STREQ(path, "/tmp/render.tif");
  EXPECT_EQ(ofn.nFileExtension, 12);
}

// The chooser reads a large folder through a stream of default-priority
// callbacks; the drive hook must not wait until they stop. A source of that
// kind stands in for them, ready at every turn of the loop for two seconds.
TEST_F(CommonDialogs, TheDriveHookRunsWhileTheChooserIsBusy) {
  struct Busy {
    int turns = 0;
    bool driven = false, drivenWhileBusy = false, done = false;
  } busy;
  char path[256] = "/tmp/busy.png";
  OPENFILENAME ofn{};
  ofn.lpstrFilter = kTiffPng;
  ofn.lpstrFile = path;
  ofn.nMaxFile = sizeof path;
  Driver() = [&](int) {
    busy.driven = true;
    busy.drivenWhileBusy = !busy.done;
    const char* chosen = "/tmp/busy.png";
    AcceptFileDialog(&chosen, 1);
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        Busy* b = static_cast<Busy*>(data);
        g_usleep(1000);
        if (++b->turns < 2000 && !b->driven) return G_SOURCE_CONTINUE;
        b->done = true;
        return G_SOURCE_REMOVE;
      },
      &busy, nullptr);
  EXPECT_TRUE(GetSaveFileName(&ofn));
  RunUntil([&] { return busy.done; });
  EXPECT_TRUE(busy.drivenWhileBusy);
}

// The chooser that is up, and its inner widget.
GtkWidget* ShownChooser() {
  GtkWidget* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next) {
    GtkWidget* w = GTK_WIDGET(l->data);
    if (GTK_IS_FILE_CHOOSER_DIALOG(w) && gtk_widget_get_mapped(w)) found = w;
  }
  g_list_free(tops);
  return found;
}

// Return as the keyboard gives it to the chooser's window.
void PressReturn(GtkWidget* dialog) {
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gtk_widget_get_display(dialog)), GDK_KEY_Return,
                                    &keys, &count);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(dialog)));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = GDK_KEY_Return;
    event->key.hardware_keycode = count > 0 ? static_cast<guint16>(keys[0].keycode) : 0;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gtk_widget_get_display(dialog))));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  g_free(keys);
}

// A left click on the button as the pointer gives it: through GTK's event
// path, which passes a press by when the button is greyed.
void ClickWithPointer(GtkWidget* button) {
  GdkWindow* window = gtk_button_get_event_window(GTK_BUTTON(button));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(button)));
  const double x = gtk_widget_get_allocated_width(button) / 2.0;
  const double y = gtk_widget_get_allocated_height(button) / 2.0;
  int rootX = 0, rootY = 0;
  gdk_window_get_root_coords(window, static_cast<int>(x), static_cast<int>(y), &rootX, &rootY);
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.send_event = TRUE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = x;
    event->button.y = y;
    event->button.x_root = rootX;
    event->button.y_root = rootY;
    event->button.button = 1;
    event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
    gdk_event_set_device(event, pointer);
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

void FindChooserWidget(GtkWidget* w, gpointer out) {
  if (GTK_IS_FILE_CHOOSER_WIDGET(w)) *static_cast<GtkWidget**>(out) = w;
  if (GTK_IS_CONTAINER(w)) gtk_container_forall(GTK_CONTAINER(w), FindChooserWidget, out);
}

// The chooser that is up, watched for its first look at its own selection
// (typing starts after that, as the chooser finds the selection empty as
// it comes up) and for its answer.
struct ChooserWatch {
  GtkWidget* dialog = nullptr;
  bool looked = false, answered = false;
  gulong looking = 0, answering = 0;
  ChooserWatch() {
    RunUntil([] { return ShownChooser() != nullptr; });
    dialog = ShownChooser();
    if (!dialog) return;
    GCallback see = G_CALLBACK(+[](bool* seen) { *seen = true; });
    looking = g_signal_connect_swapped(dialog, "selection-changed", see, &looked);
    answering = g_signal_connect_swapped(dialog, "response", see, &answered);
  }
  void WaitForItsLook() {
    for (int i = 0; i < 100 && !looked; ++i) Pump(20);
  }
  // The save dialog's name field, once it holds the keyboard and the
  // chooser has looked; null when it never came.
  GtkWidget* NameField() {
    if (!dialog) return nullptr;
    RunUntil([&] { return GTK_IS_ENTRY(gtk_window_get_focus(GTK_WINDOW(dialog))); });
    GtkWidget* field = gtk_window_get_focus(GTK_WINDOW(dialog));
    if (!GTK_IS_ENTRY(field)) return nullptr;
    WaitForItsLook();
    return field;
  }
  // A key or a click that went nowhere leaves the chooser up: closed here,
  // it answers nothing.
  void WaitForTheAnswer() {
    if (!RunUntil([&] { return answered; }, 2000)) CancelCommonDialog();
  }
  ~ChooserWatch() {
    if (looking) g_signal_handler_disconnect(dialog, looking);
    if (answering) g_signal_handler_disconnect(dialog, answering);
  }
};

// A path typed into the chooser (the open dialog's location field brought
// up as Control+L does, the save dialog's name field) is taken by one
// Return or one click of the button, also when the open dialog starts on
// its list of recent files and after the chooser has looked at its own
// selection (which it finds empty there, or in the save dialog while its
// name was empty, and greys the button until the next pause in the typing);
// and the completion never drops a list over the chooser to take that key
// or that click.
TEST_F(CommonDialogs, ATypedPathIsTakenByOneReturnOrOnePress) {
  char folder[] = "/tmp/qmchooserXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string plate = std::string(folder) + "/plate.png", render = std::string(folder) + "/render.tif";
  FILE* f = std::fopen(plate.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // Other files of the same beginning, which the completion would list.
  for (const char* other : {"/plate2.png", "/plate3.png", "/render2.tif"}) {
    f = std::fopen((folder + std::string(other)).c_str(), "w");
    std::fclose(f);
  }
  // An open dialog given no folder starts on its list of recent files.
  gchar* uri = g_filename_to_uri((folder + std::string("/plate2.png")).c_str(), nullptr, nullptr);
  gtk_recent_manager_add_item(gtk_recent_manager_get_default(), uri);
  g_free(uri);
  RunUntil([] {
    GList* items = gtk_recent_manager_get_items(gtk_recent_manager_get_default());
    g_list_free_full(items, reinterpret_cast<GDestroyNotify>(gtk_recent_info_unref));
    return items != nullptr;
  });
  static const struct {
    bool save;
    bool inFolder;  // else the open dialog starts on its recent files
    bool byReturn;  // else by the button
    bool focusAway = false;  // the focus left the field (to Cancel) before the press
  } kCases[] = {{false, false, true}, {false, false, false}, {false, true, true},
                {false, true, false}, {true, true, true},    {true, true, false},
                {false, false, false, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.save ? "save" : "open") + (c.inFolder ? " in a folder" : " on recent files") +
                 (c.byReturn ? " by Return" : " by the button") + (c.focusAway ? ", the focus away first" : ""));
    const std::string typed = c.save ? render : plate;
    char path[256] = "";
    if (c.inFolder) std::snprintf(path, sizeof path, "%s/", folder);
    OPENFILENAME ofn{};
    ofn.lpstrFilter = kTiffPng;
    ofn.lpstrFile = path;
    ofn.nMaxFile = sizeof path;
    bool popup = false;
    Driver() = [&](int) {
      ChooserWatch watch;
      GtkWidget* dialog = watch.dialog;
      ASSERT_NE(dialog, nullptr);
      if (c.save) {
        RunUntil([&] { return GTK_IS_ENTRY(gtk_window_get_focus(GTK_WINDOW(dialog))); });
      } else {
        GtkWidget* inner = nullptr;
        FindChooserWidget(dialog, &inner);
        ASSERT_NE(inner, nullptr);
        g_signal_emit_by_name(inner, "location-toggle-popup");  // Control+L
      }
      GtkWidget* field = gtk_window_get_focus(GTK_WINDOW(dialog));
      ASSERT_TRUE(GTK_IS_ENTRY(field));
      watch.WaitForItsLook();
      const size_t head = typed.size() - 6;
      gtk_entry_set_text(GTK_ENTRY(field), typed.substr(0, head).c_str());
      gtk_editable_set_position(GTK_EDITABLE(field), -1);
      // The rest key by key, each over what the completion put in, so the
      // completion sees the name typed; the key or the click comes straight
      // after the last, before the chooser looks at the field again.
      for (size_t i = head; i < typed.size(); ++i) {
        if (i > head) Pump(20);
        gtk_editable_delete_selection(GTK_EDITABLE(field));
        g_signal_emit_by_name(field, "insert-at-cursor", typed.substr(i, 1).c_str());
      }
      // The list drops only over a window that holds the focus, which the
      // test's window does not: the field's completion is asked whether it
      // would.
      GtkEntryCompletion* completion = gtk_entry_get_completion(GTK_ENTRY(field));
      popup = completion && gtk_entry_completion_get_popup_completion(completion);
      if (c.byReturn) {
        PressReturn(dialog);
      } else {
        GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
        ASSERT_NE(button, nullptr);
        if (c.focusAway) gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL));
        ClickWithPointer(button);
      }
      watch.WaitForTheAnswer();
    };
    const BOOL chosen = c.save ? GetSaveFileName(&ofn) : GetOpenFileName(&ofn);
    EXPECT_TRUE(chosen);
    EXPECT_EQ(std::string(path), typed);
    EXPECT_FALSE(popup);
  }
  for (const char* name : {"/plate.png", "/plate2.png", "/plate3.png", "/render2.tif"}) {
    std::remove((folder + std::string(name)).c_str());
  }
  rmdir(folder);
}

// A scene's first save: the chooser proposes "untitled.qmf" in the folder.
struct FirstSave {
  char path[512];
  OPENFILENAME ofn{};
  explicit FirstSave(const char* folder) {
    std::snprintf(path, sizeof path, "%s/untitled.qmf", folder);
    ofn.lpstrFilter = "Quillmere Files\0*.qmf\0";
    ofn.lpstrFile = path;
    ofn.nMaxFile = sizeof path;
  }
};

// A first save: the chooser comes up with "untitled" selected and ".qmf"
// kept behind it, and the user types over the selection. A typed name that
// already ends in the extension gets it once, whatever its case.
TEST_F(CommonDialogs, ATypedNameEndingInTheKeptExtensionGetsItOnce) {
  char folder[] = "/tmp/qmsavenameXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  static const struct {
    const char* typed;
    const char* written;
  } kCases[] = {{"kb_saved.qmf", "kb_saved.qmf"},
                {"kb_saved", "kb_saved.qmf"},
                {"kb_saved.QMF", "kb_saved.QMF"},
                {"kb.saved", "kb.saved.qmf"},
                {"kb_saved.qmf.qmf", "kb_saved.qmf.qmf"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    FirstSave save(folder);
    std::string preselected, fieldText;
    Driver() = [&](int) {
      ChooserWatch watch;
      GtkWidget* dialog = watch.dialog;
      GtkWidget* field = watch.NameField();
      ASSERT_NE(field, nullptr);
      int from = 0, to = 0;
      if (gtk_editable_get_selection_bounds(GTK_EDITABLE(field), &from, &to))
        preselected = std::string(gtk_entry_get_text(GTK_ENTRY(field))).substr(from, to - from);
      gtk_editable_delete_selection(GTK_EDITABLE(field));
      const std::string typed = std::string(folder) + "/" + c.typed;
      g_signal_emit_by_name(field, "insert-at-cursor", typed.c_str());
      fieldText = gtk_entry_get_text(GTK_ENTRY(field));
      PressReturn(dialog);
      watch.WaitForTheAnswer();
    };
    ASSERT_TRUE(GetSaveFileName(&save.ofn)) << "the field held " << fieldText;
    EXPECT_EQ(preselected, "untitled");
    EXPECT_EQ(std::string(save.path), std::string(folder) + "/" + c.written);
  }
  rmdir(folder);
}

// The name given once is the file the chooser asks about: one that is there
// already is not replaced without the chooser's question, and a No to it
// leaves the file as it was.
TEST_F(CommonDialogs, ATypedNameOfAFileThatIsThereAsksBeforeReplacingIt) {
  char folder[] = "/tmp/qmsavenameXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string existing = std::string(folder) + "/kb_saved.qmf";
  FILE* f = std::fopen(existing.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("kept", f);
  std::fclose(f);
  FirstSave save(folder);
  bool asked = false;
  Driver() = [&](int) {
    ChooserWatch watch;
    GtkWidget* dialog = watch.dialog;
    GtkWidget* field = watch.NameField();
    ASSERT_NE(field, nullptr);
    gtk_editable_delete_selection(GTK_EDITABLE(field));
    g_signal_emit_by_name(field, "insert-at-cursor", existing.c_str());
    // The chooser asks in a message dialog of its own, in a loop of its own
    // that the Return runs: answered No from there, within a deadline.
    struct Watch {
      bool* asked;
      int tries = 0;
      bool ended = false;
    } w{&asked};
    const guint source = g_timeout_add(50, +[](gpointer data) -> gboolean {
      auto* w = static_cast<Watch*>(data);
      GList* tops = gtk_window_list_toplevels();
      GtkWidget* question = nullptr;
      for (GList* l = tops; l; l = l->next)
        if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data))) question = GTK_WIDGET(l->data);
      g_list_free(tops);
      if (question) {
        *w->asked = true;
        gtk_dialog_response(GTK_DIALOG(question), GTK_RESPONSE_CANCEL);
      }
      w->ended = question || ++w->tries >= 100;
      return w->ended ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
    }, &w);
    PressReturn(dialog);
    RunUntil([&] { return w.ended; }, 10000);
    if (!w.ended) g_source_remove(source);
    Pump(50);
    CancelCommonDialog();
  };
  EXPECT_FALSE(GetSaveFileName(&save.ofn));
  EXPECT_TRUE(asked);
  char kept[16] = "";
  f = std::fopen(existing.c_str(), "r");
  ASSERT_NE(f, nullptr);
  ASSERT_NE(std::fgets(kept, sizeof kept, f), nullptr);
  std::fclose(f);
  EXPECT_STREQ(kept, "kept");
  std::remove(existing.c_str());
  rmdir(folder);
}

TEST_F(CommonDialogs, FolderChoiceAnswersAShellAllocatedPath) {
  BROWSEINFO info{};
  info.lpszTitle = "Choose the output folder";
  std::string title;
  Driver() = [&](int id) {
    EXPECT_EQ(id, kFolderDialogId);
    title = OpenFileDialogState()->title;
    const char* chosen = "/tmp/out";
    AcceptFileDialog(&chosen, 1);
  };
  char* folder = SHBrowseForFolder(&info);
  ASSERT_NE(folder, nullptr);
  EXPECT_STREQ(folder, "/tmp/out");
  EXPECT_EQ(title, "Choose the output folder");
  IMalloc* shell = nullptr;
  EXPECT_EQ(SHGetMalloc(&shell), 0);
  EXPECT_GE(shell->GetSize(folder), 9u);
  shell->Free(folder);
  Driver() = [](int) { CancelCommonDialog(); };
  EXPECT_EQ(SHBrowseForFolder(&info), nullptr);
}

TEST_F(CommonDialogs, ColourChoiceRoundTripsCOLORREF) {
  static const COLORREF kColours[] = {0x000000, 0xFFFFFF, 0x336699, 0x0080FF, 0x010203};
  for (COLORREF c : kColours) {
    CHOOSECOLOR info{};
    info.rgbResult = 0x123456;
    Driver() = [&](int id) {
      EXPECT_EQ(id, kColorDialogId);
      AcceptColorDialog(c);
    };
    ASSERT_TRUE(ChooseColor(&info));
    EXPECT_EQ(info.rgbResult, c);
  }
  CHOOSECOLOR info{};
  info.rgbResult = 0x123456;
  Driver() = [](int) { CancelCommonDialog(); };
  EXPECT_FALSE(ChooseColor(&info));
  EXPECT_EQ(info.rgbResult, 0x123456u);
}

TEST_F(CommonDialogs, AWorkersDialogRunsOnTheMainThread) {
  char path[64] = "";
  OPENFILENAME ofn{};
  ofn.lpstrFile = path;
  ofn.nMaxFile = sizeof path;
  Driver() = [](int) {
    EXPECT_TRUE(IsMainThread());
    const char* chosen = "/tmp/from-worker.exr";
    AcceptFileDialog(&chosen, 1);
  };
  BOOL answer = -1;
  std::thread worker([&] { answer = GetOpenFileName(&ofn); });
  EXPECT_TRUE(RunUntil([&] { return answer != -1; }));
  worker.join();
  EXPECT_TRUE(answer);
  EXPECT_STREQ(path, "/tmp/from-worker.exr");
}

TEST_F(CommonDialogs, ClipboardTextRoundTripsAndEachGetIsANewBuffer) {
  GtkComplaints complaints;
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
  char* text = static_cast<char*>(std::malloc(32));
  std::strcpy(text, "PresetVersion 1.375 \xc3\xa9");
  EXPECT_EQ(SetClipboardData(CF_TEXT, text), text);
  char* first = static_cast<char*>(GetClipboardData(CF_TEXT));
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first, "PresetVersion 1.375 \xc3\xa9");
  std::string kept = first;
  char* second = static_cast<char*>(GetClipboardData(CF_TEXT));
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(kept, second);
  // What GTK itself reads is the same text.
  gchar* seen = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  ASSERT_NE(seen, nullptr);
  EXPECT_STREQ(seen, kept.c_str());
  g_free(seen);
  EXPECT_TRUE(EmptyClipboard());
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(complaints.count, 0) << complaints.last;
}

// Emptied, the clipboard no longer offers what another owner put there.
TEST_F(CommonDialogs, EmptyingTheClipboardTakesAnotherOwnersTextAway) {
  GtkComplaints complaints;
  GtkClipboard* board = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(board, "from elsewhere", -1);  // GTK's own owner, not the layer's
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(EmptyClipboard());
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
  gchar* seen = gtk_clipboard_wait_for_text(board);
  EXPECT_EQ(seen, nullptr) << seen;
  g_free(seen);
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(complaints.count, 0) << complaints.last;
}

}  // namespace
