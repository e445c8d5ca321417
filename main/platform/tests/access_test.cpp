// What the accessibles of a window and of what it held answer a reader that
// still holds them after the window went: the accessibility bridge leases
// what it hands out and keeps it in the cache it gives the next reader.
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/macwindow.h"
#include "platform/tests/accessvalue.h"
#include "platform/tests/wintest.h"
#include "platform/view.h"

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
    bool checked, mixed, pressed;
  } kCases[] = {
      {kAccessCheckBox, BST_UNCHECKED, false, false, false},
      {kAccessCheckBox, BST_CHECKED, true, false, false},
      {kAccessCheckBox, BST_INDETERMINATE, false, true, false},
      {kAccessRadioButton, BST_CHECKED, true, false, false},
      // A toggle that is on reads as pressed and checked, as GTK's does; a
      // push button drawn down (a key at this frame) as pressed, never
      // checked.
      {kAccessToggleButton, BST_CHECKED, true, false, true},
      {kAccessToggleButton, BST_UNCHECKED, false, false, false},
      {kAccessPushButton, BST_CHECKED, false, false, true},
      {kAccessPushButton, BST_UNCHECKED, false, false, false},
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
    EXPECT_EQ(HasState(acc, ATK_STATE_CHECKABLE), c.role != kAccessPushButton && c.role != kAccessToggleButton);
    EXPECT_EQ(HasState(acc, ATK_STATE_PRESSED), c.pressed);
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

// The rows of a list and the tabs of a tab strip the program draws read as
// the list's (the strip's) children, named by their texts, the selected one
// (the current tab) so; rows added or removed and a new selection are told
// as the control draws them.
TEST_F(WindowAccessTest, ListsAndTabStripsGiveTheirItemsWithTheSelectedOne) {
  HWND top = ShownTop();
  struct Items {
    std::vector<std::string> texts;
    int selected = -1;
  };
  static Items items;
  static const AccessItemSource kSource{
      [](HWND) { return static_cast<int>(items.texts.size()); },
      [](HWND, int i, char* buffer, int size) { g_strlcpy(buffer, items.texts[static_cast<size_t>(i)].c_str(), static_cast<gsize>(size)); },
      [](HWND, int i) { return i == items.selected; }};
  static const struct {
    AccessRole role, itemRole;
    AtkRole atkRole, atkItemRole;
  } kKinds[] = {{kAccessList, kAccessListItem, ATK_ROLE_LIST, ATK_ROLE_LIST_ITEM},
                {kAccessPageTabList, kAccessPageTab, ATK_ROLE_PAGE_TAB_LIST, ATK_ROLE_PAGE_TAB}};
  for (const auto& kind : kKinds) {
    SCOPED_TRACE(atk_role_get_name(kind.atkRole));
    items = Items{{"Camera 1", "Camera 2", "Moving 1"}, 0};
    HWND list = Child(top, 10, 10, 120, 60);
    SetAccessibleItems(list, kind.role, kind.itemRole, "Objects", &kSource);
    AtkObject* acc = gtk_widget_get_accessible(list->nsView);
    EXPECT_EQ(atk_object_get_role(acc), kind.atkRole);
    EXPECT_STREQ(atk_object_get_name(acc), "Objects");
    auto read = [&] {
      std::string out;
      for (int i = 0; i < atk_object_get_n_accessible_children(acc); ++i) {
        AtkObject* row = atk_object_ref_accessible_child(acc, i);
        EXPECT_EQ(atk_object_get_role(row), kind.atkItemRole);
        EXPECT_EQ(atk_object_get_index_in_parent(row), i);
        EXPECT_EQ(atk_object_get_parent(row), acc);
        out += std::string(i ? "," : "") + atk_object_get_name(row) + (HasState(row, ATK_STATE_SELECTED) ? "*" : "");
        g_object_unref(row);
      }
      return out;
    };
    EXPECT_EQ(read(), "Camera 1*,Camera 2,Moving 1");
    AtkObject* second = atk_object_ref_accessible_child(acc, 1);
    std::vector<StateChange> told;
    const gulong handler = g_signal_connect(second, "state-change", G_CALLBACK(RecordStateChange), &told);
    int added = 0, removed = 0;
    const gulong add = g_signal_connect(acc, "children-changed::add", G_CALLBACK(+[](AtkObject*, guint, gpointer, gpointer n) { ++*static_cast<int*>(n); }), &added);
    const gulong remove = g_signal_connect(acc, "children-changed::remove", G_CALLBACK(+[](AtkObject*, guint, gpointer, gpointer n) { ++*static_cast<int*>(n); }), &removed);
    int reselected = 0;
    const gulong selection = g_signal_connect(
        acc, "selection-changed",
        G_CALLBACK(+[](AtkObject*, gpointer n) { ++*static_cast<int*>(n); }), &reselected);
    EXPECT_EQ(ReadSelection(acc), "Camera 1");
    NoteAccessibleItems(list);  // drawn as read: nothing to tell
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(reselected, 0);
    items.selected = 1;
    NoteAccessibleItems(list);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].name, "selected");
    EXPECT_TRUE(told[0].on);
    EXPECT_EQ(reselected, 1) << "the list tells its new selection, a tab strip its new tab";
    EXPECT_EQ(ReadSelection(acc), "Camera 2");
    EXPECT_TRUE(atk_selection_is_child_selected(ATK_SELECTION(acc), 1));
    EXPECT_EQ(read(), "Camera 1,Camera 2*,Moving 1");
    items.texts.push_back("Moving 2");
    NoteAccessibleItems(list);
    EXPECT_EQ(added, 1);
    items.texts.resize(1);
    items.selected = 0;
    NoteAccessibleItems(list);
    EXPECT_EQ(removed, 3);
    EXPECT_EQ(read(), "Camera 1*");
    EXPECT_EQ(Standing(second), "defunct") << "a row gone";
    g_signal_handler_disconnect(second, handler);
    g_signal_handler_disconnect(acc, selection);
    g_signal_handler_disconnect(acc, add);
    g_signal_handler_disconnect(acc, remove);
    g_object_unref(second);
    DestroyWindow(list);
  }
}

