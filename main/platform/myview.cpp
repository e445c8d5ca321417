// MyView, the view of every window record, and the GtkWindows of top-level
// records. Views have no GdkWindow of their own: they are drawn by their
// parent in list order (bottom first) and the layer hit-tests them, so child
// windows get absolute placement and restacking without GTK layout.
#include "platform/view_pvt.h"

#include <algorithm>
#include <cstring>

#include "platform/dc.h"
#include "platform/geometry.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/window.h"

struct ViewChild {
  GtkWidget* widget;
  GdkRectangle frame;  // in the parent view's coordinates
};

struct _MyView {
  GtkContainer parent;
  MacWindow* macwnd;
  GList* children;  // of ViewChild*, bottom first
  gboolean canAccept;
};

G_DEFINE_TYPE(MyView, my_view, GTK_TYPE_CONTAINER)

namespace {

ViewChild* FindChild(MyView* view, GtkWidget* widget) {
  for (GList* l = view->children; l; l = l->next) {
    ViewChild* c = static_cast<ViewChild*>(l->data);
    if (c->widget == widget) return c;
  }
  return nullptr;
}

void AllocateChild(MyView* view, ViewChild* c) {
  GtkAllocation parentAlloc;
  gtk_widget_get_allocation(GTK_WIDGET(view), &parentAlloc);
  GtkAllocation a{parentAlloc.x + c->frame.x, parentAlloc.y + c->frame.y, c->frame.width,
                  c->frame.height};
  // GTK insists on a size request before every allocation.
  GtkRequisition minimum;
  gtk_widget_get_preferred_size(c->widget, &minimum, nullptr);
  // A native control lays its parts out in its allocation and refuses one
  // smaller than they need (a label wider than its control's frame, a
  // scroll bar sized down to a few pixels): it gets the size it needs and
  // is drawn inside its frame only, as a window's control is clipped to it.
  const GdkRectangle frame = a;
  a.width = std::max(a.width, minimum.width);
  a.height = std::max(a.height, minimum.height);
  gtk_widget_size_allocate(c->widget, &a);
  if (a.width == frame.width && a.height == frame.height) return;
  GdkRectangle clip;
  gtk_widget_get_clip(c->widget, &clip);
  if (!gdk_rectangle_intersect(&clip, &frame, &clip)) clip = GdkRectangle{frame.x, frame.y, 0, 0};
  gtk_widget_set_clip(c->widget, &clip);
}

void MyViewSizeAllocate(GtkWidget* widget, GtkAllocation* allocation) {
  gtk_widget_set_allocation(widget, allocation);
  MyView* view = MY_VIEW(widget);
  for (GList* l = view->children; l; l = l->next) AllocateChild(view, static_cast<ViewChild*>(l->data));
}

void MyViewPreferredSize(GtkWidget*, gint* minimum, gint* natural) {
  // Sizes are set by the window model, never asked of the view.
  *minimum = 1;
  *natural = 1;
}

const char kFocusShownKey[] = "qm-focus-shown";

// A control the program draws itself takes the keyboard's focus mark; a
// native control (a view holding a GTK widget) draws GTK's own.
bool DrawsFocusMark(MyView* view) {
  if (!ShowsFocusMark(view->macwnd)) return false;
  for (GList* l = view->children; l; l = l->next) {
    if (!MY_IS_VIEW(static_cast<ViewChild*>(l->data)->widget)) return false;
  }
  return true;
}

// A dashed ring just inside the control, dark and light dashes in turn so
// that it shows on any of the program's colours.
void DrawFocusMark(MacWindow* w, cairo_t* cr) {
  RECT client;
  GetClientRect(w, &client);
  const int width = client.right, height = client.bottom;
  if (width < 4 || height < 4) return;
  const double kDash[] = {kFocusMarkDash, kFocusMarkDash};
  cairo_save(cr);
  cairo_set_line_width(cr, 1.0);
  cairo_rectangle(cr, 1.5, 1.5, width - 3.0, height - 3.0);
  cairo_set_dash(cr, kDash, 2, 0.0);
  cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
  cairo_stroke_preserve(cr);
  cairo_set_dash(cr, kDash, 2, kFocusMarkDash);
  cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
  cairo_stroke(cr);
  cairo_restore(cr);
}

gboolean MyViewDraw(GtkWidget* widget, cairo_t* cr) {
  MyView* view = MY_VIEW(widget);
  if (view->macwnd && IsWindow(view->macwnd)) {
    DrawViewContents(view->macwnd, cr);
    // What a control draws (a button down, a list's rows, the current tab)
    // is what its reader is told of.
    if (IsWindow(view->macwnd)) NoteAccessibleState(view->macwnd);
    if (IsWindow(view->macwnd)) NoteAccessibleItems(view->macwnd);
  }
  for (GList* l = view->children; l; l = l->next) {
    ViewChild* c = static_cast<ViewChild*>(l->data);
    if (!gtk_widget_get_visible(c->widget)) continue;
    cairo_save(cr);
    cairo_rectangle(cr, c->frame.x, c->frame.y, c->frame.width, c->frame.height);
    cairo_clip(cr);
    gtk_container_propagate_draw(GTK_CONTAINER(widget), c->widget, cr);
    cairo_restore(cr);
  }
  if (DrawsFocusMark(view)) DrawFocusMark(view->macwnd, cr);
  return FALSE;
}

void MyViewAdd(GtkContainer* container, GtkWidget* child) {
  AddSubview(GTK_WIDGET(container), child, RECT{0, 0, 0, 0});
}

void MyViewRemove(GtkContainer* container, GtkWidget* child) {
  MyView* view = MY_VIEW(container);
  ViewChild* c = FindChild(view, child);
  if (!c) return;
  bool wasVisible = gtk_widget_get_visible(child);
  view->children = g_list_remove(view->children, c);
  g_free(c);
  gtk_widget_unparent(child);
  if (wasVisible) gtk_widget_queue_draw(GTK_WIDGET(container));
}

void MyViewForall(GtkContainer* container, gboolean, GtkCallback callback, gpointer data) {
  MyView* view = MY_VIEW(container);
  // The callback may remove the child it is given.
  GList* l = view->children;
  while (l) {
    ViewChild* c = static_cast<ViewChild*>(l->data);
    l = l->next;
    callback(c->widget, data);
  }
}

GType MyViewChildType(GtkContainer*) { return GTK_TYPE_WIDGET; }

}  // namespace

