// Lens files (".lni"): one calibrated lens as a small XML document. The root
// `Lens` carries the preset's `title` (and `mm`, nonzero when the sample
// radii are millimetres on the sensor); `DATA` holds `sample` elements with
// `rin` (ideal radius) and `rout` (distorted radius), `SETTINGS` the image
// preprocessor settings that go with the lens, `FLEN` and `BPW` the lens's
// nominal field of view and back-plate width. Radii are in half image
// heights. Files come from outside: every reading failure is silent and
// changes nothing.
#pragma once

class QilI;
class TabLensCali;

// The sampled curve of a lens file as a new map without references, named
// by its title; null when the file cannot be read, its root is not `Lens`,
// or fewer than two usable samples remain. Samples are read in order until
// a `rin` that does not rise, a `rout` that falls or a value that is not
// finite; a first `rin` above 0 gets (0, 0) in front. A curve that
// overflows between its samples (its spline or inverse table not finite)
// is refused too.
TabLensCali* ReadLensFileMap(const char* path);

// Copies the `SETTINGS` of a lens file into the shot at its first frame.
// `name` is a preset title (the last cached map of that name gives the
// path) or a path; only the extension ".lni" (case-sensitive) is a lens
// file. A key whose value is not finite or out of range is skipped. Writes
// go through the scene inside the caller's hold. True when the settings
// were found and applied.
bool ApplyLensFileSettings(QilI* scene, int shot, const char* name);
