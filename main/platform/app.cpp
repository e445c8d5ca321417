// The start of the window layer, the application loop and its end, and the
// application-wide services of the message layer (modal state, idle
// observers, preferred language).
#include "platform/message.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "platform/commdlg.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/endsignal.h"
#include "platform/geometry.h"
#include "platform/inputhold_pvt.h"
#include "platform/kernel.h"
#include "platform/macwindow.h"
#include "platform/menu_pvt.h"
#include "platform/view_pvt.h"
#include "platform/window.h"

// Last: Xlib's macros (None, Bool, Status) must not reach the headers above.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace {

bool gStarted = false;
bool gHaveDisplay = false;
bool gRunning = false;
// Also set from worker threads (the batch scanner's clock-skew guard).
std::atomic<bool> gQuitPending{false};
bool gSessionEnding = false;
GMainLoop* gAppLoop = nullptr;
int gModalDepth = 0;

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

// The session's end reaches a desktop program as SIGTERM (a logout), SIGHUP
// (its terminal closed), SIGINT or SIGQUIT (Ctrl+C or Ctrl+\ in that
// terminal), SIGXCPU (a processor-time limit) or any other signal whose
// default ends the process: each ends it alike, keeping the work. The
// message goes out on the main thread from the loop, never from the
// signal handler.
void OnEndSignal(int) { ReceivePowerDown(); }

void (*gDisplayLostHook)() = nullptr;
std::atomic<bool> gDisplayLost{false};

// The X server went away (it ended, or the remote session carrying it
// dropped). GDK's own handler ends the process at once; here the work is
// kept first, without the display: nothing can be shown or asked any more.
// Calls into Xlib made meanwhile find the connection marked broken and
// come back here, answered at once.
int OnDisplayLost(Display*) {
  if (gDisplayLost.exchange(true)) return 0;
  gHaveDisplay = false;
  gSessionEnding = true;
  std::fprintf(stderr, "%s: the connection to the display was lost.\n", program_invocation_short_name);
  if (TheErrorLog) ErrorLog::Log(TheErrorLog, "The connection to the display was lost: the session ends.");
  if (gDisplayLostHook) gDisplayLostHook();
  _exit(1);
}

// Xlib ends the process after its handler returns; a nested call's return
// must not end it before the outer one has kept the work.
void StayAfterDisplayLost(Display*, void*) {}

}  // namespace

bool HaveDisplay() { return gHaveDisplay; }

HWND ApplicationNotificationWindow() {
  HWND chosen = nullptr;
  for (HWND w = GetWindow(DesktopRecord(), GW_HWNDFIRST); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (w->style & WS_CAPTION) chosen = w;
  }
  return chosen;
}

void ReceivePowerDown() {
  gSessionEnding = true;
  // Inside the run the session ends once the modal loops open now have
  // ended; the window told is chosen then, when no dialog is among them.
  if (gRunning && IsModalRunning()) {
    QuitAfterModals(nullptr, WM_ENDSESSION, 1);
    return;
  }
  // A question open now (at start-up nothing else could hear the signal)
  // is answered as dismissed, and the run ends instead of starting its loop.
  DismissMessageBox();
  DismissModalDialogs();
  if (HWND w = ApplicationNotificationWindow()) SendMessage(w, WM_ENDSESSION, 1, 0);
}

bool SessionEnding() { return gSessionEnding; }

void SetDisplayLostHook(void (*keep)()) { gDisplayLostHook = keep; }

