// Opening a shot's images: validating the file with a reader, probing its
// first frame for the shot's defaults (length, rate, aspect, squeeze, 360
// VR), and adding the right eye of a stereo pair.
#pragma once

#include "core/base/str.h"
#include "core/base/win32.h"

class QilI;

// The working record of one shot being opened or edited; lives on the
// stack of its caller and is the settings dialog's parameter.
struct ShotSettings {
  HWND dialog = nullptr;  // the settings dialog while it is open
  HWND tooltips = nullptr;
  HWND owner = nullptr;   // owns message boxes while no dialog is open
  int full = 1;
  Str path{"Unknown"};
  int typeCode = '?';
  int sourceDepth = -1;
  int frameBytes = 0;  // one stored frame (with its alpha when kept); both eyes for stereo
  int alphaBytes = 0;
  int frames = 0;  // as the dialog shows them: reader frames x field factor
  int srcWidth = 0, srcHeight = 0;
  int outWidth = 0, outHeight = 0;
  int width = 0, height = 0;
  double aspectBefore = 0;
  double unitFactor = 1.0;  // millimetres per display unit of the sensor size
  int separateAlpha = 0;
  int timeShiftEnabled = 0;
  int timeShift = 0;
  QilI* scene = nullptr;
  int shot = 0;
  int fieldFactor = 1;

  // The owner of the record's message boxes.
  HWND BoxOwner() const { return dialog ? dialog : owner; }
};

// Reads the first frame of r->path through the shot's reader and fills the
// record; with initial it also writes the shot's defaults (inside the
// caller's hold). False when no reader, no frame or no prepared frame.
bool ProbeShotImages(ShotSettings* r, bool initial);

// Makes a reader for the file under the indexing message (the shot's
// reader choice, or the pool's for shot < 0) and runs its relocation
// check; false when that declines. The path changes only to a new place
// of the list that the check chose. A file no reader takes passes: the
// probe refuses it later.
bool ValidateShotFile(QilI* scene, int shot, HWND owner, Str* path);

// Opens an image file for a shot. shot < 0 only validates the file. With a
// shot: the defaults as one change "Shot defaults", then the shot's images;
// without noDialog the settings step follows (EditShotHook). An empty path
// asks for one through ChooseShotFileHook; false when there is none.
bool OpenShot(QilI* scene, int shot, HWND owner, Str* path, int noDialog);

// Opens the shot's images again (Shot > Flush Shot Cache). A shot that was
// made or opened while its file could not be read (a camera-raw library
// refused, the file missing) took the length and aspect of a shot without
// a file; once its images read, it takes theirs, as File > New would, as
// one change "Shot images read". So does a shot whose frame count is not
// its images' (that change undone while the images still read, or the file
// grown): the clip's shape is taken whatever the undo history holds. A
// shot whose count is its images' keeps its range and aspect.
void FlushShotImages(QilI* scene, int shot);

// The indexing message of a reader being made (done 0): in the status line
// unless a message is recent, and as the main window's title; withdrawn
// (done 1) from the status line where it still shows, and the title
// rebuilt (UpdateTitleHook).
void ShowIndexingMessage(QilI* scene, int done);
extern const char kIndexingMessage[];

// When the left shot is the left eye of a pair (or a right path is given,
// which makes it one), creates the right-eye camera and shot from the file;
// 1 when it did, else -1. *newShot is the new row or -1.
int AddStereoPartnerShot(QilI* scene, HWND owner, int left, int* newShot, Str* rightPath);

// The steps that live on higher floors, installed at start-up: the file
// choice ("Select Image File", the shot file list; false when cancelled),
// the settings step of opening a shot (EditShot) and the title.
extern bool (*ChooseShotFileHook)(HWND owner, Str* path);
extern bool (*EditShotHook)(QilI* scene, int shot, HWND owner, int changeImages, int forceFull);
// Rebuilds the main window's title from the scene (UpdateMainTitle).
extern void (*UpdateTitleHook)(QilI* scene);
