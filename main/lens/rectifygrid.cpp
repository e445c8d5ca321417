/*
 * Drives one rectification from option text to two written maps. Run parses the options, collects
 * grid and image point pairs from trackers or a file, optionally replaces them by a fitted grid
 * and corrects tilt, then plans the output, updates the plate width and writes both maps. The
 * steps share the object's members rather than passing results, so their order matters. Failures
 * come back as text, either through a message argument or through meshError, which Run checks
 * after gathering and after fitting. Report text piles up in report and is put out at the end.
 */
#include "lens/rectifygrid.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/fileutil.h"
#include "core/base/localefree.h"
#include "core/base/str.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"

namespace {

// The monotonic clock is unaffected by changes to the system time, so differences give true
// elapsed seconds.
double MonotonicNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// Cells pack into 16 bits per axis in the synthetic grid's flood fill; the
// padding is kept as far inside int as the output sizes are.
int Clamp16(int v) { return std::clamp(v, -32768, 32767); }

const char* YesNo(int v) { return v ? "Y" : "N"; }

}  // namespace

RectifyGrid::RectifyGrid(QilI* scene, int shotRow, RectifyCancel* cancel)
    : scene(scene), cancel(cancel), shotRow(shotRow) {
  if (!scene) return;
  // Takes the first object on the shot that is its own host; cameraRow stays -1 when there is
  // none, and gathering then finds nothing.
  for (int o = 0, n = scene->GetSafeCount(A_OBJ); o < n; ++o)
    if (scene->GetInt(A_OBJ, o, ObjF::Host) == o && scene->GetInt(A_OBJ, o, ObjF::Shot) == shotRow) {
      cameraRow = o;
      break;
    }
  // This default stands when the shot's aspect field holds no double; SetSource also falls back to
  // it for a zero, negative or non-finite value.
  double a = 16.0 / 9.0;
  if (scene->GetSafeType(A_SHOT, shotRow, ShotF::ImageAspect) == DT_DBL)
    a = scene->GetDouble(A_SHOT, shotRow, ShotF::ImageAspect);
  int w = 0, h = 0;
  if (ShotImages* im = scene->GetShotImages(shotRow)) im->GetSize(&w, &h);
  if (scene->GetSafeType(A_SHOT, shotRow, ShotF::RawBackPlateWidth) == DT_DBL)
    plateWidth = scene->GetDouble(A_SHOT, shotRow, ShotF::RawBackPlateWidth);
  newPlateWidth = plateWidth;
  SetSource(w, h, a);
}

void RectifyGrid::SetSource(int width, int height, double imageAspect) {
  sourceWidth = width;
  sourceHeight = height;
  aspect = imageAspect > 0 && std::isfinite(imageAspect) ? imageAspect : 16.0 / 9.0;
  inverseAspect = 1 / aspect;
  // Width over height of one pixel: 1440 x 1080 shown at 16 / 9 gives 1080 * 1.778 / 1440 = 1.333.
  // The output starts out equal to the source.
  pixelAspect = width > 0 ? height * aspect / width : 1;
  outWidth = width;
  outHeight = height;
  outAspect = aspect;
  outPixelAspect = pixelAspect;
}

void RectifyGrid::Add(const char* format, ...) {
  char buf[2048];
  va_list ap;
  va_start(ap, format);
  CVFormat(buf, sizeof buf, format, ap);
  va_end(ap);
  report += buf;
}

// Reads a postfix notation: "$value;" stores a value and a following letter uses it. "$10;bo" sets
// the border to 0.1 and raises onePass. The value stays until the next "$", so "$5;pg" sets both
// padding and synthRows to 5. Plain switches count up, which is how "AA" reaches alpha 2. Options
// read before an error stay set.
int RectifyGrid::ParseArgs(const char* text, std::string* message) {
  std::string value;
  const char* value_c = nullptr;
  for (const char* c = text ? text : ""; *c; ++c) {
    if (*c == '$') {
      const char* end = std::strchr(c + 1, ';');
      if (!end) return 1;  // the unfinished value is dropped
      value.assign(c + 1, end);
      c = end;
      continue;
    }
    // Fetched anew for each letter, since assigning to value may move its buffer.
    value_c = value.c_str();
    switch (*c) {
      case 'o': ++opt.onePass; break;
      case 's': ++opt.sharpness; break;
      case 'm': ++opt.multiple16; break;
      case 'q': ++opt.squarePixels; break;
      case 'a': ++opt.sameAspect; break;
      case 'A': ++opt.alpha; break;
      case 'c': ++opt.clamp; break;
      case 'T': ++opt.tilt; break;
      case 'b': opt.border = CAtof(value_c) * 0.01; break;
      case 'p': opt.padding = Clamp16(std::atoi(value_c)); break;
      case 'C': opt.compression = value; break;
      case 'x':
        // Both sizes must be positive numbers; otherwise the fixed size is cleared, even one set
        // earlier.
        if (std::sscanf(value_c, "%d %d", &opt.fixedW, &opt.fixedH) != 2 || opt.fixedW <= 0 || opt.fixedH <= 0)
          opt.fixedW = opt.fixedH = 0;
        break;
      case 'S': opt.spacing = CAtof(value_c); break;
      case 'D': opt.distance = CAtof(value_c); break;
      case 'f': opt.fitFlags = std::atoi(value_c); break;
      case 'F': opt.pointFile = value; break;
      case 'r': {
        int a = 0, b = 0;
        const int n = std::sscanf(value_c, "%d%d", &a, &b);
        // Two numbers give a range and a single one selects just that frame.
        if (n == 2) opt.firstFrame = a, opt.lastFrame = b;
        else if (n == 1) opt.firstFrame = opt.lastFrame = a;
        else {
          *message = "Bad RectiFit frame range";
          return 0;
        }
        break;
      }
      case 'g': opt.synthRows = Clamp16(std::atoi(value_c)); break;
      case 'w': opt.weightMode = std::atoi(value_c); break;
      case 'W': opt.weightOffset = CAtof(value_c); break;
      case 'G': {
        int g[4];
        // Changes the window only when all four numbers are present.
        if (std::sscanf(value_c, "%d%d%d%d", &g[0], &g[1], &g[2], &g[3]) == 4)
          for (int i = 0; i < 4; ++i) opt.window[i] = Clamp16(g[i]);
        break;
      }
      default:
        *message = "Bad character in argument string";
        return 0;
    }
  }
  return 1;
}

