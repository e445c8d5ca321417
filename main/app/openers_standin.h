// Stand-ins for the tool windows and floating views that the Window and
// Script menus open and that are not built yet: each opening is recorded
// by the window's name and nothing is shown.
#pragma once

#include <string>
#include <vector>

class QilI;

void OpenToolWindow(QilI* scene, const char* name);
// The names opened so far, oldest first (tests clear it).
std::vector<std::string>& RecordedToolWindows();
