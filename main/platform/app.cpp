// The start of the window layer, the application loop and its end, and the
// application-wide services of the message Part (modal state, idle
// observers, preferred language).
#include "platform/message.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/controls_standin.h"
#include "platform/geometry.h"
#include "platform/kernel.h"
#include "platform/macwindow.h"
#include "platform/view_pvt.h"
#include "platform/window.h"

namespace {

bool gStarted = false;
bool gHaveDisplay = false;
bool gRunning = false;
bool gQuitPending = false;
GMainLoop* gAppLoop = nullptr;
int gModalDepth = 0;

void RegisterStandardClass(const char* name, UINT style, HBRUSH background) {
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.style = style;
  wc.lpfnWndProc = StandardClassProc(name);
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  RegisterClass(&wc);
}

void ReadScreens() {
  GdkDisplay* display = gdk_display_get_default();
  int n = display ? gdk_display_get_n_monitors(display) : 0;
  RECT all{0, 0, 0, 0};
  for (int i = 0; i < n; ++i) {
    GdkRectangle g;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &g);
    if (i == 0) {
      SetMainScreenHeight(g.height);
      all = RECT{g.x, g.y, g.x + g.width, g.y + g.height};
    } else {
      if (g.x < all.left) all.left = g.x;
      if (g.y < all.top) all.top = g.y;
      if (g.x + g.width > all.right) all.right = g.x + g.width;
      if (g.y + g.height > all.bottom) all.bottom = g.y + g.height;
    }
  }
  if (n == 0) SetMainScreenHeight(0);
  DesktopRecord()->clientRect = all;
}

}  // namespace

bool HaveDisplay() { return gHaveDisplay; }

int StartApplication() {
  if (gStarted) return 0;
  gStarted = true;
  SetMainThreadToCaller();
  // The main thread owns the default context from now on, so a call that a
  // worker carries to it before the loop runs waits for this thread instead
  // of being run by the worker.
  g_main_context_acquire(g_main_context_default());

  const char* display = std::getenv("DISPLAY");
  if (display && *display) {
    // Absolute placement and pointer warps need X11 (XWayland on Wayland).
    gdk_set_allowed_backends("x11");
    gHaveDisplay = gtk_init_check(nullptr, nullptr);
  }
  if (gHaveDisplay) {
    InstallEventHandler();
    ReadScreens();
  }

  RegisterStandardClass("DIALOG", 0, reinterpret_cast<HBRUSH>(static_cast<intptr_t>(6)));
  RegisterStandardClass("STATIC", 0, nullptr);
  RegisterStandardClass("BUTTON", CS_DBLCLKS, nullptr);
  RegisterStandardClass("COMBOBOX", CS_DBLCLKS, nullptr);
  RegisterStandardClass("msctls_progress32", CS_DBLCLKS, nullptr);
  RegisterStandardClass("SCROLLBAR", CS_DBLCLKS, nullptr);
  RegisterStandardClass("LISTBOX", CS_DBLCLKS, CreateSolidBrush(0xF0F0F0));
  RegisterStandardClass("EDIT", 0, nullptr);
  return 0;
}

int InitApplication(int) {
  StartApplication();
  return 0;
}

void InitCommonControls() {}

BOOL RunApplication() {
  if (!gHaveDisplay) {
    // Nothing can be shown or closed without a display, so the loop could
    // never end: the run ends here instead.
    std::fprintf(stderr, "Quillmere: no display to show the main window on.\n");
    gQuitPending = false;
    return TRUE;
  }
  if (gQuitPending) {
    gQuitPending = false;
    return TRUE;
  }
  if (!gAppLoop) gAppLoop = g_main_loop_new(g_main_context_default(), FALSE);
  gRunning = true;
  g_main_loop_run(gAppLoop);
  gRunning = false;
  return TRUE;
}

void PostQuitMessage(int) {
  if (gAppLoop && g_main_loop_is_running(gAppLoop)) {
    g_main_loop_quit(gAppLoop);
    // Wakes a loop that is waiting with nothing else to do.
    g_main_context_wakeup(g_main_context_default());
  } else {
    gQuitPending = true;
  }
}

bool IsApplicationRunning() { return gRunning; }

bool IsModalRunning() { return gModalDepth > 0; }
void EnterModal() { ++gModalDepth; }
void LeaveModal() {
  if (gModalDepth > 0) --gModalDepth;
}

void* NewAutoreleasePool() {
  // Nothing is autoreleased on GTK; a distinct non-null token keeps callers'
  // pairing checks meaningful.
  static char token;
  return &token;
}

void ReleaseAutoreleasePool(void*) {}

const char* GetPreferredLanguage() {
  static std::string answer;
  const gchar* const* names = g_get_language_names();
  if (!names || !names[0]) return nullptr;
  std::string first = names[0];
  if (first == "C" || first == "POSIX") return nullptr;
  size_t cut = first.find_first_of(".@");
  if (cut != std::string::npos) first.resize(cut);
  for (char& c : first) {
    if (c == '_') c = '-';
  }
  if (first.empty()) return nullptr;
  answer = first;
  return answer.c_str();
}

namespace {
gboolean SignalIdleEvent(gpointer event) {
  SetEvent(static_cast<HANDLE>(event));
  return G_SOURCE_REMOVE;
}
}  // namespace

BOOL AddIdleObserver(HANDLE event) {
  if (!event) return FALSE;
  // The lowest priority runs only when nothing else is ready: the loop is
  // about to wait.
  return g_idle_add_full(G_PRIORITY_LOW, SignalIdleEvent, event, nullptr) != 0;
}

void HideApplication() {
  for (HWND w = DesktopRecord()->firstChild; w; w = w->nextSibling) {
    if (w->nsWindow) gtk_window_iconify(GTK_WINDOW(w->nsWindow));
  }
}