// Keeps both arrays in step: point p sits at 2p and 2p + 1 in each, and the fit pairs them by that
// index.
void RectifyGrid::AddPoint(double gx, double gy, double x, double y) {
  gridPoints.push_back(static_cast<float>(gx));
  gridPoints.push_back(static_cast<float>(gy));
  imagePoints.push_back(static_cast<float>(x));
  imagePoints.push_back(static_cast<float>(y));
}

int RectifyGrid::GatherGridTrackers() {
  if (!scene || cameraRow < 0) return 0;
  int count = 0;
  const int n = scene->GetSafeType(A_OBJ, cameraRow, ObjF::Trackers) == DT_LIS
                    ? scene->GetSafeCount(A_OBJ, cameraRow, ObjF::Trackers)
                    : 0;
  for (int i = 0; i < n; ++i) {
    const int t = scene->GetInt(A_OBJ, cameraRow, ObjF::Trackers, i);
    if (!scene->GetInt(A_TRACKER, t, TrkF::Show)) continue;
    Str name;
    scene->GetString(&name, A_TRACKER, t, TrkF::Name);
    int gx = 0, gy = 0;
    // The name carries the cell: "Grid3x-2" is column 3, row -2. Text after the second number is
    // ignored, and other names are skipped.
    if (std::sscanf(name.Text(), "Grid%dx%d", &gx, &gy) != 2) continue;
    double u = 0, v = 0;
    if (!(scene->GetPos2D(t, frame, &u, &v) & 4)) continue;
    // Scaling u by the aspect gives x and y the same unit, the normalised image coordinates the
    // mesh and fit use.
    AddPoint(gx, gy, u * aspect, v);
    ++count;
  }
  if (count) BuildMesh();
  return count;
}

// Loads pairs of positions, the first of each pair standing in for the grid cell. No mesh is built
// here; RectiFit does that from its synthetic grid. Returns the number of points added, 0 if the
// file can't be read.
int RectifyGrid::ReadPointFile() {
  fromFile = true;
  fitCx = fitCy = 0;
  fitSx = fitSy = 1;
  // Read whole before a point is added: a failed read adds none.
  std::string bytes;
  FILE* f = OpenReadWhole(opt.pointFile.c_str(), &bytes, "no point of it was used");
  if (!f) return 0;
  int count = 0;
  char line[256];
  bool continuation = false;
  while (std::fgets(line, sizeof line, f)) {
    // The rest of an over-long line is not a line of its own.
    const bool whole = std::strchr(line, '\n') != nullptr;
    const bool skip = continuation;
    // Tested against the previous chunk, so a last line without a newline is still used.
    continuation = !whole;
    if (skip) continue;
    int fr = 0;
    double ax, ay, bx, by;
    if (CScan(line, "%d %lg %lg %lg %lg", &fr, &ax, &ay, &bx, &by) != 5) continue;
    if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by)) continue;
    // The default range 0 to -1 is empty, which turns the filter off and admits each frame.
    if (opt.lastFrame >= opt.firstFrame && (fr < opt.firstFrame || fr > opt.lastFrame)) continue;
    AddPoint(ax * aspect, ay, bx * aspect, by);
    ++count;
  }
  std::fclose(f);
  return count;
}

