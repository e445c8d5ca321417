// Numbered file names: the frame number of an image-sequence file is the
// run of digits just before the extension, where a "." followed only by
// digits starts no extension (img.0001 has none, img.0001.dpx has ".dpx").
// Save Sequence, the image-list reader, scene backups and scripts step
// names with these.
#pragma once

#include "core/base/str.h"

// The next file of a sequence: the digits before the extension counted up
// in place with carry, a "1" inserted where the carry runs out of digits.
// img0009.dpx -> img0010.dpx, img99.dpx -> img100.dpx, img.dpx -> img1.dpx.
void NextNumberedName(Str* path);
// The same result by reformatting: the number plus one, zero-padded to the
// width of the digit run (at least 1).
void IncrementNumberedName(Str* path);
// Puts a frame number into the name, zero-padded to the run's width; 1, or
// 0 (and no change) for a negative frame.
int SetNumberedNameFrame(Str* path, int frame);
