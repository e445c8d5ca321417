/*
 * Greys an image, runs the AprilTag library over it and wraps the findings as script values. A
 * detector object shares a counted core holding the library's detector and family; Analyze puts
 * each detection in a counted record, shared by a result object and its copies. Attributes are
 * worked out from the record when read, so a pose follows the field of view, tag size and image
 * size set at that moment. The first two start at 0, so a script sets both before reading the
 * pose. The last object to let go of a core or record deletes it.
 */
#include "script/aprilthing.h"

#include <apriltag/apriltag.h>
#include <apriltag/common/image_u8.h>
#include <apriltag/common/timeprofile.h>
#include <apriltag/common/zarray.h>
#include <apriltag/tag16h5.h>
#include <apriltag/tag25h9.h>
#include <apriltag/tag36h11.h>
#include <apriltag/tagCircle21h7.h>
#include <apriltag/tagCircle49h12.h>
#include <apriltag/tagCustom48h12.h>
#include <apriltag/tagStandard41h12.h>
#include <apriltag/tagStandard52h13.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "core/parallel.h"
#include "core/svd.h"
#include "image/imgbuffer.h"
#include "script/imagething.h"
#include "script/listthing.h"
#include "script/geomthings.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

// create and destroy must belong to the same family, since the core's destructor takes destroy
// from the row Init used. Row order is the script numbering less one: script number 3 is row 2,
// tag36h11.
struct FamilyEntry {
  const char* name;
  apriltag_family_t* (*create)();
  void (*destroy)(apriltag_family_t*);
  int bits;
};

// Two correctable bits for the small families. The two largest build
// lookup tables of several gigabytes at 2 bits, so they correct 1.
const FamilyEntry kFamilies[] = {
    {"tag16h5", tag16h5_create, tag16h5_destroy, 2},
    {"tag25h9", tag25h9_create, tag25h9_destroy, 2},
    {"tag36h11", tag36h11_create, tag36h11_destroy, 2},
    {"tagCircle21h7", tagCircle21h7_create, tagCircle21h7_destroy, 2},
    {"tagCircle49h12", tagCircle49h12_create, tagCircle49h12_destroy, 1},
    {"tagCustom48h12", tagCustom48h12_create, tagCustom48h12_destroy, 2},
    {"tagStandard41h12", tagStandard41h12_create, tagStandard41h12_destroy, 2},
    {"tagStandard52h13", tagStandard52h13_create, tagStandard52h13_destroy, 1},
};
constexpr int kFamilyCount = 8;
// Row 6 is tagStandard41h12; inserting a row before it would move the fallback.
constexpr int kFallbackFamily = 6;

int FamilyIndex(int number) { return number >= 0 && number < kFamilyCount ? number : kFallbackFamily; }

// Rows to grey over the pool, each thread with its own colour row.
class APTDetMonoTask : public ParallelTask {
public:
  // threads must exceed the highest index passed to Run, as it sets the number of row buffers. A
  // buffer is 3 bytes per pixel rounded up to 64, plus a spare 64: 100 pixels take 300 bytes and
  // get 384.
  APTDetMonoTask(ImgBuffer* image, uint8_t* grey, int stride, int threads)
      : image(image), grey(grey), width(image->Wid()), stride(stride),
        rowBytes(((3 * image->Wid() + 127) / 64) * 64), rows(static_cast<size_t>(threads)) {}
  // No lock is needed: a thread touches its own buffer and the output rows it was handed.
  void Run(int first, int count, int threadIndex) override {
    std::vector<uint8_t>& row = rows[static_cast<size_t>(threadIndex)];
    if (row.size() < static_cast<size_t>(rowBytes)) row.resize(static_cast<size_t>(rowBytes));
    for (int y = first; y < first + count; ++y) {
      image->GetRow8(0, y, width, row.data());
      uint8_t* out = grey + static_cast<size_t>(y) * stride;
      for (int x = 0; x < width; ++x) {
        const uint8_t* p = &row[static_cast<size_t>(3) * x];
        // The weights add up to 4, so white stays (255 + 510 + 255) / 4 = 255 and fits the byte.
        out[x] = static_cast<uint8_t>((p[0] + 2 * p[1] + p[2]) / 4);
      }
    }
  }

private:
  ImgBuffer* image;
  uint8_t* grey;
  int width, stride, rowBytes;
  std::vector<std::vector<uint8_t>> rows;
};