int StartApplication() {
  if (gStarted) return 0;
  gStarted = true;
  SetMainThreadToCaller();
  // The main thread owns the default context from now on, so a call that a
  // worker carries to it before the loop runs waits for this thread instead
  // of being run by the worker.
  g_main_context_acquire(g_main_context_default());

  // A file-size limit fails the write (EFBIG), said as a failed save.
  IgnoreFileSizeSignal();
  const char* display = std::getenv("DISPLAY");
  if (display && *display) {
    // Absolute placement and pointer warps need X11 (XWayland on Wayland).
    gdk_set_allowed_backends("x11");
    // The program has set the locale (AdoptUserLocale): GTK would set every
    // category from the environment again, numbers included.
    gtk_disable_setlocale();
    gHaveDisplay = gtk_init_check(nullptr, nullptr);
  }
  if (gHaveDisplay) {
    InstallGoneWidgetStates();
    InstallReaderHold();
    InstallEventHandler();
    ReadScreens();
    // Without a display there is no window to tell, and the signals keep
    // their default actions.
    CatchEndSignals(OnEndSignal);
    XSetIOErrorHandler(OnDisplayLost);
    GdkDisplay* gd = gdk_display_get_default();
    if (gd && GDK_IS_X11_DISPLAY(gd))
      XSetIOErrorExitHandler(gdk_x11_display_get_xdisplay(gd), StayAfterDisplayLost, nullptr);
  }

  RegisterStandardControls();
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
  if (gQuitPending || gSessionEnding) {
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

namespace {

// Main thread only, as the modal loops are.
uint64_t gModalSince = 0, gModalTotal = 0;

}  // namespace

bool IsModalRunning() { return gModalDepth > 0; }
int ModalDepth() { return gModalDepth; }
void EnterModal() {
  if (gModalDepth++ > 0) return;
  gModalSince = MonotonicTicks();
  HoldMenuBarForModal(true);
}
void LeaveModal() {
  if (gModalDepth == 0 || --gModalDepth > 0) return;
  gModalTotal += MonotonicTicks() - gModalSince;
  HoldMenuBarForModal(false);
}

namespace {

struct ModalWindow {
  GtkWidget* window;  // referenced
  uint64_t born;      // the last top-level window made before the loop began
};
std::vector<ModalWindow> gModalWindows;  // the innermost last
uint64_t gLastBorn = 0;
const char* const kBornKey = "qm-born";

uint64_t BornOf(GtkWidget* window) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(g_object_get_data(G_OBJECT(window), kBornKey)));
}

}  // namespace

void NoteTopLevelBorn(GtkWidget* window) {
  if (window) g_object_set_data(G_OBJECT(window), kBornKey, reinterpret_cast<gpointer>(static_cast<uintptr_t>(++gLastBorn)));
}

void EnterModalWindow(GtkWidget* window) {
  if (window) gModalWindows.push_back(ModalWindow{GTK_WIDGET(g_object_ref(window)), gLastBorn});
  EnterModal();
}

void LeaveModalWindow(GtkWidget* window) {
  LeaveModal();
  if (!window) return;
  auto at = std::find_if(gModalWindows.rbegin(), gModalWindows.rend(),
                         [window](const ModalWindow& m) { return m.window == window; });
  if (at == gModalWindows.rend()) return;
  gModalWindows.erase(std::next(at).base());
  g_object_unref(window);
}

bool BehindModal(GtkWidget* widget) {
  if (gModalWindows.empty() || !widget) return false;
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  // The menu strip, and a window made to stand apart from the modal loops
  // (the licence's text beside its question), are in window groups of
  // their own.
  if (!GTK_IS_WINDOW(top) || IsMenuStripWindow(top) || gtk_window_has_group(GTK_WINDOW(top))) return false;
  // Menus and drop-down lists open from a window that already takes input.
  if (gtk_window_get_window_type(GTK_WINDOW(top)) == GTK_WINDOW_POPUP) return false;
  const ModalWindow& modal = gModalWindows.back();
  // A window the loop itself brought up (a progress window of work its
  // dialog started) stands above it.
  if (BornOf(top) > modal.born) return false;
  for (GtkWindow* w = GTK_WINDOW(top); w; w = gtk_window_get_transient_for(w)) {
    if (GTK_WIDGET(w) == modal.window) return false;
  }
  return true;
}

bool IsWindowBehindModal(HWND hwnd) {
  if (!hwnd || !IsWindow(hwnd)) return false;
  return BehindModal(hwnd->nsView     ? hwnd->nsView
                     : hwnd->nsWindow ? hwnd->nsWindow
                                      : hwnd->parentNSWindow);
}

