// What the accessibles of a window and of what it held answer a reader that
// still holds them after the window went: the accessibility bridge leases
// what it hands out and keeps it in the cache it gives the next reader.
#include <gtk/gtk.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/macwindow.h"
#include "platform/tests/wintest.h"

namespace {

class WindowAccessTest : public WindowTest {
 public:
  HWND ShownTop() {
    HWND hwnd = Top();
    ShowWindow(hwnd, SW_SHOW);
    return hwnd;
  }
};

// The accessibles of the widget and of every widget inside it, each held.
void HoldAccessibles(GtkWidget* widget, std::vector<AtkObject*>* held) {
  held->push_back(ATK_OBJECT(g_object_ref(gtk_widget_get_accessible(widget))));
  if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) { HoldAccessibles(child, static_cast<std::vector<AtkObject*>*>(data)); },
        held);
  }
}

// "defunct", "alive" or "no state set".
std::string Standing(AtkObject* acc) {
  AtkStateSet* set = atk_object_ref_state_set(acc);
  if (!set) return "no state set";
  const bool gone = atk_state_set_contains_state(set, ATK_STATE_DEFUNCT);
  g_object_unref(set);
  return gone ? "defunct" : "alive";
}

TEST_F(WindowAccessTest, GoneWindowAndItsPartsAnswerDefunct) {
  const struct {
    const char* what;
    std::function<GtkWidget*(WindowAccessTest*, HWND*)> make;
    std::function<void(GtkWidget*, HWND)> end;
  } cases[] = {
      {"a window record destroyed by the layer",
       [](WindowAccessTest* t, HWND* hwnd) {
         *hwnd = t->ShownTop();
         return (*hwnd)->parentNSWindow;
       },
       [](GtkWidget*, HWND hwnd) { DestroyWindow(hwnd); }},
      {"an alert destroyed once answered",
       [](WindowAccessTest*, HWND*) {
         GtkWidget* alert = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                                   GTK_BUTTONS_YES_NO, "%s", "Question");
         gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(alert), "%s", "Why");
         gtk_widget_show(alert);
         return alert;
       },
       [](GtkWidget* alert, HWND) { gtk_widget_destroy(alert); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HWND hwnd = nullptr;
    GtkWidget* window = c.make(this, &hwnd);
    ASSERT_TRUE(GTK_IS_WINDOW(window));
    std::vector<AtkObject*> held;
    HoldAccessibles(window, &held);
    Pump(5);
    for (AtkObject* acc : held) EXPECT_EQ(Standing(acc), "alive") << G_OBJECT_TYPE_NAME(acc);
    c.end(window, hwnd);
    Pump(5);
    for (AtkObject* acc : held) {
      EXPECT_EQ(Standing(acc), "defunct") << G_OBJECT_TYPE_NAME(acc);
      g_object_unref(acc);
    }
  }
}

// The kinds of widget GTK offers that can be made as they are, below `type`.
void MadeKindsBelow(GType type, std::vector<GType>* kinds) {
  // A plug and a socket stand for another program's window.
  const std::string name = g_type_name(type);
  if (!G_TYPE_IS_ABSTRACT(type) && name != "GtkPlug" && name != "GtkSocket") kinds->push_back(type);
  guint n = 0;
  GType* children = g_type_children(type, &n);
  for (guint i = 0; i < n; ++i) MadeKindsBelow(children[i], kinds);
  g_free(children);
}

