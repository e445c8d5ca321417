// The diagnostic window dump into "hwndump.txt" of the logs folder: the GTK
// windows front to back with their view trees, then the window records from
// the desktop.
#include "platform/geometry.h"

#include <gtk/gtk.h>

#include <string>

#include "core/base/fileutil.h"
#include "core/base/localefree.h"
#include "platform/macwindow.h"
#include "platform/view_pvt.h"
#include "platform/window.h"

namespace {

FILE* gDumpFile = nullptr;
std::string gDumpPathOverride;

std::string DumpPath() { return gDumpPathOverride.empty() ? DumpFilePath("hwndump.txt") : gDumpPathOverride; }

FILE* OpenDumpFile() { return OpenPrivateDumpFile(DumpPath().c_str()); }

std::string Indent(int depth) { return std::string(static_cast<size_t>(depth) * 2, ' '); }

void DumpView(FILE* f, GtkWidget* view, int depth) {
  std::string in = Indent(depth);
  GtkAllocation a;
  gtk_widget_get_allocation(view, &a);
  if (MacWindow* w = ViewWindow(view)) {
    std::fprintf(f, "%sNSView %p vis %d needsDisp %d HWND %p %s att'd to %p", in.c_str(),
                 static_cast<void*>(view), gtk_widget_get_visible(view), 0, static_cast<void*>(w),
                 w->className ? w->className : "", static_cast<void*>(w->parentNSWindow));
  } else {
    std::fprintf(f, "%sNative view %p", in.c_str(), static_cast<void*>(view));
  }
  std::fprintf(f, " a1st %d cbkv %d", gtk_widget_get_can_focus(view), gtk_widget_get_can_focus(view));
  CPrint(f, " frame %.1f,%.1f %.1f,%.1f", double(a.x), double(a.y), double(a.width), double(a.height));
  CPrint(f, " visibleRect %.1f,%.1f %.1f,%.1f", 0.0, 0.0, double(a.width), double(a.height));
  CPrint(f, " nextKeyView %p alpha %g", nullptr, gtk_widget_get_opacity(view));
  std::fprintf(f, " '%.1024s'\n", G_OBJECT_TYPE_NAME(view));
  if (GTK_IS_CONTAINER(view)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(view));
    for (GList* l = children; l; l = l->next) DumpView(f, static_cast<GtkWidget*>(l->data), depth + 1);
    g_list_free(children);
  }
}

void DumpWindowBlock(FILE* f, GtkWidget* window, int depth) {
  std::string in = Indent(depth);
  const char* title = gtk_window_get_title(GTK_WINDOW(window));
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(GTK_WINDOW(window), &x, &y);
  gtk_window_get_size(GTK_WINDOW(window), &width, &height);
  GdkWindow* gw = gtk_widget_get_window(window);
  std::fprintf(f, "%sNSWindow %s (%p) windev# %d visible %d occluded %d\n", in.c_str(), title ? title : "",
               static_cast<void*>(window), gw ? static_cast<int>(GDK_IS_WINDOW(gw)) : 0,
               gtk_widget_get_visible(window), 0);
  GtkWindow* transient = gtk_window_get_transient_for(GTK_WINDOW(window));
  std::fprintf(f, "%s  onActiveSpace %d level %d animateBehavior %d worksWhenModal %d miniature %d parentwin %p scrn %p\n",
               in.c_str(), 1, WindowLevel(window), 0, 0, TopLevelRecord(window) ? IsIconic(TopLevelRecord(window)) : 0,
               static_cast<void*>(transient), static_cast<void*>(gtk_window_get_screen(GTK_WINDOW(window))));
  CPrint(f, "%s  frame %.1f,%.1f %.1f,%.1f isKey %d canBecome %d\n", in.c_str(), double(x), double(y),
               double(width), double(height), gtk_window_is_active(GTK_WINDOW(window)), 1);
  std::fprintf(f, "%s  isFlushWindowDisabled %d isAutodisplay %d YES %d NO %d\n", in.c_str(), 0, 1, 1, 0);
  std::fprintf(f, "%s  backingStoreType %d\n", in.c_str(), 2);
  std::fprintf(f, "%s  initialFirstResponder %p\n", in.c_str(), nullptr);
  std::fprintf(f, "%s  firstResponder %p\n", in.c_str(), static_cast<void*>(gtk_window_get_focus(GTK_WINDOW(window))));
  if (GtkWidget* content = ContentView(window)) DumpView(f, content, depth + 1);
}

}  // namespace

