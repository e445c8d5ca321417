// What a window's accessible answers a reader that still holds it after the
// window went: the accessibility bridge leases what it hands out and keeps
// it in the cache it gives the next reader.
#include <gtk/gtk.h>

#include <functional>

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

bool Defunct(AtkObject* acc) {
  AtkStateSet* set = atk_object_ref_state_set(acc);
  if (!set) {
    ADD_FAILURE() << "no state set";
    return false;
  }
  const bool gone = atk_state_set_contains_state(set, ATK_STATE_DEFUNCT);
  g_object_unref(set);
  return gone;
}

TEST_F(WindowAccessTest, GoneWindowAnswersDefunct) {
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
    AtkObject* acc = gtk_widget_get_accessible(window);
    g_object_ref(acc);
    Pump(5);
    EXPECT_FALSE(Defunct(acc));
    c.end(window, hwnd);
    Pump(5);
    EXPECT_TRUE(Defunct(acc));
    g_object_unref(acc);
  }
}

}  // namespace
