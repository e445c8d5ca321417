// Shared between the dispatcher and the menus' handler files.
#pragma once

#include "app/menu.h"

struct MenuHandlerRow {
  int id;
  MenuHandler handler;
};
// Each list ends with {0, nullptr}.
extern const MenuHandlerRow kFileMenuHandlers[];
extern const MenuHandlerRow kViewMenuHandlers[];   // app/menuview.cpp
extern const MenuHandlerRow kEditMenuHandlers[];   // the Edit and Track menus
extern const MenuHandlerRow kShotMenuHandlers[];   // app/menushot.cpp
extern const MenuHandlerRow kNoteMenuHandlers[];   // notes and the layout manager
// The Window, Script and Help menus, the batch submissions and File Info
// (app/menuhelp.cpp).
extern const MenuHandlerRow kServiceMenuHandlers[];
extern const MenuHandlerRow kOtherMenuHandlers[];  // start-up's (app/apphooks.cpp)

// The clock of the assistant's repeat guard, in seconds; tests replace it.
extern double (*ParluneClockSeconds)();

void ShowAboutBox(QilI* scene, int source);

// Preference numbers the File commands read.
constexpr int kPrefRead1f = 70;
constexpr int kPrefMRUCount = 87;
constexpr int kPrefIncOpen = 253;
constexpr int kPrefRead1fAsked = 296;
constexpr const char* kMRUSceneList = "MRU Quillmere Files";
constexpr const char* kMRUSceneType = "MRUQuillmereFiles";
