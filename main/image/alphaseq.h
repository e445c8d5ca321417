// AlphaSequenceLoader: a shot's alpha from a separate sequence of images
// beside its colour images, from an alpha file name the user gave or from
// names derived from the shot's path and the preference "alphaSuffix"
// (name part the suffix, extension the alpha files' extension).
//
// Naming modes (chosen by the shot from its reader's type code: "i" 1,
// "n" 2, any other 3):
//   1 by file number   prefix + frame digits of the frame's file + extension
//   2 by digit position the alpha pattern with its digit run replaced by the
//                       digits at the recorded position of the frame's path
//   3 by frame index   prefix + (index + offset), fixed digits, + extension
// A frame whose own alpha file is missing gets the highest-numbered one.
//
// Set up once per opening of the shot; afterwards read-only, so GetFramePath
// and LoadFrame may run on several fetcher threads at once. Every failure
// of set-up leaves mode 0 (no alpha sequence), silently.
#pragma once

#include <cstdint>

#include "core/base/str.h"

class ImgBuffer;

class AlphaSequenceLoader {
 public:
  // Resets, then sets up `mode` (1 to 3) from the alpha file name, or from
  // the shot path when the name is empty.
  void Setup(const Str& shotPath, int mode, const Str& alphaName);
  // The alpha file of a frame, or empty when there is none.
  Str GetFramePath(int frame, const char* frameImagePath) const;
  // Reads the alpha file (8-bit, no alpha) and stores its grey (or green)
  // as the buffer's alpha plane; 0 when it does not read or its size
  // differs from the buffer's.
  int LoadFrame(const char* alphaPath, ImgBuffer* buffer) const;

  int Mode() const { return mode; }
  // 1 when the alpha file name was given, not derived from the shot path.
  int ExplicitName() const { return explicitName; }
  const Str& Prefix() const { return prefix; }
  const Str& Extension() const { return extension; }
  int HighestNumber() const { return highestNumber; }
  const Str& HighestDigits() const { return highestDigits; }
  int DigitCount() const { return digitCount; }
  int Offset() const { return alphaPosOrOffset; }

 private:
  bool ScanExisting();
  void SetupByNumber(const Str& shotPath, const Str& alphaName);
  void SetupByPosition(const Str& shotPath, const Str& alphaName);
  void SetupByIndex(const Str& shotPath, const Str& alphaName);
  // The pattern with its digit run replaced by `digits`.
  Str PatternWith(const char* digits, int count) const;

  int32_t mode = 0;
  uint8_t explicitName = 0;
  Str prefix;     // modes 1, 3: before the digits; mode 2: the whole pattern
  Str extension;  // modes 1, 3: after the digits
  int32_t shotDigitPos = -1, shotDigitCount = -1;
  int32_t alphaPosOrOffset = -1;  // mode 2: the run's position; mode 3: offset
  int32_t digitCount = 0;         // mode 2: the run's length; mode 3: digits written
  int32_t highestNumber = 0;
  Str highestDigits;
};

// The rightmost run of four or more digits anywhere in the text (folders
// too): true with its position and length.
bool FindDigitRun4(const char* text, int* pos, int* len);