// Each kind's class is made here, after the layer started; the kinds whose
// class the layer made before (a window's, a label's) are among them.
TEST_F(WindowAccessTest, GoneWidgetOfEveryKindAnswersDefunctAndSaysNothing) {
  gtk_test_register_all_types();
  std::vector<GType> kinds;
  MadeKindsBelow(GTK_TYPE_WIDGET, &kinds);
  ASSERT_GT(kinds.size(), 100u);
  GtkComplaints complaints;
  for (GType kind : kinds) {
    SCOPED_TRACE(g_type_name(kind));
    GtkWidget* widget = GTK_WIDGET(g_object_ref_sink(g_object_new(kind, nullptr)));
    auto* acc = ATK_OBJECT(g_object_ref(gtk_widget_get_accessible(widget)));
    EXPECT_EQ(Standing(acc), "alive") << G_OBJECT_TYPE_NAME(acc);
    gtk_widget_destroy(widget);
    g_object_unref(widget);
    EXPECT_EQ(Standing(acc), "defunct") << G_OBJECT_TYPE_NAME(acc);
    g_object_unref(acc);
    EXPECT_EQ(complaints.count, 0) << complaints.last;
    complaints.count = 0;
  }
}

// A self-drawn check box or radio button tells a reader whether it is
// ticked (its own BM_GETCHECK), mixed, and whether it is enabled (its
// parent's state included), and tells each change as it is noted.
bool HasState(AtkObject* acc, AtkStateType state) {
  AtkStateSet* set = atk_object_ref_state_set(acc);
  const bool has = set && atk_state_set_contains_state(set, state);
  if (set) g_object_unref(set);
  return has;
}

struct StateChange {
  std::string name;
  bool on;
};

void RecordStateChange(AtkObject*, const gchar* name, gboolean on, gpointer data) {
  static_cast<std::vector<StateChange>*>(data)->push_back({name, on != FALSE});
}

TEST_F(WindowAccessTest, ACheckBoxTellsItsCheckAndEnabledStatesAndTheirChanges) {
  HWND top = ShownTop();
  static const struct {
    AccessRole role;
    int check;
    bool checked, mixed;
  } kCases[] = {
      {kAccessCheckBox, BST_UNCHECKED, false, false},
      {kAccessCheckBox, BST_CHECKED, true, false},
      {kAccessCheckBox, BST_INDETERMINATE, false, true},
      {kAccessRadioButton, BST_CHECKED, true, false},
      {kAccessPushButton, BST_CHECKED, false, false},  // a push button has no check
  };
  int check = 0;
  Override() = [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT* r) {
    if (msg != BM_GETCHECK) return false;
    *r = check;
    return true;
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "role " << c.role << " check " << c.check);
    HWND box = Child(top, 10, 10, 120, 20);
    check = BST_UNCHECKED;
    SetAccessibleControl(box, c.role, "Translate menus");
    AtkObject* acc = gtk_widget_get_accessible(box->nsView);
    std::vector<StateChange> told;
    const gulong handler = g_signal_connect(acc, "state-change", G_CALLBACK(RecordStateChange), &told);
    check = c.check;
    NoteAccessibleState(box);
    EXPECT_EQ(HasState(acc, ATK_STATE_CHECKED), c.checked);
    EXPECT_EQ(HasState(acc, ATK_STATE_INDETERMINATE), c.mixed);
    EXPECT_EQ(HasState(acc, ATK_STATE_CHECKABLE), c.role != kAccessPushButton);
    const bool toldChecked = std::any_of(told.begin(), told.end(), [](const StateChange& t) {
      return t.name == "checked" && t.on;
    });
    EXPECT_EQ(toldChecked, c.checked);
    EXPECT_TRUE(HasState(acc, ATK_STATE_ENABLED));
    told.clear();
    EnableWindow(top, FALSE);
    EXPECT_FALSE(HasState(acc, ATK_STATE_ENABLED)) << "its parent is disabled";
    EnableWindow(top, TRUE);
    EnableWindow(box, FALSE);
    EXPECT_FALSE(HasState(acc, ATK_STATE_ENABLED));
    EXPECT_FALSE(HasState(acc, ATK_STATE_SENSITIVE));
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back().name, "sensitive");
    EXPECT_FALSE(told.back().on);
    g_signal_handler_disconnect(acc, handler);
    DestroyWindow(box);
  }
}

}  // namespace