// Each line gives milliseconds since the start, then since the stamp before: stamps at 2000 and
// 5000 microseconds read 2.000 2.000 and 5.000 3.000.
std::string Profile(const timeprofile_t* tp) {
  std::string text;
  if (!tp || !tp->stamps) return text;
  int64_t last = tp->utime;
  for (int i = 0; i < zarray_size(tp->stamps); ++i) {
    struct timeprofile_entry* e;
    zarray_get_volatile(tp->stamps, i, &e);
    char line[96];
    CFormat(line, sizeof line, "%2d %9.3lf %9.3lf %s\n", i, (e->utime - tp->utime) / 1000.0,
                  (e->utime - last) / 1000.0, e->name);
    text += line;
    last = e->utime;
  }
  return text;
}

}  // namespace

const char* AprilFamilyName(int number) { return kFamilies[FamilyIndex(number)].name; }
int AprilCorrectableBits(int number) { return kFamilies[FamilyIndex(number)].bits; }

// Returns the core with no references; the first detector object to wrap it makes the count 1.
AprilDetectorCore* AprilDetectorCore::Init(int number) {
  auto* core = new AprilDetectorCore;
  core->familyNumber = number;
  core->familyIndex = FamilyIndex(number);
  const FamilyEntry& entry = kFamilies[core->familyIndex];
  core->family = entry.create();
  core->detector = apriltag_detector_create();
  apriltag_detector_add_family_bits(core->detector, core->family, entry.bits);
  return core;
}

// The detector goes first because destroying it still reaches into the families added to it, and
// does not free them.
AprilDetectorCore::~AprilDetectorCore() {
  if (detector) apriltag_detector_destroy(detector);
  if (family) kFamilies[familyIndex].destroy(family);
}

void AprilGreyRows(ImgBuffer* image, uint8_t* grey, int stride) {
  const int h = image->Hei();
  const int threads = ThePool ? std::max(1, PoolThreadCount) : 1;
  APTDetMonoTask task(image, grey, stride, threads);
  // About two portions of rows per thread, rounded up: 1080 rows on 8 threads give 1095 / 16 = 68.
  const int quantum = std::max(1, (h + 2 * threads - 1) / (2 * threads));
  ParallelPool::Run(ThePool, &task, 0, h, quantum);
}

// Each record takes over one library detection and keeps the image size the pose needs later. The
// result counts entries already in out as well as the new ones.
int AprilDetectorCore::Detect(ImgBuffer* image, std::vector<AprilDetection*>* out) {
  const int w = image->Wid(), h = image->Hei();
  image_u8_t* grey = image_u8_create_stride(static_cast<unsigned>(w), static_cast<unsigned>(h),
                                            static_cast<unsigned>((w + 3) / 4 * 4));
  AprilGreyRows(image, grey->buf, grey->stride);
  zarray_t* found = apriltag_detector_detect(detector, grey);
  for (int i = 0; i < zarray_size(found); ++i) {
    apriltag_detection_t* det;
    zarray_get(found, i, &det);
    auto* record = new AprilDetection;
    record->detection = det;
    record->imageWidth = w;
    record->imageHeight = h;
    out->push_back(record);
  }
  // Frees the array alone; the detections it pointed to now belong to the records.
  zarray_destroy(found);
  image_u8_destroy(grey);
  return static_cast<int>(out->size());
}

AprilDetection::~AprilDetection() {
  if (detection) apriltag_detection_destroy(detection);
}

namespace {

// A settable attribute's number; false for any other value.
bool NumberOf(TmsRef* value, double* out) {
  if (!value || value->Kind() != kTmsNumber) return false;
  *out = value->ToDouble();
  return true;
}

TmsRef* Number(Tamsel* interp, int line, double v) { return NewDoubleThing(interp, line, v); }

TmsRef* Point(Tamsel* interp, int line, double x, double y) {
  const double uv[2] = {x, y};
  return NewPointThing(interp, uv, line);
}

}  // namespace