// Scales the plate width by how much of the source the output covers. It reads the output size and
// pixel mapping, so Run calls it after PlanOutput.
void RectifyGrid::UpdatePlateWidth() {
  if (opt.onePass) {
    CrossCurves cc;
    double l[2], r[2];
    const double y = outHeight / 2.0;
    const double gy = y * gridPerPixel[1] + gridAtPixel0[1];
    // An edge the mesh cannot map leaves the plate width as it was.
    if (!GridToImage(&cc, l, nullptr, nullptr, gridAtPixel0[0], gy) ||
        !GridToImage(&cc, r, nullptr, nullptr, outWidth * gridPerPixel[0] + gridAtPixel0[0], gy))
      return;
    // Sends the left and right output edges at mid-height back to source pixels. If they are 2000
    // pixels apart in a 1920 wide source, a 36 mm plate becomes 37.5 mm.
    newPlateWidth = plateWidth * (r[0] - l[0]) / sourceWidth;
  } else {
    const GridLine* row0 = nullptr;
    for (const GridLine& line : rows.lines)
      if (line.key == 0) row0 = &line;
    // A single sample spans nothing: the width is as unknown as without it.
    if (!row0 || row0->Count() < 2) {
      newPlateWidth = 999;
      return;
    }
    const double oF = std::rint(row0->params.front()) * pixelsPerGrid[0] + pixelAtGrid0[0];
    const double oL = std::rint(row0->params.back()) * pixelsPerGrid[0] + pixelAtGrid0[0];
    const double sF = (row0->xs.front() * inverseAspect + 1) / 2 * sourceWidth - 0.5;
    const double sL = (row0->xs.back() * inverseAspect + 1) / 2 * sourceWidth - 0.5;
    // Compares the distance between the end samples of grid row 0 in source and in output pixels.
    // With equal image widths, 1000 source pixels against 960 output pixels turn 36 mm into 37.5
    // mm.
    newPlateWidth = (sL - sF) * (plateWidth * outWidth / sourceWidth) / (oL - oF);
  }
  Add("Plate width changes from %.3lf mm to %.3lf mm (%.2lf%%)\n", plateWidth, newPlateWidth,
      newPlateWidth * 100 / plateWidth);
}

void RectifyGrid::Report(std::string* out) {
  char buf[512];
  CFormat(buf, sizeof buf, "Rectify Grid (%.1f secs):    %s-Pass\n", MonotonicNow() - startTime,
                opt.onePass ? "One" : "Two");
  *out += buf;
  CFormat(buf, sizeof buf, "Maintain sharpness: %s    Square pixels: %s    Border: %g\n",
                YesNo(opt.sharpness), YesNo(opt.squarePixels), opt.border * 100);
  *out += buf;
  std::snprintf(buf, sizeof buf, "Padding: %d    Same aspect: %s    Multiple of 16: %s\n", opt.padding,
                YesNo(opt.sameAspect), YesNo(opt.multiple16));
  *out += buf;
  // Clamping is the opposite of letting values out of range, hence the negation.
  std::snprintf(buf, sizeof buf, "Out of range: %s    Write alpha: %s    Compression: %s\n", YesNo(!opt.clamp),
                YesNo(opt.alpha), opt.compression.c_str());
  *out += buf;
  *out += report;
}

// On failure outSize and plateWidthOut are left alone, but an undistort map written before the
// redistort map failed remains.
int RectifyGrid::Run(int runFrame, const char* undistortPath, const char* redistortPath, const char* options,
                     int outSize[2], double* plateWidthOut, Str* message) {
  frame = runFrame;
  std::string text;
  auto fail = [&](const std::string& why) {
    message->Set(why.c_str());
    return 0;
  };
  if (!ParseArgs(options, &text)) return fail(text);
  startTime = MonotonicNow();
  if (sourceWidth < 1 || sourceHeight < 1) return fail("The shot has no image to take its size from.");
  if (!opt.pointFile.empty()) ReadPointFile();
  else GatherGridTrackers();
  if (!meshError.empty()) return fail(meshError);
  if (opt.fitFlags & 1) {
    RectiFit();
    if (!meshError.empty()) return fail(meshError);
  }
  // Checked after the fit because the fit replaces the points; a fit that refused too few points
  // also ends here.
  if (gridPoints.size() / 2 <= 3) return fail("Too few trackers to calibrate.");
  if (opt.tilt) CorrectTilt();
  if (!PlanOutput(&text)) return fail(text);
  UpdatePlateWidth();
  if (!WriteUndistortMap(undistortPath, &text)) return fail(text);
  if (!WriteRedistortMap(redistortPath, &text)) return fail(text);
  if (outSize) outSize[0] = outWidth, outSize[1] = outHeight;
  if (plateWidthOut) *plateWidthOut = newPlateWidth;
  std::string all;
  Report(&all);
  // The scale lines refer to chart cells, so they are logged only for tracker input, and this late
  // because they read the pixel mapping.
  if ((opt.fitFlags & 1) && !fromFile) ReportFitScale();
  message->Set(all.c_str());
  if (TheErrorLog) ErrorLog::Log(TheErrorLog, all.c_str());
  return 1;
}
