// The "Preview Movie Settings" dialog (template 153): the preview options,
// the output file and the writer's compression, the shot's shutter, and on
// "Start" the render with its progress; "Cancel" stops a running render.
#pragma once

#include "core/base/win32.h"

class Perspect;
class QilI;
struct PreviewOptions;

constexpr int IDD_PREVIEW = 153;
constexpr int IDC_PREVIEW_NAME = 1333, IDC_PREVIEW_BROWSE = 1334, IDC_PREVIEW_CLEARFNM = 2236;
constexpr int IDC_PREVIEW_COMPRESS = 1340, IDC_PREVIEW_ALIAS = 1339, IDC_PREVIEW_ALLITEMS = 1335;
constexpr int IDC_PREVIEW_SHOWGRID = 1336, IDC_PREVIEW_SQUAREPIX = 1337, IDC_PREVIEW_RGBINCL = 1346;
constexpr int IDC_PREVIEW_ALPHAINCL = 1570, IDC_PREVIEW_DEPINCL = 1347, IDC_PREVIEW_BURNIN = 2352;
constexpr int IDC_PREVIEW_SHUTANG = 2353, IDC_PREVIEW_SHUTPHS = 2354, IDC_PREVIEW_PROGRESS = 1338;
constexpr int IDC_PREVIEW_MONITOR = 1341;

// The name control's text while no file is chosen.
extern const char kPreviewNoFile[];

INT_PTR PreviewMovieDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// Runs the dialog modally over the scene's main window on the view's
// window-less copy; it edits the options.
void RunPreviewMovieDialog(QilI* scene, Perspect* copy, PreviewOptions* options);