static void my_view_class_init(MyViewClass* klass) {
  GtkWidgetClass* widgetClass = GTK_WIDGET_CLASS(klass);
  widgetClass->size_allocate = MyViewSizeAllocate;
  widgetClass->get_preferred_width = MyViewPreferredSize;
  widgetClass->get_preferred_height = MyViewPreferredSize;
  widgetClass->draw = MyViewDraw;
  gtk_widget_class_set_accessible_type(widgetClass, ViewAccessibleType());
  GtkContainerClass* containerClass = GTK_CONTAINER_CLASS(klass);
  containerClass->add = MyViewAdd;
  containerClass->remove = MyViewRemove;
  containerClass->forall = MyViewForall;
  containerClass->child_type = MyViewChildType;
}

static void my_view_init(MyView* view) {
  gtk_widget_set_has_window(GTK_WIDGET(view), FALSE);
  view->canAccept = TRUE;
  gtk_widget_set_can_focus(GTK_WIDGET(view), TRUE);
}

GtkWidget* NewView(MacWindow* w, const RECT&) {
  GtkWidget* widget = GTK_WIDGET(g_object_new(MY_TYPE_VIEW, nullptr));
  MY_VIEW(widget)->macwnd = w;
  // Hidden until ShowWindow; the view is kept alive by the record until the
  // window is destroyed, whatever GTK does with its parent.
  g_object_ref_sink(widget);
  return widget;
}

MacWindow* ViewWindow(GtkWidget* view) {
  return view && MY_IS_VIEW(view) ? MY_VIEW(view)->macwnd : nullptr;
}

GtkWidget* EnclosingView(GtkWidget* widget) {
  for (GtkWidget* w = widget; w; w = gtk_widget_get_parent(w)) {
    if (MY_IS_VIEW(w)) return w;
  }
  return nullptr;
}