void SetWindowDumpPath(const char* path) {
  if (gDumpFile) std::fclose(gDumpFile);
  gDumpFile = nullptr;
  gDumpPathOverride = path ? path : "";
}

void DumpWindowRecord(HWND hwnd, FILE* file, int depth) {
  bool own = file == nullptr;
  if (own) file = OpenDumpFile();
  if (!file) return;
  MacWindow* w = hwnd ? hwnd : DesktopRecord();
  std::string in = Indent(depth);
  char text[256] = "(not set by window's WM_GETTEXT)";
  if (w != DesktopRecord()) SendMessage(w, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  RECT windowRect;
  GetWindowRect(w, &windowRect);
  const RECT& c = w->clientRect;
  const RECT& r = w->restoreRect;
  std::fprintf(file, "%sHWND %p Title: %s\n", in.c_str(), static_cast<void*>(w), text);
  std::fprintf(file, "%s- style %x exstyle %x class %s\n", in.c_str(), w->style, w->exStyle,
               w->className ? w->className : "");
  std::fprintf(file, "%s- parent hwnd %p ID %x\n", in.c_str(), static_cast<void*>(w->parent), w->id);
  std::fprintf(file, "%s- NSWindow %p NSView %p parent NSWindow %p\n", in.c_str(),
               static_cast<void*>(w->nsWindow), static_cast<void*>(w->nsView),
               static_cast<void*>(w->parentNSWindow));
  std::fprintf(file, "%s- hscroll %p vscroll %p\n", in.c_str(), static_cast<void*>(w->hScroll),
               static_cast<void*>(w->vScroll));
  std::fprintf(file, "%s- client %d,%d %d,%d (%dx%d)\n", in.c_str(), c.left, c.top, c.right, c.bottom,
               c.right - c.left, c.bottom - c.top);
  std::fprintf(file, "%s- reported window rect %d,%d %d,%d (%dx%d)\n", in.c_str(), windowRect.left,
               windowRect.top, windowRect.right, windowRect.bottom, windowRect.right - windowRect.left,
               windowRect.bottom - windowRect.top);
  std::fprintf(file, "%s- restore %d,%d %d,%d (%dx%d)\n", in.c_str(), r.left, r.top, r.right, r.bottom,
               r.right - r.left, r.bottom - r.top);
  for (HWND child = w->firstChild; child; child = child->nextSibling) DumpWindowRecord(child, file, depth + 1);
  std::fprintf(file, "%sEND %p\n", in.c_str(), static_cast<void*>(w));
  if (own) std::fclose(file);
}

void DumpWindows(const char* label) {
  if (!gDumpFile) gDumpFile = OpenDumpFile();
  if (!gDumpFile) return;
  FILE* f = gDumpFile;
  std::fprintf(f, "Starting MasterDump --- %s\n", label ? label : "");
  std::fprintf(f, "Starting Cocoa Window Dump --- front to back\n");
  GList* windows = HaveDisplay() ? gtk_window_list_toplevels() : nullptr;
  for (GList* l = windows; l; l = l->next) {
    const char* title = gtk_window_get_title(GTK_WINDOW(l->data));
    std::fprintf(f, "NSWindow %p '%s'\n", l->data, title ? title : "");
  }
  std::fprintf(f, "Full Cocoa Window Dump\n");
  for (GList* l = windows; l; l = l->next) DumpWindowBlock(f, GTK_WIDGET(l->data), 1);
  g_list_free(windows);
  std::fprintf(f, "Done Cocoa Window Dump\n");
  std::fprintf(f, "Starting MacWindow Dump\n");
  DumpWindowRecord(DesktopRecord(), f, 0);
  std::fprintf(f, "Finished MacWindow Dump\n");
  std::fprintf(f, "Finished MasterDump\n");
  std::fflush(f);
}
