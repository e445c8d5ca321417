// The settings dialog of a movie output: codec, JPEG quality, bit rate and
// colour space, with the codec list of the output's container.
#pragma once

#include "core/base/win32.h"

class QTMovieOutput;

constexpr int kMovieSettingsDialog = 231;
constexpr int kMovieCodecList = 2266, kMovieQuality = 2267, kMovieBitRate = 2268, kMovieColourList = 2351;

// Runs the dialog over the output's settings: 1 OK (the settings are the
// dialog's), 2 Cancel and 0 closed (both leave them as they were).
int RunMovieSettingsDialog(HWND owner, QTMovieOutput* output);