QilAprilDetThing::QilAprilDetThing(Tamsel* interp, int line, AprilDetectorCore* core)
    : TmsRef(interp, line), core(core) {
  ++core->references;
}

QilAprilDetThing::~QilAprilDetThing() {
  if (--core->references <= 0) delete core;
}

// The copy shares the core, so a setting changed through either object shows in both.
TmsRef* QilAprilDetThing::Clone() { return new QilAprilDetThing(interp, line, core); }

// Detectors are equal when they share a core, so an object equals its copies; otherwise the order
// is merely that of addresses.
double QilAprilDetThing::Compare(TmsRef* other) {
  auto* o = dynamic_cast<QilAprilDetThing*>(other);
  if (!o) return TmsRef::Compare(other);
  return core < o->core ? -1 : core > o->core ? 1 : 0;
}

void QilAprilDetThing::Describe(char* buf) { std::snprintf(buf, 256, "QilAprilDet %p", static_cast<void*>(core)); }

TmsRef* QilAprilDetThing::GetAttr(const char* name, int at) {
  const std::string n = name;
  apriltag_detector_t* td = core->detector;
  Tamsel* in = interp;
  // The number as asked, not the family made: AprilTagDetector with 9 makes tagStandard41h12 and
  // still reads 9 here, while NewAprilDetectorThing passes on -1 for 9, which reads 0.
  if (n == "family") return Number(in, at, core->familyNumber + 1);
  if (n == "familyName") return NewStringThing(in, core->family->name, at);
  if (n == "totalWidth") return Number(in, at, core->family->total_width);
  if (n == "widthAtBorder") return Number(in, at, core->family->width_at_border);
  if (n == "threads") return Number(in, at, td->nthreads);
  if (n == "decimate") return Number(in, at, td->quad_decimate);
  if (n == "blur") return Number(in, at, td->quad_sigma);
  if (n == "sharpen") return Number(in, at, td->decode_sharpening);
  if (n == "profile") return NewStringThing(in, Profile(td->tp).c_str(), at);
  return TmsRef::GetAttr(name, at);
}

int QilAprilDetThing::SetAttr(const char* name, TmsRef* value, TmsRef* target) {
  const std::string n = name;
  double v;
  apriltag_detector_t* td = core->detector;
  if (!NumberOf(value, &v)) return TmsRef::SetAttr(name, value, target);
  if (n == "threads") {
    // Scripts are outside input: a count past the processors only costs.
    const double most = std::max(1, NumProcessors);
    // NaN is replaced first because clamp would let it through to lround. With 8 processors 100
    // becomes 8, 0 becomes 1 and 3.6 becomes 4.
    td->nthreads = static_cast<int>(std::lround(std::clamp(std::isnan(v) ? 1.0 : v, 1.0, most)));
  } else if (n == "decimate") {
    td->quad_decimate = static_cast<float>(v);
  } else if (n == "blur") {
    td->quad_sigma = static_cast<float>(v);
  } else if (n == "sharpen") {
    td->decode_sharpening = v;
  } else {
    return TmsRef::SetAttr(name, value, target);
  }
  return 1;
}

// Analyze with exactly one image is handled here and anything else goes to the base class. An
// image without tags gives an empty list, not null.
TmsRef* QilAprilDetThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  QilImageThing* image = args.Count() == 1 ? AsImageThing(args[0]) : nullptr;
  if (std::strcmp(name, "Analyze") != 0 || !image) return TmsRef::Call(name, args, at);
  if (!image->image) {
    Tamsel::ExecError(interp, "No image to process with AprilTags", at);
    return nullptr;
  }
  std::vector<AprilDetection*> found;
  core->Detect(image->image, &found);
  ListThing* list = NewListThing(interp, at);
  list->ReserveElements(static_cast<int>(found.size()));
  for (AprilDetection* record : found)
    list->InsertElement(list->ElementCount(), new QilAprilResThing(interp, at, record));
  return list;
}

QilAprilResThing::QilAprilResThing(Tamsel* interp, int line, AprilDetection* record)
    : TmsRef(interp, line), record(record) {
  ++record->references;
}

QilAprilResThing::~QilAprilResThing() {
  if (--record->references <= 0) delete record;
}