// What a reader hears of every interface an accessible offers, each of its
// methods asked: "value V text [lo, hi] step S", "extents X,Y WxH" (in the
// screen's coordinates), "actions N", "selected [names]".
struct Answers {
  bool value = false, component = false;
  double current = 0, lo = 0, hi = 0, step = 0;
  std::string text, selected;
  AtkRectangle screen{}, window{};
  int actions = -1;
};

Answers AskEveryInterface(AtkObject* acc) {
  Answers a;
  if (ATK_IS_VALUE(acc)) {
    a.value = true;
    AtkValue* v = ATK_VALUE(acc);
    gchar* text = nullptr;
    atk_value_get_value_and_text(v, &a.current, &text);
    a.text = text ? text : "";
    g_free(text);
    AtkRange* range = atk_value_get_range(v);
    EXPECT_NE(range, nullptr);
    if (range) {
      a.lo = atk_range_get_lower_limit(range);
      a.hi = atk_range_get_upper_limit(range);
      atk_range_free(range);
    }
    a.step = atk_value_get_increment(v);
    // The older calls a reader may make, each an answer of a number.
    using Getter = void (*)(AtkValue*, GValue*);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    for (Getter get :
         {Getter(atk_value_get_current_value), Getter(atk_value_get_minimum_value),
          Getter(atk_value_get_maximum_value), Getter(atk_value_get_minimum_increment)}) {
      GValue out = G_VALUE_INIT;
      get(v, &out);
      EXPECT_TRUE(G_VALUE_HOLDS_DOUBLE(&out));
      if (G_IS_VALUE(&out)) g_value_unset(&out);
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  if (ATK_IS_COMPONENT(acc)) {
    a.component = true;
    AtkComponent* c = ATK_COMPONENT(acc);
    atk_component_get_extents(c, &a.screen.x, &a.screen.y, &a.screen.width, &a.screen.height,
                              ATK_XY_SCREEN);
    atk_component_get_extents(c, &a.window.x, &a.window.y, &a.window.width, &a.window.height,
                              ATK_XY_WINDOW);
    gint x = 0, y = 0, w = 0, h = 0;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    atk_component_get_position(c, &x, &y, ATK_XY_SCREEN);
    atk_component_get_size(c, &w, &h);
    G_GNUC_END_IGNORE_DEPRECATIONS
    EXPECT_EQ(x, a.screen.x);
    EXPECT_EQ(w, a.screen.width);
    if (a.screen.width > 0 && a.screen.height > 0) {
      EXPECT_TRUE(atk_component_contains(c, a.screen.x + a.screen.width / 2,
                                         a.screen.y + a.screen.height / 2, ATK_XY_SCREEN));
    }
    atk_component_get_layer(c);
  }
  if (ATK_IS_ACTION(acc)) {
    a.actions = atk_action_get_n_actions(ATK_ACTION(acc));
    for (int i = 0; i < a.actions; ++i) EXPECT_NE(atk_action_get_name(ATK_ACTION(acc), i), nullptr);
  }
  if (ATK_IS_SELECTION(acc)) {
    AtkSelection* sel = ATK_SELECTION(acc);
    const int n = atk_selection_get_selection_count(sel);
    for (int i = 0; i < n; ++i) {
      AtkObject* chosen = atk_selection_ref_selection(sel, i);
      EXPECT_NE(chosen, nullptr);
      if (!chosen) continue;
      EXPECT_TRUE(atk_selection_is_child_selected(sel, atk_object_get_index_in_parent(chosen)));
      a.selected += std::string(i ? "," : "") + atk_object_get_name(chosen);
      g_object_unref(chosen);
    }
  }
  return a;
}

struct TestItems {
  std::vector<std::string> texts;
  int selected = -1;
};
TestItems& Items() {
  static TestItems items;
  return items;
}
// Rows of 20 pixels, one after the other down the control.
const AccessItemSource kTestItems{[](HWND) { return static_cast<int>(Items().texts.size()); },
                                  [](HWND, int i, char* buffer, int size) {
                                    g_strlcpy(buffer, Items().texts[static_cast<size_t>(i)].c_str(),
                                              static_cast<gsize>(size));
                                  },
                                  [](HWND, int i) { return i == Items().selected; },
                                  [](HWND, int i, RECT* r) {
                                    *r = RECT{0, 20 * i, 100, 20 * i + 20};
                                  }};

// Every control the layer draws, of every role, and each of its items: the
// interfaces each offers answer every method a reader may call without a
// complaint of any library (the program runs under fatal criticals), a
// value with its limits and the step of its shown digits, an item where
// it is drawn; only a control with a value offers one.
TEST_F(WindowAccessTest, EveryInterfaceAControlOrItemOffersAnswersTruly) {
  HWND top = ShownTop();
  Override() = [](HWND, UINT msg, WPARAM, LPARAM, LRESULT* r) {
    switch (msg) {
      case TBM_GETPOS:
        *r = 40;
        return true;
      case TBM_GETRANGEMIN:
        *r = 1;
        return true;
      case TBM_GETRANGEMAX:
        *r = 100;
        return true;
      default:
        return false;
    }
  };
  static const struct {
    AccessRole role;
    bool items;
    bool value;
  } kCases[] = {
      {kAccessPushButton, false, false},  {kAccessCheckBox, false, false},
      {kAccessRadioButton, false, false}, {kAccessLabel, false, false},
      {kAccessComboBox, false, false},    {kAccessCanvas, false, false},
      {kAccessSpinButton, false, true},   {kAccessSlider, false, true},
      {kAccessList, true, false},         {kAccessPageTabList, true, false},
  };
  GtkComplaints complaints;
  complaints.anyDomain = true;
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "role " << c.role);
    Items() = TestItems{{"Camera 1", "Camera 2", "Moving 1", "Moving 2"}, 1};
    HWND control = Child(top, 30, 20, 100, 60);
    SetWindowText(control, "24.893");
    if (c.items) {
      SetAccessibleItems(control, c.role, c.role == kAccessList ? kAccessListItem : kAccessPageTab,
                         "Objects", &kTestItems);
    } else {
      SetAccessibleControl(control, c.role, "Focal Length");
    }
    if (c.role == kAccessSpinButton) {
      // Limits that are no numbers read as the widest, a step of none as 1.
      SetAccessibleRange(control, [](HWND, AccessRange* r) {
        *r = AccessRange{-INFINITY, NAN, 0};
        return true;
      });
      const Answers unbounded = AskEveryInterface(gtk_widget_get_accessible(control->nsView));
      EXPECT_EQ(unbounded.lo, -std::numeric_limits<double>::max());
      EXPECT_EQ(unbounded.hi, std::numeric_limits<double>::max());
      EXPECT_EQ(unbounded.step, 1);
      EXPECT_EQ(unbounded.current, 24.893);
      SetAccessibleRange(control, [](HWND, AccessRange* r) {
        *r = AccessRange{0.1, 1000, 0.001};
        return true;
      });
    }
    Pump(20);
    AtkObject* acc = gtk_widget_get_accessible(control->nsView);
    const Answers a = AskEveryInterface(acc);
    EXPECT_EQ(a.value, c.value);
    if (c.role == kAccessSpinButton) {
      EXPECT_EQ(a.current, 24.893);
      EXPECT_EQ(a.text, "24.893");
      EXPECT_EQ(a.lo, 0.1);
      EXPECT_EQ(a.hi, 1000);
      EXPECT_EQ(a.step, 0.001) << "a reader would round the value it says to the step";
    }
    if (c.role == kAccessSlider) {
      EXPECT_EQ(a.current, 40);
      EXPECT_EQ(a.lo, 1);
      EXPECT_EQ(a.hi, 100);
      EXPECT_EQ(a.step, 1);
    }
    EXPECT_TRUE(a.component);
    if (c.items) {
      EXPECT_EQ(a.selected, "Camera 2") << "the list's selection";
    }
    for (int i = 0; i < atk_object_get_n_accessible_children(acc); ++i) {
      AtkObject* item = atk_object_ref_accessible_child(acc, i);
      SCOPED_TRACE(atk_object_get_name(item));
      const Answers ia = AskEveryInterface(item);
      EXPECT_FALSE(ia.value);
      ASSERT_TRUE(ia.component) << "a reader asks where an item is";
      // The item's rows lie down the control from its client area's top.
      EXPECT_EQ(ia.screen.x, a.screen.x);
      EXPECT_EQ(ia.screen.y, a.screen.y + 20 * i);
      EXPECT_EQ(ia.window.y - a.window.y, 20 * i);
      EXPECT_EQ(ia.screen.width, 100);
      EXPECT_EQ(ia.screen.height, 20);
      EXPECT_EQ(HasState(item, ATK_STATE_SHOWING), i < 3)
          << "the fourth row lies below the control's 60 pixels";
      g_object_unref(item);
    }
    EXPECT_EQ(complaints.count, 0) << complaints.last;
    complaints.count = 0;
    DestroyWindow(control);
  }
}