void AddSubview(GtkWidget* viewWidget, GtkWidget* child, const RECT& frame) {
  if (!viewWidget || !MY_IS_VIEW(viewWidget) || !child) return;
  MyView* view = MY_VIEW(viewWidget);
  ViewChild* c = g_new0(ViewChild, 1);
  c->widget = child;
  c->frame = GdkRectangle{frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top};
  view->children = g_list_append(view->children, c);
  gtk_widget_set_parent(child, viewWidget);
  if (gtk_widget_get_realized(viewWidget)) AllocateChild(view, c);
}

void RemoveFromSuperview(GtkWidget* child) {
  if (!child) return;
  // Forgotten first: GTK's focus bookkeeping during the removal must not
  // reach the dying record.
  bool isView = MY_IS_VIEW(child);
  if (isView) MY_VIEW(child)->macwnd = nullptr;
  GtkWidget* parent = gtk_widget_get_parent(child);
  if (parent && MY_IS_VIEW(parent)) gtk_container_remove(GTK_CONTAINER(parent), child);
  if (isView) g_object_unref(child);  // the record's reference
}

void SetViewFrame(GtkWidget* child, const RECT& frame) {
  GtkWidget* parent = child ? gtk_widget_get_parent(child) : nullptr;
  if (!parent || !MY_IS_VIEW(parent)) return;
  ViewChild* c = FindChild(MY_VIEW(parent), child);
  if (!c) return;
  c->frame = GdkRectangle{frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top};
  if (gtk_widget_get_realized(parent)) AllocateChild(MY_VIEW(parent), c);
  gtk_widget_queue_draw(parent);
}

void SetViewHidden(GtkWidget* child, bool hidden) {
  if (!child) return;
  if (hidden) {
    gtk_widget_hide(child);
  } else {
    gtk_widget_show(child);
  }
  if (GtkWidget* parent = gtk_widget_get_parent(child)) gtk_widget_queue_draw(parent);
}

namespace {
void MoveChildLink(GtkWidget* child, bool toFront) {
  GtkWidget* parent = child ? gtk_widget_get_parent(child) : nullptr;
  if (!parent || !MY_IS_VIEW(parent)) return;
  MyView* view = MY_VIEW(parent);
  ViewChild* c = FindChild(view, child);
  if (!c) return;
  view->children = g_list_remove(view->children, c);
  view->children = toFront ? g_list_append(view->children, c) : g_list_prepend(view->children, c);
  gtk_widget_queue_draw(parent);
}
}  // namespace

void OrderViewFront(GtkWidget* child) { MoveChildLink(child, true); }
void OrderViewBack(GtkWidget* child) { MoveChildLink(child, false); }

void OrderViewBehind(GtkWidget* child, GtkWidget* sibling) {
  GtkWidget* parent = child ? gtk_widget_get_parent(child) : nullptr;
  if (!parent || !MY_IS_VIEW(parent) || !sibling || gtk_widget_get_parent(sibling) != parent) return;
  MyView* view = MY_VIEW(parent);
  ViewChild* c = FindChild(view, child);
  ViewChild* above = FindChild(view, sibling);
  if (!c || !above || c == above) return;
  view->children = g_list_remove(view->children, c);
  view->children = g_list_insert_before(view->children, g_list_find(view->children, above), c);
  gtk_widget_queue_draw(parent);
}

void AllocateViewNow(GtkWidget* viewWidget) {
  if (!viewWidget || !MY_IS_VIEW(viewWidget) || !gtk_widget_get_visible(viewWidget)) return;
  GtkWidget* parent = gtk_widget_get_parent(viewWidget);
  if (parent && MY_IS_VIEW(parent)) {
    // Outermost first: a child's allocation is made from its parent's.
    AllocateViewNow(parent);
    if (ViewChild* c = FindChild(MY_VIEW(parent), viewWidget)) AllocateChild(MY_VIEW(parent), c);
    return;
  }
  // A content view fills its window's client area; GTK's own allocation of
  // it may still be that of an older size, or none yet.
  GtkAllocation a;
  gtk_widget_get_allocation(viewWidget, &a);
  if (a.x < 0 || a.y < 0) a.x = a.y = 0;
  if (MacWindow* w = ViewWindow(viewWidget)) {
    RECT client;
    GetClientRect(w, &client);
    if (client.right > 0 && client.bottom > 0) {
      a.width = client.right;
      a.height = client.bottom;
    }
  }
  GtkRequisition minimum;
  gtk_widget_get_preferred_size(viewWidget, &minimum, nullptr);
  gtk_widget_size_allocate(viewWidget, &a);
}

