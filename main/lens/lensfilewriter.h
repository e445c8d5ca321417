// LensFileWriter: the one writer of lens files, in the layout of the lens
// grid tool or of the lens master calibration tool; the tools fill it with
// their own numbers. Every element stands on its own line, the children of
// `Lens` indented by one blank and theirs by two; the `Lens` start tag with
// the title is the first line (the preset scan reads the title there).
// Titles are escaped as XML text in both layouts.
#pragma once

#include "core/base/str.h"

enum class LensFileLayout {
  kGrid,    // Info from the grid model; SETTINGS lens or quadratic/cubic; PlotData
  kMaster,  // Info with the title; the shot's SETTINGS; fine DATA; no PlotData
};

class LensFileWriter {
 public:
  LensFileWriter(LensFileLayout layout, const char* title);

  // Info leaves after the creator (and the master layout's title), in call
  // order: numbers "%lg", integers "%d".
  void Info(const char* tag, double v);
  void InfoInt(const char* tag, int v);
  // SETTINGS leaves in call order, formatted likewise.
  void Setting(const char* tag, double v);
  void SettingInt(const char* tag, int v);
  // The grid layout's `lens` setting: the title as its text.
  void SettingTitle();
  // "left 1 right top 1 bottom", 4 decimals in the grid layout, 6 in the
  // master's.
  void Padding(double left, double right, double top, double bottom);
  // Samples in rising rin ("%lg" grid, "%.7lf" master). The first rout
  // below the previous one ends the list and is not written; false from
  // then on.
  bool Sample(double rin, double rout);
  // Grid only: one PlotData curve of the radial factor m at rin, written as
  // rin, rin m, m and m minus the previous m (1 before the first). The
  // first rin m below the previous one or above 2 rin ends the list; false
  // from then on.
  bool Curve(double rin, double m);

  // The whole document.
  Str Text() const;
  // Writes the file in place of any old one (which stays whole when the
  // write fails), then has the map cache read the preset of this title
  // again at its next refresh and hold the new file under its path at once.
  // False with a reason in *error when the file cannot be written.
  bool Write(const char* path, Str* error) const;

 private:
  void Leaf(Str* section, const char* tag, const char* text);

  LensFileLayout layout;
  Str title, escapedTitle;
  Str info, settings, data, plot;
  bool dataEnded = false, plotEnded = false;
  double lastOut = 0, lastO = 0, lastM = 1;
  int samples = 0, curves = 0;
};
