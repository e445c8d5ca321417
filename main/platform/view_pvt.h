// The GTK side of the window layer, shared by its files: the view widget
// (MyView), top-level windows, and the event records that the translation
// works on (GDK events are turned into these, tests build them directly).
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "platform/macwindow.h"

G_BEGIN_DECLS
#define MY_TYPE_VIEW (my_view_get_type())
G_DECLARE_FINAL_TYPE(MyView, my_view, MY, VIEW, GtkContainer)
G_END_DECLS

// A view of a window record; no GdkWindow of its own: the top-level window
// receives the events and the layer hit-tests its view tree.
GtkWidget* NewView(MacWindow* w, const RECT& frame);
MacWindow* ViewWindow(GtkWidget* view);  // null for widgets that are no MyView
// The accessible of a view: a container's, with the press action of a GTK
// button while its role is a button's (SetAccessibleControl).
GType ViewAccessibleType();
// Makes the accessibles of GTK's classes that answer a destroyed widget with
// no state set answer "defunct"; once, after GTK starts, before any window.
void InstallGoneWidgetStates();
// Makes a reader's presses, edits, selections, values and focus on a window
// behind the innermost modal loop do nothing, as its pointer and keys do;
// once, after GTK starts.
void InstallReaderHold();
// The nearest MyView at or above the widget, or null.
GtkWidget* EnclosingView(GtkWidget* widget);
// Adds a child widget (a child window's view or a native control) at a frame
// in the view's flipped coordinates; new children go on top.
void AddSubview(GtkWidget* view, GtkWidget* child, const RECT& frame);
void RemoveFromSuperview(GtkWidget* child);
void SetViewFrame(GtkWidget* child, const RECT& frame);
void SetViewHidden(GtkWidget* child, bool hidden);
void OrderViewFront(GtkWidget* child);
void OrderViewBack(GtkWidget* child);
// Draws the child view just behind its sibling view.
void OrderViewBehind(GtkWidget* child, GtkWidget* sibling);
void SetAcceptsFirstResponder(GtkWidget* view, bool accept);
// Gives the view, and the views above it, their frames now: GTK lays out a
// window only in its next frame, and a view it has not laid out since it
// was added, shown or moved cannot be drawn before then.
void AllocateViewNow(GtkWidget* view);
// Hit-tests the subview tree of `view` at a point in its coordinates: the
// innermost visible MyView there, or `view` itself.
GtkWidget* HitTestView(GtkWidget* view, double x, double y);
// The point in the coordinates of `to`, from coordinates of `from` (both in
// one window).
void ConvertViewPoint(GtkWidget* from, GtkWidget* to, double* x, double* y);

// Window levels of top-level windows.
enum { kLevelNormal = 0, kLevelFloating = 3, kLevelModalPanel = 8, kLevelStatus = 25,
       kLevelPopUpMenu = 101 };
// Style-mask bits (the window system's vocabulary, kept for the frame rules).
enum { kMaskTitled = 1, kMaskClosable = 2, kMaskMiniaturizable = 4, kMaskResizable = 8,
       kMaskUtility = 16 };

// Makes the GtkWindow of a top-level record with its content view; the
// content rectangle is in screen coordinates. Not shown yet. A record with an
// owner (its `parent`) is made transient for the owner's window.
GtkWidget* NewTopLevelWindow(MacWindow* w, int level, int mask, const RECT& content,
                             const char* title);
int WindowLevel(GtkWidget* window);
void SetWindowLevel(GtkWidget* window, int level);
// Places the content at a screen rectangle.
void SetTopLevelFrame(GtkWidget* window, const RECT& content);
void OrderFront(GtkWidget* window, bool makeKey);
void OrderBack(GtkWidget* window);
void OrderOut(GtkWidget* window);
void MiniaturizeWindow(GtkWidget* window);
void DeminiaturizeWindow(GtkWidget* window);
void ZoomWindow(GtkWidget* window);
bool IsWindowZoomed(GtkWidget* window);
void CloseTopLevelWindow(GtkWidget* window);
// Clears GTK's focus widget of a top-level window that is being destroyed,
// without the layer hearing of it: a nested dialog's view can stay GTK's
// focus after its removal and be touched once freed when the window goes.
void DropTopLevelFocus(GtkWidget* window);
void DisableZoomButton(GtkWidget* window);
// The frame insets (window minus content) for a style mask.
RECT FrameInsetsForMask(int mask);
// Where a top-level window with these frame insets goes, given its window
// rectangle in screen coordinates, so that its title bar stays on the work
// area of its screen (KeepTitleBarOnWorkArea); untitled windows stay.
RECT TitleBarOnWorkArea(const RECT& window, const RECT& insets);
// The content view of a GtkWindow of the layer, or null.
GtkWidget* ContentView(GtkWidget* window);