void ShowKeyboardFocus(GtkWidget* window) {
  if (!window || !GTK_IS_WINDOW(window)) return;
  if (!g_object_get_data(G_OBJECT(window), kFocusShownKey)) {
    g_object_set_data(G_OBJECT(window), kFocusShownKey, GINT_TO_POINTER(1));
    gtk_window_set_focus_visible(GTK_WINDOW(window), TRUE);
  }
  RedrawFocusMark(GetFocus());
}

bool KeyboardFocusShown(GtkWidget* window) {
  return window && g_object_get_data(G_OBJECT(window), kFocusShownKey) != nullptr;
}

bool ShowsFocusMark(MacWindow* w) {
  if (!w || !IsWindow(w) || !w->nsView || w != GetFocus() || !(w->style & WS_TABSTOP)) return false;
  GtkWidget* top = gtk_widget_get_toplevel(w->nsView);
  return top && g_object_get_data(G_OBJECT(top), kFocusShownKey);
}

void RedrawFocusMark(MacWindow* w) {
  if (!w || !IsWindow(w) || !w->nsView || !(w->style & WS_TABSTOP)) return;
  GtkWidget* top = gtk_widget_get_toplevel(w->nsView);
  if (top && g_object_get_data(G_OBJECT(top), kFocusShownKey)) gtk_widget_queue_draw(w->nsView);
}

void SetAcceptsFirstResponder(GtkWidget* view, bool accept) {
  if (!view || !MY_IS_VIEW(view)) return;
  MY_VIEW(view)->canAccept = accept;
  gtk_widget_set_can_focus(view, accept);
}

GtkWidget* HitTestView(GtkWidget* viewWidget, double x, double y) {
  if (!viewWidget || !MY_IS_VIEW(viewWidget)) return viewWidget;
  MyView* view = MY_VIEW(viewWidget);
  for (GList* l = g_list_last(view->children); l; l = l->prev) {
    ViewChild* c = static_cast<ViewChild*>(l->data);
    if (!MY_IS_VIEW(c->widget) || !gtk_widget_get_visible(c->widget)) continue;
    if (x >= c->frame.x && x < c->frame.x + c->frame.width && y >= c->frame.y &&
        y < c->frame.y + c->frame.height) {
      return HitTestView(c->widget, x - c->frame.x, y - c->frame.y);
    }
  }
  return viewWidget;
}

void ConvertViewPoint(GtkWidget* from, GtkWidget* to, double* x, double* y) {
  GtkAllocation a, b;
  gtk_widget_get_allocation(from, &a);
  gtk_widget_get_allocation(to, &b);
  // No-window views share their window's coordinates: allocations differ by
  // the offset between the views.
  *x += a.x - b.x;
  *y += a.y - b.y;
}

// ---------------------------------------------------------------------------
// Top-level windows