// A class of accessible whose press chains to its parent class's, as a
// subclass of GTK's button accessible may: the parent's vtable holds the
// wrapper that keeps readers' presses from windows behind a modal loop.
int gChainedPresses = 0;
AtkActionIface* gParentAction = nullptr;
gboolean ChainedDoAction(AtkAction* action, gint i) {
  ++gChainedPresses;
  return gParentAction->do_action(action, i);
}
void ChainedActionInit(gpointer iface, gpointer) {
  gParentAction = static_cast<AtkActionIface*>(g_type_interface_peek_parent(iface));
  static_cast<AtkActionIface*>(iface)->do_action = ChainedDoAction;
}
GType ChainedAccessibleType() {
  static GType type = 0;
  if (!type) {
    GTypeQuery parent{};
    g_type_query(GTK_TYPE_BUTTON_ACCESSIBLE, &parent);
    type = g_type_register_static_simple(GTK_TYPE_BUTTON_ACCESSIBLE, "QmTestChainedAccessible", parent.class_size,
                                         nullptr, parent.instance_size, nullptr, GTypeFlags(0));
    static const GInterfaceInfo info{ChainedActionInit, nullptr, nullptr};
    g_type_add_interface_static(type, ATK_TYPE_ACTION, &info);
  }
  return type;
}

// Made after the layer started, its press runs its own method once and
// then its parent's, which clicks the button.
TEST_F(WindowAccessTest, APressThatChainsToItsParentClassRunsEachMethodOnce) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* button = gtk_button_new_with_label("Go");
  gtk_container_add(GTK_CONTAINER(window), button);
  gtk_widget_show_all(window);
  int clicked = 0;
  g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer n) { ++*static_cast<int*>(n); }), &clicked);
  auto* acc = ATK_OBJECT(g_object_new(ChainedAccessibleType(), nullptr));
  gtk_accessible_set_widget(GTK_ACCESSIBLE(acc), button);
  gChainedPresses = 0;
  EXPECT_TRUE(atk_action_do_action(ATK_ACTION(acc), 0));
  EXPECT_EQ(gChainedPresses, 1);
  EXPECT_TRUE(RunUntil([&] { return clicked == 1; }, 3000)) << "the parent class's press did not click";
  Pump(50);
  EXPECT_EQ(clicked, 1);
  gtk_accessible_set_widget(GTK_ACCESSIBLE(acc), nullptr);
  g_object_unref(acc);
  gtk_widget_destroy(window);
}

}  // namespace
