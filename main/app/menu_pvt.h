// Shared between the dispatcher and the menus' handler files.
#pragma once

#include "app/menu.h"
#include "prefs/prefids.h"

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
// The commands of the views' right-click menus that the main window runs
// (app/menurtclick.cpp); other ids do nothing.
void RunRightClickCommand(QilI* scene, int id);
// Whether RunRightClickCommand runs something for the id.
bool IsRightClickCommand(int id);

// A creation object chosen in a 3-D view's menu: its code becomes the
// creation type, creation mode goes on and the view bits are added; nothing
// while a creation is under way.
void ChooseCreationObject(QilI* scene, int code, unsigned viewBits);
// The root of an object's hierarchy: parents followed by unique id (rows
// ascending by id) until one is not found, for at most one pass over the
// objects.
int GeoHRoot(QilI* scene, int object);

// The clock of the assistant's repeat guard, in seconds; tests replace it.
extern double (*ParluneClockSeconds)();

void ShowAboutBox(QilI* scene, int source);

constexpr const char* kMRUSceneList = "MRU Quillmere Files";
constexpr const char* kMRUSceneType = "MRUQuillmereFiles";