// Copies share the record, so setting fov on one changes the pose of the others.
TmsRef* QilAprilResThing::Clone() { return new QilAprilResThing(interp, line, record); }

double QilAprilResThing::Compare(TmsRef* other) {
  auto* o = dynamic_cast<QilAprilResThing*>(other);
  if (!o) return TmsRef::Compare(other);
  return record < o->record ? -1 : record > o->record ? 1 : 0;
}

void QilAprilResThing::Describe(char* buf) { std::snprintf(buf, 256, "QilAprilRes %p", static_cast<void*>(record)); }

namespace {

// The camera pose of a tag's square (-1..1) from its homography: the
// first two columns of K^-1 H scaled to unit length are the rotation's,
// the third the translation; the tag lies in front (negative z). The
// rotation is made orthonormal by the closest rotation, U V^T.
void HomographyToPose(const matd_t* H, double fx, double fy, double cx, double cy, double R[3][3], double t[3]) {
  auto h = [H](int i, int j) { return MATD_EL(H, i, j); };
  // K^-1 H worked out by hand: the image centre times row 2 is taken from rows 0 and 1, which are
  // divided by the focal lengths; row 2 stays.
  double c0[3] = {(h(0, 0) - cx * h(2, 0)) / fx, (h(1, 0) - cy * h(2, 0)) / fy, h(2, 0)};
  double c1[3] = {(h(0, 1) - cx * h(2, 1)) / fx, (h(1, 1) - cy * h(2, 1)) / fy, h(2, 1)};
  t[0] = (h(0, 2) - cx * h(2, 2)) / fx;
  t[1] = (h(1, 2) - cy * h(2, 2)) / fy;
  t[2] = h(2, 2);
  const double l0 = std::sqrt(c0[0] * c0[0] + c0[1] * c0[1] + c0[2] * c0[2]);
  const double l1 = std::sqrt(c1[0] * c1[0] + c1[1] * c1[1] + c1[2] * c1[2]);
  // A homography is known only up to a factor, and noise makes the two columns differ in length,
  // so both are divided by the geometric mean: lengths 4 and 1 give s = 0.5.
  double s = 1.0 / std::sqrt(l0 * l1);
  // H and -H map points alike, so the sign is free: t[2] = 2 with s = 0.5 turns s into -0.5 and
  // puts the tag at z = -1.
  if (t[2] > 0) s = -s;
  for (int i = 0; i < 3; ++i) {
    c0[i] *= s;
    c1[i] *= s;
    t[i] *= s;
  }
  // The cross product completes a right-handed frame, so the closest rotation does not mirror.
  const double c2[3] = {c0[1] * c1[2] - c0[2] * c1[1], c0[2] * c1[0] - c0[0] * c1[2], c0[0] * c1[1] - c0[1] * c1[0]};
  double a[9], v[9], w[3];
  for (int i = 0; i < 3; ++i) {
    a[3 * i] = c0[i];
    a[3 * i + 1] = c1[i];
    a[3 * i + 2] = c2[i];
  }
  // The decomposition replaces a with U, so the fallback reads the scaled columns from c0, c1 and
  // c2, which are not made orthonormal.
  if (SingularValueDecompose(a, v, 3, 3, w, nullptr) != -1 || !std::isfinite(w[0])) {
    for (int i = 0; i < 3; ++i) R[i][0] = c0[i], R[i][1] = c1[i], R[i][2] = c2[i];
    return;
  }
  // Leaving the singular values w out of the product is what removes stretch and skew.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) R[i][j] = a[3 * i] * v[3 * j] + a[3 * i + 1] * v[3 * j + 1] + a[3 * i + 2] * v[3 * j + 2];
}

// Rows A, B, C are the pose's rotation rows, the position its translation
// in the script's units.
TmsRef* Pose(Tamsel* interp, int line, const AprilDetection& r) {
  const double cx = r.imageWidth / 2.0, cy = r.imageHeight / 2.0;
  // Half the width over the tangent of half the horizontal angle, in pixels: 1920 wide at 90
  // degrees gives 960 / 1 = 960.
  const double f = cx / std::tan(r.fov / 2);
  double R[3][3], t[3], e[12];
  // The tag has negative z, so with -f for x and f for y, x grows to the right of the image and y
  // upwards.
  HomographyToPose(r.detection->H, -f, f, cx, cy, R, t);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) e[3 * i + j] = R[i][j];
    // The tag's square runs from -1 to 1, so one unit is half its side: t = -10 with a tagSize of
    // 0.2 becomes -1.
    e[9 + i] = t[i] * r.tagSize / 2;
  }
  return NewTransformThing(interp, e, line);
}

}  // namespace

