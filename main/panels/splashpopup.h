// The start window: the "splash" pane of the "Splash" view layout. A slide
// show of pictures with cross-fades, the logo, the copyright line, the New,
// Open and Import buttons and a tile per recent scene file, whose presence
// is tested in the background. Drawn with OpenGL, or with the 2-D drawing
// functions when a recent file's name has characters the bitmap font lacks.
// Main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/base/win32.h"

constexpr int kSplashSlideTimer = 63, kSplashFadeTimer = 64;
constexpr int kSplashSlideMs = 8000, kSplashFadeStepMs = 50, kSplashFadeMs = 2000;
constexpr int kSplashCrossFades = 15;
// What is under the mouse: a tile's index, or one of these.
enum : int { kSplashHoverNone = -99, kSplashHoverNew = -1, kSplashHoverOpen = -2, kSplashHoverImport = -3 };

struct SplashLayout {
  RECT buttons[3];  // New, Open, Import
  std::vector<RECT> tiles;
};

// The buttons and tiles of a pane of w x h points with `files` recent files.
SplashLayout LayOutSplash(int w, int h, int files);
// The hover code of point (x, y).
int SplashHitTest(const SplashLayout& layout, int x, int y);
// The text of a recent file's tile of `width` points: the path less a
// ".qmf" ending, cut at its front behind "..." until `measure` finds it
// narrower than width - 12.
std::string SplashTileText(const std::string& path, int width, const std::function<double(const std::string&)>& measure);
// Whether the recent files' names need the 2-D drawing form: one has two or
// more characters outside the bitmap font's code page.
bool SplashNeedsGdiForm(const std::vector<std::string>& names);
// The copyright line, with the program version's year.
std::string SplashCopyrightLine();

void RegisterSplashPopup();
LRESULT SplashPopupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
