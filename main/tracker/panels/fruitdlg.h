// The "Add many trackers" dialog (IDD_FRUITFUL, modal): edits the harvest
// settings of "Add many more trackers", harvests the object's trails a
// quarter of a second after it opens, shows after every change how many
// trails qualify, and ends with "Add" (1) or "Cancel" (2). Its values are
// also kept in its window state, so a cancelled dialog's values come back
// at the next opening. Main thread only.
#pragma once

#include "core/base/win32.h"

class Harvester;

constexpr int IDD_FRUITFUL = 175;
constexpr int IDC_FRUIT_DEFAULTS = 1584, IDC_FRUIT_MINLENSPN = 1588, IDC_FRUIT_MINAMPLSPN = 1594;
constexpr int IDC_FRUIT_MAXAVERRSPN = 1590, IDC_FRUIT_MAXPKERRSPN = 1592, IDC_FRUIT_LASSO = 1595;
constexpr int IDC_FRUIT_EITHERK = 2106, IDC_FRUIT_SPOTS = 2107, IDC_FRUIT_CORNERS = 2108;
constexpr int IDC_FRUIT_STARTSPN = 1579, IDC_FRUIT_ENDSPN = 1581, IDC_FRUIT_OVERLAPSPN = 1583;
constexpr int IDC_FRUIT_AVAIL = 1598, IDC_FRUIT_NPNTSPN = 1597, IDC_FRUIT_REGULAR = 1600;
constexpr int IDC_FRUIT_SELECT = 1599, IDC_FRUIT_SETCOLOR = 1601, IDC_FRUIT_COLOR = 1602;
constexpr int IDC_FRUIT_WMULTSPN = 1586, IDC_FRUIT_REFETCH = 1603;

INT_PTR AddManyDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// Runs the dialog over the harvester; its result (1 "Add").
int RunAddManyTrackersDialog(HWND parent, Harvester* harvester);
// Puts every setting into its control.
void ShowHarvestSettings(Harvester* harvester, HWND dialog);
