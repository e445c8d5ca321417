// The custom meshes: files in the "Custom Meshes" folders of the application
// and the user, offered in the creation-object submenu of the 3-D views'
// context menus after the fixed items (command 56000 + i for mesh i).
// Main thread only.
#pragma once

#include "core/base/win32.h"

class QilI;
class Str;

// Most custom meshes kept; the rest of the sorted list is dropped.
constexpr int kMaxCustomMeshes = 100;
// The first command id of the custom items; the creation kind of mesh i is
// kCustomMeshKindBase + i.
constexpr int kCustomMeshCommandBase = 56000;
constexpr int kCustomMeshKindBase = 14;

// Rebuilds the scene's custom mesh list from the application's and the
// user's "Custom Meshes" folders (the user's is made when missing), sorted
// by file name without case, at most kMaxCustomMeshes.
void ScanCustomMeshes(QilI* scene);
// Appends the full path of every entry of the folder whose name does not
// begin with "."; a folder that cannot be listed adds nothing.
void ScanCustomMeshFolder(QilI* scene, const char* folder);
// -1, 0 or 1 by the paths' file name parts, compared in upper case.
int CompareCustomMeshes(const char* a, const char* b);
// The file name part of a path: no folder, no extension (a dot followed
// only by digits does not start one).
void CustomMeshName(const char* path, Str* out);

// Inserts the custom items into the creation-object submenu once.
void AddCustomMeshMenuItems(QilI* scene, HMENU menu);
// Checks exactly the submenu's item of the current creation kind.
void CheckCreationMenuItems(QilI* scene, HMENU menu);
// The creation-object submenu of a menu tree (depth first), or null.
HMENU FindCreationSubmenu(HMENU menu);