namespace {

// The one quit request waiting for the modal loops to end; a later request
// takes its place. A null target is the application's notification window
// at delivery.
struct PendingQuit {
  HWND target = nullptr;
  UINT msg = 0;
  WPARAM wParam = 0;
};
PendingQuit gPendingQuit;
guint gPendingQuitTimer = 0;
std::atomic<bool> gQuitWaiting{false};
// How often the modal loops are asked again to end; a dialog's procedure
// may open another question on its way out.
constexpr guint kPendingQuitMs = 20;

// Every modal loop running now ends as cancelled: the alert, the file or
// colour chooser, the dialogs.
void CancelModalLoops() {
  DismissMessageBox();
  CancelCommonDialog();
  DismissModalDialogs();
}

void DeliverQuit(const PendingQuit& q) {
  HWND target = q.target ? q.target : ApplicationNotificationWindow();
  if (target && IsWindow(target)) SendMessage(target, q.msg, q.wParam, 0);
}

bool gCancelQueued = false;

gboolean CancelModalLoopsOnce(gpointer) {
  gCancelQueued = false;
  CancelModalLoops();
  return G_SOURCE_REMOVE;
}

gboolean DeliverPendingQuit(gpointer) {
  if (IsModalRunning()) {
    // From a source of its own: a procedure that answers the cancel with a
    // question runs that question's loop inside the cancel, where this
    // timer must still come round to cancel the question too.
    if (!gCancelQueued) {
      gCancelQueued = true;
      g_idle_add(CancelModalLoopsOnce, nullptr);
    }
    return G_SOURCE_CONTINUE;
  }
  gPendingQuitTimer = 0;
  gQuitWaiting = false;
  // Taken first: the request's own questions (the save question) are modal
  // loops that must not be cancelled.
  const PendingQuit q = gPendingQuit;
  gPendingQuit = PendingQuit{};
  DeliverQuit(q);
  return G_SOURCE_REMOVE;
}

LRESULT QuitOnMainThread(void* data) {
  const PendingQuit& q = *static_cast<const PendingQuit*>(data);
  if (!IsModalRunning()) {
    DeliverQuit(q);
    return 0;
  }
  gPendingQuit = q;
  gQuitWaiting = true;
  // The timer first: the cancel may open a question whose loop it must
  // reach.
  if (!gPendingQuitTimer) gPendingQuitTimer = g_timeout_add(kPendingQuitMs, DeliverPendingQuit, nullptr);
  CancelModalLoops();
  return 0;
}

}  // namespace

bool QuitWaitingForModals() { return gQuitWaiting; }

void QuitAfterModals(HWND target, UINT msg, WPARAM wParam) {
  PendingQuit q{target, msg, wParam};
  CallOnMainThread(QuitOnMainThread, &q);
}
uint64_t ModalWaitTicks() { return gModalTotal + (gModalDepth > 0 ? MonotonicTicks() - gModalSince : 0); }

void* NewAutoreleasePool() {
  // Nothing is autoreleased on GTK; a distinct non-null token keeps callers'
  // pairing checks meaningful.
  static char token;
  return &token;
}

void ReleaseAutoreleasePool(void*) {}

// A locale name is language[_territory][.codeset][@modifier]. The codeset
// and modifier have no place in a language tag; the case follows the tags'
// convention (language lower, territory upper).
std::string LanguageTagFromLocale(const char* locale) {
  if (!locale) return {};
  std::string name = locale;
  size_t cut = name.find_first_of(".@");
  if (cut != std::string::npos) name.resize(cut);
  // The C locale names no language: the user has stated no preference.
  if (name == "C" || name == "POSIX") return {};
  size_t sep = name.find('_');
  std::string language = name.substr(0, sep);
  std::string territory = sep == std::string::npos ? std::string() : name.substr(sep + 1);
  if (language.empty() || (sep != std::string::npos && territory.empty())) return {};
  for (char& c : language) {
    if (!g_ascii_isalpha(c)) return {};
    c = g_ascii_tolower(c);
  }
  for (char& c : territory) {
    if (!g_ascii_isalnum(c)) return {};
    c = g_ascii_toupper(c);
  }
  return territory.empty() ? language : language + "-" + territory;
}

const char* GetPreferredLanguage() {
  // GLib reads the variables in the order gettext does and lists each
  // entry in full first, so the first usable entry is the user's choice.
  thread_local std::string answer;
  const gchar* const* names = g_get_language_names();
  for (size_t i = 0; names && names[i]; ++i) {
    answer = LanguageTagFromLocale(names[i]);
    if (!answer.empty()) return answer.c_str();
  }
  return nullptr;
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