// Mouse operations of a view, as the window system names them.
enum MouseOp {
  kMouseDown, kMouseUp, kRightMouseDown, kRightMouseUp, kOtherMouseDown, kOtherMouseUp,
  kMouseDragged, kRightMouseDragged, kOtherMouseDragged, kMouseMoved, kScrollWheel
};

// One mouse event of a top-level window: the position in its content view's
// coordinates, modifier flags in the window system's bits (keys.h).
struct MacMouseEvent {
  MouseOp op;
  GtkWidget* window;
  double x, y;
  int clickCount;
  double deltaY;  // wheel: positive scrolls up, 0.1 per wheel notch
  uint32_t modifierFlags;
  GtkWidget* hitWidget;  // the widget GDK found under the pointer, or null
};

// One key-down of a top-level window. keyCode is the ANSI hardware key code
// of the key table; characters are those ignoring modifiers (UTF-8).
struct MacKeyEvent {
  GtkWidget* window;
  int keyCode;
  bool repeat;
  uint32_t modifierFlags;
  const char* characters;
};

// Whether a key opens the menu bar (F10 alone: *letter 0; Alt with a letter
// or digit: that character); `mods` as DispatchKeyDown reads them.
bool MenuBarKeyOf(int vk, uint32_t mods, const char* chars, uint32_t* letter);
// Whether a key asks for the focus window's context menu: Shift+F10, or
// the Menu key alone.
bool IsContextMenuKey(int vk, uint32_t mods);
// The key-press handler of every top-level window that opens the bar by such
// a key: the pre-dispatch leaves these keys to GTK, so the menu opens inside
// GTK's handling of the press, which the menu's grab needs.
gboolean MenuBarKeyPress(GtkWidget* window, GdkEventKey* event, gpointer);
// The event pre-dispatch: true when the layer consumed the event.
bool DispatchMouseEvent(const MacMouseEvent& ev);
bool DispatchKeyDown(const MacKeyEvent& ev);
// The translation of one mouse event on the view of window `w`.
void FormatMouseMessage(MacWindow* w, GtkWidget* view, const MacMouseEvent& ev);
// The mouse-button state (MK_LBUTTON, MK_RBUTTON, MK_MBUTTON bits).
uint32_t MouseButtonState();
void SetMouseButtonState(uint32_t state);

// The record of a GtkWindow of the layer (null for others and dead ones).
MacWindow* TopLevelRecord(GtkWidget* window);
// The windows of the modal loops (a dialog's, an alert, a chooser), the
// innermost last: each loop enters with its window (EnterModal counted
// too). While any runs, the windows behind the innermost take no input:
// no pointer, key or close box, and no action of the accessibility bus.
// Its own windows (those transient for it or brought up while it runs),
// pop-ups, the menu strip and the windows that stand apart from modal
// loops (StandApartFromModals) stay usable; the main window's close box asks to quit, which ends the
// loops first.
void EnterModalWindow(GtkWidget* window);
void LeaveModalWindow(GtkWidget* window);
// Whether the widget's top-level window lies behind the innermost modal
// loop's window: made before that loop began and not transient for it.
bool BehindModal(GtkWidget* widget);
// Marks a top-level window of the layer as made now (NewTopLevelWindow).
void NoteTopLevelBorn(GtkWidget* window);

