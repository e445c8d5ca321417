// synthmm: writes a synthetic match-move problem with its truth and tracks,
// or reads a bundle-adjuster problem file into a solver fixture and reports
// it with its RMS error.
//
//   synthmm make [--path dolly|pan|zoom|tripod|traverse] [--frames N] [--points N]
//                [--focal PX] [--k1 V] [--k2 V] [--noise PX] [--gap P]
//                [--seed N] [--width W] [--height H] --out STEM
//   synthmm read FILE [--width W] [--height H]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "solver/bundle.h"
#include "solver/netrms.h"
#include "solver/tests/bundlefile.h"
#include "solver/tests/crankfixture.h"
#include "solver/tests/synthproblem.h"

namespace {

// Runs one of two commands chosen by main: Make turns options into a generated problem and writes
// it out, and Read loads a problem file into a fixture and prints its RMS error. Both parse their
// options as name and value pairs and return the process exit code. That code is 0 on success, 1
// when the work fails and 2 from Usage, which returns it so that callers can print the help and
// leave in one statement.
int Usage() {
  std::fprintf(stderr,
               "usage: synthmm make [--path dolly|pan|zoom|tripod|traverse] [--frames N] [--points N]\n"
               "                    [--focal PX] [--k1 V] [--k2 V] [--noise PX] [--gap P]\n"
               "                    [--seed N] [--width W] [--height H] --out STEM\n"
               "       synthmm read FILE [--width W] [--height H]\n");
  return 2;
}

// Writes *p only on an exact match, so an unknown name leaves the caller's path as it was. The
// lattice path has no name here and cannot be chosen from the command line.
bool PathNamed(const char* s, SynthPath* p) {
  const struct {
    const char* name;
    SynthPath path;
  } names[] = {{"dolly", SynthPath::kDolly},
               {"pan", SynthPath::kPan},
               {"zoom", SynthPath::kZoom},
               {"tripod", SynthPath::kTripod},
               {"traverse", SynthPath::kTraverse}};
  for (const auto& n : names)
    if (!std::strcmp(s, n.name)) {
      *p = n.path;
      return true;
    }
  return false;
}

int Make(int argc, char** argv) {
  SynthOptions o;
  std::string out;
  // Options start after the program and command names and are taken two at a time; the test on i +
  // 1 keeps the value inside argv.
  for (int i = 2; i + 1 < argc; i += 2) {
    const char* k = argv[i];
    const char* v = argv[i + 1];
    if (!std::strcmp(k, "--path")) {
      if (!PathNamed(v, &o.path)) return Usage();
    } else if (!std::strcmp(k, "--frames")) {
      o.frames = std::atoi(v);
    } else if (!std::strcmp(k, "--points")) {
      o.points = std::atoi(v);
    } else if (!std::strcmp(k, "--focal")) {
      o.focal = std::atof(v);
    } else if (!std::strcmp(k, "--k1")) {
      o.k1 = std::atof(v);
    } else if (!std::strcmp(k, "--k2")) {
      o.k2 = std::atof(v);
    } else if (!std::strcmp(k, "--noise")) {
      o.noise = std::atof(v);
    } else if (!std::strcmp(k, "--gap")) {
      o.gap = std::atof(v);
    } else if (!std::strcmp(k, "--seed")) {
      o.seed = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
    } else if (!std::strcmp(k, "--width")) {
      o.width = std::atoi(v);
    } else if (!std::strcmp(k, "--height")) {
      o.height = std::atoi(v);
    } else if (!std::strcmp(k, "--out")) {
      out = v;
    } else {
      return Usage();
    }
  }
  // Text that is not a number reads as 0 through atoi or atof, so these range tests reject it for
  // the counts, the sizes and the focal length. The focal length is a divisor when points are
  // placed, and the negated test turns away NaN as well as zero and negatives.
  if (out.empty() || o.frames < 1 || o.points < 1 || o.width < 1 || o.height < 1 ||
      !(o.focal > 0))
    return Usage();
  const SynthProblem s = MakeSynthProblem(o);
  std::string error;
  if (!WriteSynthProblem(s, out, &error)) {
    std::fprintf(stderr, "synthmm: %s\n", error.c_str());
    return 1;
  }
  std::printf("%zu cameras, %zu points, %zu markers, noise RMS %.4f px\n", s.truth.cameras.size(),
              s.truth.points.size(), s.problem.markers.size(), SynthRMS(s));
  return 0;
}

// The file name is argv[2], so options are read from index 3. Width and height go to the loader as
// 0 unless given.
int Read(int argc, char** argv) {
  if (argc < 3) return Usage();
  int width = 0, height = 0;
  for (int i = 3; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--width"))
      width = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--height"))
      height = std::atoi(argv[i + 1]);
    else
      return Usage();
  }
  BundleProblem p;
  std::string error;
  CrankFixture fx;
  int unused = 0;
  // The loader runs only if the file was read, so error holds the message of whichever step failed
  // first.
  if (!ReadBundleFile(argv[2], &p, &error) ||
      !LoadBundleProblem(p, &fx, width, height, &error, &unused)) {
    std::fprintf(stderr, "synthmm: %s\n", error.c_str());
    return 1;
  }
  std::printf("%zu cameras, %zu points, %zu markers (%d unused)\n", p.cameras.size(),
              p.points.size(), p.markers.size(), unused);
  // The layout has to be built before the RMS is evaluated on the fixture.
  if (!BuildLayout(&fx.crank)) {
    std::fprintf(stderr, "synthmm: the problem cannot be laid out for a solve\n");
    return 1;
  }
  // Evaluated ahead of the printf because err is read there too, and the order in which function
  // arguments are evaluated is unspecified.
  const double rms = ParNetRMS(&fx.crank, 0);
  std::printf("RMS %.6f hpix (%.9f half-widths)\n", fx.crank.objTracks[0]->err, rms);
  return 0;
}

}  // namespace

// argc is tested before argv[1] is compared, so a call without a command also ends in the usage
// text.
int main(int argc, char** argv) {
  if (argc >= 2 && !std::strcmp(argv[1], "make")) return Make(argc, argv);
  if (argc >= 2 && !std::strcmp(argv[1], "read")) return Read(argc, argv);
  return Usage();
}