TmsRef* QilAprilResThing::GetAttr(const char* name, int at) {
  const std::string n = name;
  const apriltag_detection_t* d = record->detection;
  Tamsel* in = interp;
  if (n == "which") return Number(in, at, d->id);
  if (n == "errbits") return Number(in, at, d->hamming);
  if (n == "quality") return Number(in, at, d->decision_margin / 255.0);
  if (n == "center") return Point(in, at, d->c[0], d->c[1]);
  if (n == "imgwid") return Number(in, at, record->imageWidth);
  if (n == "imghei") return Number(in, at, record->imageHeight);
  if (n == "fov") return Number(in, at, record->fov * 180 / M_PI);
  if (n == "tagsize") return Number(in, at, record->tagSize);
  if (n == "pose") return Pose(in, at, *record);
  return TmsRef::GetAttr(name, at);
}

int QilAprilResThing::SetAttr(const char* name, TmsRef* value, TmsRef* target) {
  const std::string n = name;
  double v;
  if (!NumberOf(value, &v)) return TmsRef::SetAttr(name, value, target);
  // These writes change the shared record and through it the pose; the centre, corners and Map
  // keep the detection's own pixel values. An fov of 90 is stored as 1.5708.
  if (n == "imgwid") record->imageWidth = TmsToInt(v);
  else if (n == "imghei") record->imageHeight = TmsToInt(v);
  else if (n == "fov") record->fov = v * M_PI / 180;
  else if (n == "tagsize") record->tagSize = v;
  else return TmsRef::SetAttr(name, value, target);
  return 1;
}

TmsRef* QilAprilResThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  TmsRef* arg = args.Count() == 1 && args[0] ? args[0]->Evaluate() : nullptr;
  const apriltag_detection_t* d = record->detection;
  if (arg && std::strcmp(name, "Corner") == 0 && arg->Kind() == kTmsNumber) {
    // Rounded and range-checked as a double, so NaN or a huge value never reaches the cast to int.
    // 0 is the centre, 1 to 4 are d->p[0] to d->p[3].
    const double i = std::nearbyint(arg->ToDouble());
    // Only the centre and the four corners exist.
    if (i >= 0 && i <= 4) {
      const int k = static_cast<int>(i);
      return k == 0 ? Point(interp, at, d->c[0], d->c[1]) : Point(interp, at, d->p[k - 1][0], d->p[k - 1][1]);
    }
  }
  if (arg && std::strcmp(name, "Map") == 0 && arg->Kind() == kTmsPoint) {
    double p[12];
    arg->GetComponents(p);
    const matd_t* H = d->H;
    const double x = p[0], y = p[1];
    // Map takes tag coordinates, -1 to 1 across the square, to pixels, and dividing by dz is the
    // perspective step. Point (0, 0) gives H(0,2) / H(2,2) and H(1,2) / H(2,2), the tag's centre.
    const double dz = MATD_EL(H, 2, 0) * x + MATD_EL(H, 2, 1) * y + MATD_EL(H, 2, 2);
    return Point(interp, at, (MATD_EL(H, 0, 0) * x + MATD_EL(H, 0, 1) * y + MATD_EL(H, 0, 2)) / dz,
                 (MATD_EL(H, 1, 0) * x + MATD_EL(H, 1, 1) * y + MATD_EL(H, 1, 2)) / dz);
  }
  return TmsRef::Call(name, args, at);
}

QilAprilDetThing* AprilTagDetector(Tamsel* interp, double n, int line) {
  return new QilAprilDetThing(interp, line, AprilDetectorCore::Init(TmsToInt(n) - 1));
}

TmsRef* NewAprilDetectorThing(Tamsel* interp, int family, int line) {
  return new QilAprilDetThing(interp, line, AprilDetectorCore::Init(family >= 1 && family <= kFamilyCount ? family - 1 : -1));
}