namespace {

const char* kLevelKey = "qm-level";
const char* kContentKey = "qm-content";
const char* kRecordKey = "qm-record";

MacWindow* RecordOf(GtkWidget* window) { return TopLevelRecord(window); }

gboolean OnDelete(GtkWidget* window, GdkEvent*, gpointer) {
  // The window procedure decides; GTK never closes a layer window itself.
  if (MacWindow* w = RecordOf(window)) SendMessage(w, WM_CLOSE, 0, 0);
  return TRUE;
}

gboolean OnConfigure(GtkWidget* window, GdkEventConfigure*, gpointer) {
  if (MacWindow* w = RecordOf(window)) WindowFrameChanged(w);
  return FALSE;
}

gboolean OnWindowState(GtkWidget* window, GdkEventWindowState* ev, gpointer) {
  MacWindow* w = RecordOf(window);
  if (!w || !(ev->changed_mask & GDK_WINDOW_STATE_ICONIFIED)) return FALSE;
  if (ev->new_window_state & GDK_WINDOW_STATE_ICONIFIED) {
    WindowDidMiniaturize(w);
  } else {
    WindowDidDeminiaturize(w);
  }
  return FALSE;
}

gboolean OnFocusIn(GtkWidget* window, GdkEventFocus*, gpointer) {
  if (MacWindow* w = RecordOf(window)) WindowSystemFocusIn(w);
  return FALSE;
}

gboolean OnFocusOut(GtkWidget* window, GdkEventFocus*, gpointer) {
  if (MacWindow* w = RecordOf(window)) WindowSystemFocusOut(w);
  return FALSE;
}

void OnSetFocus(GtkWindow* window, GtkWidget* focus, gpointer) {
  FirstResponderChanged(GTK_WIDGET(window), focus);
}

void OnScaleChanged(GObject* window, GParamSpec*, gpointer) {
  GdkDisplay* display = gdk_display_get_default();
  if (display && gdk_display_get_n_monitors(display) > 0) {
    GdkRectangle g;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, 0), &g);
    SetMainScreenHeight(g.height);
  } else {
    SetMainScreenHeight(0);
  }
  if (MacWindow* w = RecordOf(GTK_WIDGET(window))) {
    ReadContentRect(w);
    const RECT& c = w->clientRect;
    PostMessage(w, WM_SIZE, 0, MAKELPARAM(c.right - c.left, c.bottom - c.top));
  }
}

}  // namespace

MacWindow* TopLevelRecord(GtkWidget* window) {
  if (!window) return nullptr;
  MacWindow* w = static_cast<MacWindow*>(g_object_get_data(G_OBJECT(window), kRecordKey));
  return w && IsWindow(w) ? w : nullptr;
}

RECT FrameInsetsForMask(int mask) {
  // The title bar heights of the window model (SM_CYCAPTION, SM_CYSMCAPTION);
  // X11 window managers report their real frames only after mapping, and the
  // model needs them before.
  if (!(mask & kMaskTitled)) return RECT{0, 0, 0, 0};
  return RECT{0, (mask & kMaskUtility) ? -16 : -22, 0, 0};
}

GtkWidget* NewTopLevelWindow(MacWindow* w, int level, int mask, const RECT& content,
                             const char* title) {
  bool popup = level == kLevelPopUpMenu;
  GtkWidget* window = gtk_window_new(popup ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
  g_object_ref_sink(window);
  NoteTopLevelBorn(window);
  g_object_set_data(G_OBJECT(window), kRecordKey, w);
  gtk_window_set_decorated(GTK_WINDOW(window), (mask & kMaskTitled) != 0);
  gtk_window_set_resizable(GTK_WINDOW(window), (mask & kMaskResizable) != 0 || !(mask & kMaskTitled));
  if (mask & kMaskUtility) gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_UTILITY);
  // Static gravity: the position given is that of the client area itself,
  // whatever frame the window manager adds.
  gtk_window_set_gravity(GTK_WINDOW(window), GDK_GRAVITY_STATIC);
  if (title) {
    gchar* valid = g_utf8_make_valid(title, -1);
    gtk_window_set_title(GTK_WINDOW(window), valid);
    g_free(valid);
  }
  gtk_widget_add_events(window, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                    GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK |
                                    GDK_SMOOTH_SCROLL_MASK | GDK_KEY_PRESS_MASK |
                                    GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK |
                                    GDK_STRUCTURE_MASK);
  GtkWidget* view = NewView(w, RECT{0, 0, content.right - content.left, content.bottom - content.top});
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show(view);
  g_object_set_data(G_OBJECT(window), kContentKey, view);
  SetWindowLevel(window, level);
  // An owned window (a dialog, a floating view or panel) stays above its
  // owner: the window manager keeps a transient window over the one it is
  // transient for, whichever of the two is clicked.
  if (w->parent && w->parent->parentNSWindow) {
    gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(w->parent->parentNSWindow));
  }
  int width = content.right - content.left, height = content.bottom - content.top;
  gtk_window_set_default_size(GTK_WINDOW(window), width > 0 ? width : 1, height > 0 ? height : 1);
  gtk_window_move(GTK_WINDOW(window), content.left, content.top);
  g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), nullptr);
  g_signal_connect(window, "configure-event", G_CALLBACK(OnConfigure), nullptr);
  g_signal_connect(window, "window-state-event", G_CALLBACK(OnWindowState), nullptr);
  g_signal_connect(window, "key-press-event", G_CALLBACK(MenuBarKeyPress), nullptr);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(OnFocusIn), nullptr);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(OnFocusOut), nullptr);
  g_signal_connect_after(window, "set-focus", G_CALLBACK(OnSetFocus), nullptr);
  g_signal_connect(window, "notify::scale-factor", G_CALLBACK(OnScaleChanged), nullptr);
  return window;
}

