// Stand-in for the graph editor's window helper until it is built: closes a
// floating window by its class.
#pragma once

class QilI;

// Sends WM_CLOSE to the first floating view window whose class name is
// `className`; whether one was found.
bool CloseWindowByClass(QilI* scene, const char* className);