// A plain Escape in the dialog that `window` shows: unless the focus window
// wants every key, the dialog gets WM_COMMAND IDCANCEL with its Cancel button
// when it has one, else WM_CLOSE (as from its close box), and true is
// answered. False for windows that are not dialogs.
bool CancelDialogByKey(GtkWidget* window, HWND focus);
// Tab (Shift+Tab when `back`) in the dialog that `window` shows: unless the
// focus window wants the key, the focus moves to the next (previous)
// WS_TABSTOP control in child order, as IsDialogMessage moves it, whether
// the control is native or drawn by the program, and true is answered.
// False for windows that are not dialogs.
// In a window that is no dialog the walk goes through every shown, enabled
// WS_TABSTOP window of its tree in child order, depth first.
bool MoveDialogFocusByTab(GtkWidget* window, HWND focus, bool back);
// The stop after `from` (before it when `back`) in that walk of `top`'s
// tree, wrapping; from a window that is no stop, the first stop after it in
// the order; null when the tree has none.
HWND NextTabStopInWindow(HWND top, HWND from, bool back);
// Radio groups (radiogroup.cpp): whether a window is a radio button by its
// dialog code; the one member of its group that Tab reaches (the checked
// one, else the first that can take the focus; null when no member is a
// WS_TABSTOP or none can take it); whether Tab reaches a window, a radio
// only as its group's stop. MoveRadioChoice gives the next (previous) member
// that can take it the focus and clicks it, wrapping; false for windows
// that are not radio buttons.
bool IsRadioControl(HWND w);
HWND RadioGroupStop(HWND radio);
bool IsTabStopWindow(HWND w);
bool MoveRadioChoice(HWND radio, bool back);
// Once the keyboard has moved the focus in a top-level GtkWindow, its
// focused control shows the focus mark: GTK's own on native controls, a
// dashed ring on those the program draws.
void ShowKeyboardFocus(GtkWidget* window);
// Whether a control the program draws is a push button, check box or radio
// button (by the role it gave the accessibility tree): Space presses it, as
// a reader's "click" does.
bool IsPressableControl(HWND hwnd);
// Whether the keyboard has moved the focus in that top-level GtkWindow.
bool KeyboardFocusShown(GtkWidget* window);
// Redraws a window's focus mark (a focus change).
void RedrawFocusMark(MacWindow* w);
// The focus mark (ShowsFocusMark) is a dashed ring one pixel inside the
// window's client area, dashes of this length dark and light in turn.
constexpr int kFocusMarkDash = 2;

// Window notifications (GTK signals land here). WindowFrameChanged is the
// configure notification: a move updates clientRect, a resize also sends
// WM_SIZE. Frames the layer asked for itself and that X has not confirmed yet
// are remembered, so late notifications of older frames are not taken for
// user moves.
void WindowFrameChanged(MacWindow* w);
void NoteRequestedFrame(MacWindow* w, const RECT& content);
// Reads the content rectangle of the record's GtkWindow into clientRect.
void ReadContentRect(MacWindow* w);
// Activation follows the layer's own requests at once (as the window system
// reports key changes synchronously there); X focus changes that arrive
// later only count when they were not asked for by the layer.
void MakeKeyWindow(MacWindow* w);
void WindowSystemFocusIn(MacWindow* w);
void WindowSystemFocusOut(MacWindow* w);
void WindowDidMiniaturize(MacWindow* w);
void WindowDidDeminiaturize(MacWindow* w);
void WindowDidBecomeKey(MacWindow* w);
void WindowDidResignKey(MacWindow* w);
// The new first responder of a window (null: the window itself).
void FirstResponderChanged(GtkWidget* window, GtkWidget* responder);

// Clears every state slot (focus, capture, active, activation partners,
// last activated, mouse-down views) that names the window; at destruction,
// so a reused record is never mistaken for the old window.
void ForgetWindowState(MacWindow* w);
void ForgetLastActivated(HWND hwnd);
void ForgetMouseDownViews(MacWindow* w);

// A drawing pass of the view: WM_PAINT with `cr` as the current context.
void DrawViewContents(MacWindow* w, cairo_t* cr);

// Installs the GDK event handler (the pre-dispatch); once, at start-up.
void InstallEventHandler();
// A copy (for gdk_event_free) of the event the handler is dispatching, or
// null: GTK's own current event is none while the layer handles one, and a
// popup menu asks for the event that opened it.
GdkEvent* CopyDispatchedEvent();
// The X11 hardware key code of GDK turned into the key table's code; 255
// when the key has none.
int KeyCodeFromHardware(int x11KeyCode);
// Modifier flags (keys.h bits) of a GDK modifier state.
uint32_t ModifierFlagsFromGdk(unsigned gdkState);

// File drops. The action answered to a drag: Link when the source allows
// it, else Copy, none without files.
GdkDragAction ChooseDropAction(GdkDragAction offered, bool hasFiles);
// The path of the first entry of a dropped URI list; empty when the list is
// empty or that entry names no local file.
std::string DroppedFilePath(const char* const* uris);
// The view that takes a drop at a point of a content view: the innermost
// view there that accepts files (DragAcceptFiles), or the nearest such
// ancestor; null when none does.
GtkWidget* DropTargetView(GtkWidget* content, double x, double y);
// Posts WM_DROPFILES with a malloc'd copy of the first file's path to the
// view's window; false (nothing posted) without a view or a local file.
bool DeliverDroppedFiles(GtkWidget* view, const char* const* uris);

// The window that application notifications (session end) go to: the last
// top-level window, in list order, with any WS_CAPTION bit; null when none.
HWND ApplicationNotificationWindow();
// The session is ending: an open message box or modal dialog is dismissed
// (as Escape would), WM_ENDSESSION with wParam 1 goes to that window, and
// the application loop, not yet running, will not start.
void ReceivePowerDown();
