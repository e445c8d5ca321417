// Process entry: AppEntry brings the system up in a fixed order, runs the
// main loop and shuts down. Also the message hooks the platform layer, the
// views and the menus call.
#pragma once

#include "core/base/win32.h"

class QilI;

// Installs what the lower libraries report to and call up into: the
// assertion report, the crash reporter's trail, the tracker's notes of the
// hold protocol, the panels' use of preferences, the upgrade report, the
// new-scene steps, the shots' images and the scene edits' and file
// upgrades' calls into the phases and rooms. AppEntry does it first thing;
// tests of those paths call it themselves.
void InstallAppHooks();

// Registers the program's window classes, as the start-up does.
void RegisterWindowClasses();

// Runs the whole application with the process's arguments (`argv[0]` the
// program). Returns the exit status: 0 unless something the user asked for
// failed; kNoDisplayStatus when there was no display to show the main
// window on (said on standard error).
int AppEntry(HINSTANCE instance, int argc, char** argv);
constexpr int kNoDisplayStatus = 1;
// A variant of the program (the older build) adjusts the main menu here
// once it is loaded; null: nothing.
extern void (*ProgramMenuHook)(HMENU menu);

// Recomposes the main window's title from the scene.
void UpdateMainTitle(QilI* scene);
// Composes the title without setting it.
void ComposeMainTitle(QilI* scene, char* out, int size);

bool PreTranslateKey(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
// May rewrite the message and button bits in place; 0 drops the message.
int FilterMouseMessage(HWND hwnd, UINT* msg, WPARAM* wParam, LPARAM* lParam);
void RelayCommandMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The scene files' hooks (view state, mesh importers); InstallAppHooks
// calls it.
void InstallSceneFileHooks();
// The view states of a new scene: a copy of the preferences' (the new
// scene's viewport step, installed by InstallAppHooks).
void ResetNewSceneViewports(QilI* scene);

// Process flag that the preferences switch (Alt remapping); the sticky
// buttons' is in ui/mousefilter.h.
extern bool AltRemapEnabled;