GtkWidget* ContentView(GtkWidget* window) {
  return window ? static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), kContentKey)) : nullptr;
}

int WindowLevel(GtkWidget* window) {
  return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(window), kLevelKey));
}

void SetWindowLevel(GtkWidget* window, int level) {
  g_object_set_data(G_OBJECT(window), kLevelKey, GINT_TO_POINTER(level));
  gtk_window_set_keep_above(GTK_WINDOW(window), level >= kLevelModalPanel);
}

void SetTopLevelFrame(GtkWidget* window, const RECT& content) {
  NoteRequestedFrame(RecordOf(window), content);
  int width = content.right - content.left, height = content.bottom - content.top;
  width = width > 0 ? width : 1, height = height > 0 ? height : 1;
  gtk_window_move(GTK_WINDOW(window), content.left, content.top);
  // GTK sizes a window the user may not resize from its default size, and a
  // resize alone leaves it as it was (a dialog that hides its lower part).
  if (!gtk_window_get_resizable(GTK_WINDOW(window))) gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_window_resize(GTK_WINDOW(window), width, height);
}

void OrderFront(GtkWidget* window, bool makeKey) {
  if (!gtk_widget_get_visible(window)) gtk_widget_show(window);
  if (makeKey) {
    MakeKeyWindow(RecordOf(window));
  } else if (GdkWindow* g = gtk_widget_get_window(window)) {
    gdk_window_raise(g);
  }
}

void OrderBack(GtkWidget* window) {
  if (GdkWindow* g = gtk_widget_get_window(window)) gdk_window_lower(g);
}

void OrderOut(GtkWidget* window) { gtk_widget_hide(window); }

void MiniaturizeWindow(GtkWidget* window) { gtk_window_iconify(GTK_WINDOW(window)); }
void DeminiaturizeWindow(GtkWidget* window) { gtk_window_deiconify(GTK_WINDOW(window)); }
void ZoomWindow(GtkWidget* window) { gtk_window_maximize(GTK_WINDOW(window)); }
bool IsWindowZoomed(GtkWidget* window) { return gtk_window_is_maximized(GTK_WINDOW(window)); }

void DisableZoomButton(GtkWidget* window) {
  g_signal_connect(window, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                     gdk_window_set_functions(gtk_widget_get_window(widget),
                                              static_cast<GdkWMFunction>(GDK_FUNC_ALL | GDK_FUNC_MAXIMIZE));
                   }),
                   nullptr);
}

void DropTopLevelFocus(GtkWidget* window) {
  gpointer record = g_object_get_data(G_OBJECT(window), kRecordKey);
  g_object_set_data(G_OBJECT(window), kRecordKey, nullptr);
  gtk_window_set_focus(GTK_WINDOW(window), nullptr);
  g_object_set_data(G_OBJECT(window), kRecordKey, record);
}

void CloseTopLevelWindow(GtkWidget* window) {
  g_object_set_data(G_OBJECT(window), kRecordKey, nullptr);
  if (GtkWidget* view = ContentView(window)) {
    MY_VIEW(view)->macwnd = nullptr;
    g_object_unref(view);
  }
  gtk_widget_destroy(window);
  g_object_unref(window);
}
