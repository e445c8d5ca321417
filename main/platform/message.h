// Message delivery, the cross-thread send queue, the run loop and the
// application start. All window procedures run on the main thread.
#pragma once

#include <string>

#include "core/base/win32.h"

// Application start: makes the calling thread the main thread, starts GTK on
// its X11 backend (when a display can be opened) and registers the standard
// classes. InitApplication calls StartApplication; both answer 0.
int InitApplication(int flags);
int StartApplication();
void InitCommonControls();
// Whether a display was opened; without one windows exist only as records.
bool HaveDisplay();
// Whether the session's end (an end signal: SIGTERM, SIGHUP, SIGINT and the
// rest of platform/endsignal.h's table; logind's shutdown or
// the display gone) has been received.
bool SessionEnding();
// What keeps the user's work when the display is gone: called once, on the
// thread that found the X connection broken, with no display left to show
// or ask anything; the process then ends with status 1.
void SetDisplayLostHook(void (*keep)());
// Listens on the system bus for logind's PrepareForShutdown, holding a
// delay lock until it comes; without a system bus nothing happens.
void WatchSystemShutdown();
// What the signal does (starting non-zero: the machine goes down): the
// session ends as on SIGTERM, once, and the delay lock is let go.
void HandlePrepareForShutdown(int starting);

// Runs the application loop until PostQuitMessage; 1.
BOOL RunApplication();
// Stops the application loop (also when called before it runs: the next
// RunApplication then returns at once).
void PostQuitMessage(int exitCode);
// True while RunApplication is inside its loop.
bool IsApplicationRunning();

// The window procedure's answer, from any thread: a send from a thread that
// does not own the window waits until the main thread has delivered it. 0 for
// a null or dead window or one without procedure or view.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Always queues (also on the main thread) and answers 1; the window is checked
// when the message is delivered, in the order posted.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Runs fn(data) on the main thread through the send queue and answers its
// result; at once when called on the main thread. Like a send, the caller
// waits, so the main thread must keep serving the queue.
LRESULT CallOnMainThread(LRESULT (*fn)(void*), void* data);
// Queues fn(data) like a post, to run on the main thread in the order
// posted; dropped at exit, as posts are.
void PostCall(LRESULT (*fn)(void*), void* data);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// True when the calling thread created the window; false for a null or dead
// window.
bool IsOwnerThread(HWND hwnd);
// True on the process's first thread (the one that calls InitApplication).
bool IsMainThread();

// True inside a send or post that the outermost loop served from its own
// dispatch: no dialog's or menu's loop, no handler's wait for a worker and
// no other delivered call lies under it, so whatever an event began (a
// dialog's end and the work after it) has ended.
bool ServedAtLoopTop();
// Runs the queued sends and posts now. For code on the main thread that must
// wait for a worker: it keeps serving the queue so a worker that sends to it
// does not deadlock. Answers the number of calls run; 0 off the main thread.
int ServeSendQueue();
// Runs the events, timers, sends and posts waiting now, without waiting for
// more: for long work on the main thread that keeps a window of its own
// answering (a progress window's Cancel). 0 off the main thread, else the
// number of loop iterations run.
int ServePendingEvents();
// Called (on the queuing thread) whenever a send or post joins the queue, so
// a main thread blocked in a wait can wake up and serve it. One hook.
void SetSendQueueWakeHook(void (*hook)());

// The shortcut pre-filter that SendMessage runs on the owning thread before
// the window procedure; answering true consumes the message (its answer is
// *result). Installed by the program's start-up.
typedef bool (*MessagePreFilter)(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                 LRESULT* result);
void SetMessagePreFilter(MessagePreFilter filter);

// Holds the program for a client of the command connection: the user's
// input (keys, the pointer, the window manager's closes, a reader's
// actions, another program's drop, a choice from a context menu opened
// before the hold) is refused with the display's beep, never run later, as a modal
// window refuses input behind it. The main window's close and Ctrl+Q call
// `holder`, which is to let go of the program, and go through after
// HoldUserInput(nullptr), with the releases of what was pressed before the
// hold. `firstHeld`, when given, is called once per hold, at the first
// refusal. A modal loop brought up under the hold takes input as without
// it. Main thread only.
void HoldUserInput(void (*holder)(), void (*firstHeld)() = nullptr);
// For input that reached a window before the hold began and comes due
// under it (a drop posted as WM_DROPFILES): true while HoldUserInput holds
// the user's input, the refusal then heard as the hold's others are.
bool RefusedUnderInputHold();
// Serves the main loop (events, timers, sends and posts, the accessibility
// bus) until `ready` answers true or timeoutMs has passed, sleeping while
// nothing is due; the answer is ready's last. WakeMainLoop, from any
// thread, has it ask `ready` again. Main thread only.
bool ServeEventsUntil(bool (*ready)(void*), void* data, int timeoutMs);
void WakeMainLoop();

// Modal state: dialogs and alerts count themselves in and out.
bool IsModalRunning();
// True when the window stands behind the innermost modal loop's window (an
// alert, a chooser, a dialog), whose loop holds its input; false for a null
// or dead window and for windows the loop itself brought up.
bool IsWindowBehindModal(HWND hwnd);
void EnterModal();
void LeaveModal();
// The monotonic clock's ticks (MonotonicTicks) spent inside dialogs and
// alerts so far, nested ones counted once and the one open now included:
// an operation that times itself leaves out the time it waited for the user.
uint64_t ModalWaitTicks();
// A request to end the program (the application menu's Quit, the session's
// end, the command connection's quit): `msg` with `wParam` goes to `target`
// (null: the top-level window the session's end is told to) at once when
// no modal loop runs. While dialogs, alerts or choosers run, each ends
// first as cancelled (and so does one opened on the way out), and the
// message goes once none runs, never from inside a modal loop. From any
// thread; the caller does not wait for a deferred request.
void QuitAfterModals(HWND target, UINT msg, WPARAM wParam);
// Whether a quit waits for the modal loops to end: until it comes, no
// question, dialog or chooser opens (each answers as dismissed), so a step
// whose question the quit cancelled does not go on to its next one.
bool QuitWaitingForModals();

// Autorelease pools have no work to do on GTK; kept for the callers.
void* NewAutoreleasePool();
void ReleaseAutoreleasePool(void* pool);

// The first of the user's preferred languages ("en", "de-DE"), from the
// locale variables (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), or null when none
// gives a language. The C and POSIX locales count as English. The text is
// valid until the calling thread's next call.
const char* GetPreferredLanguage();
// The language tag of one POSIX locale name ("en_US.UTF-8" -> "en-US",
// "de_DE@euro" -> "de-DE", "C" -> "en"); empty when the name gives none.
std::string LanguageTagFromLocale(const char* locale);
// Signals the event once, the next time the main loop is about to wait.
BOOL AddIdleObserver(HANDLE event);
void HideApplication();
