#pragma once
// Registers the program's tab strip window class "Tabber".
void RegisterTabber();
