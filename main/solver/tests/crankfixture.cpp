// CrankFixture: cameras, objects, poses, trackers and observations put
// straight into a Crank, with the arrays Crank::Setup would allocate.
#include "solver/tests/crankfixture.h"

#include <cmath>
#include <cstring>

#include "core/matrix.h"
#include "solver/crank_pvt.h"

namespace {

// An object record on `cam` with its per-frame arrays, as CrankObject::Init
// leaves them.
CrankObject* NewObject(Crank* crank, CrankCamera* cam, int idx) {
  CrankObject* o = new CrankObject;
  o->crank = crank;
  // With no scene behind the fixture, the object's index doubles as its scene row.
  o->row = o->lockRow = o->idx = idx;
  o->camNum = cam->camNum;
  o->lensTrack = cam;
  o->nframe = cam->nframe;
  // The frame list is the camera's own array, shared and not copied, so it must live as long as
  // the object uses it.
  o->frames = cam->frames;
  const size_t n = cam->nframe;
  // Nine doubles a frame for the matrix and three for the position, so frame j starts at 9 * j and
  // 3 * j.
  o->rot = CrankAlloc<double>(9 * n);
  o->pos = CrankAlloc<double>(3 * n);
  o->rotSaved = CrankAlloc<double>(9 * n);
  o->posSaved = CrankAlloc<double>(3 * n);
  // The flags have to start at zero: SetWorldPose reads the old one to decide whether a frame is
  // newly valid.
  o->camValid = CrankAlloc<uint8_t>(n);
  o->scratchA = CrankAlloc<int>(n);
  o->scratchB = CrankAlloc<int>(n);
  // Routines such as HoldSpan::AveragePosition do nothing for an object whose trackers are not set
  // up.
  o->trackersSetUp = o->counted = 1;
  return o;
}

}  // namespace

CrankFixture::CrankFixture() {
  // The Crank keeps a pointer to this fixture's own member, which a copied fixture would leave
  // pointing at the original.
  crank.abortFlag = &stop;
  for (int i = 0; i < 63; ++i) crank.stepLadder[i] = 0;
}

int CrankFixture::AddCamera(int nframe, double fovDeg, int width, int height, int firstFrame) {
  CrankCamera* cam = new CrankCamera;
  cam->crank = &crank;
  // The camera number is its index in lensTracks, taken before the camera is added.
  cam->camNum = crank.lensTracks.Count();
  cam->nframe = nframe;
  cam->frames = CrankAlloc<int>(nframe);
  for (int j = 0; j < nframe; ++j) cam->frames[j] = firstFrame + j;
  cam->zoom = CrankAlloc<double>(nframe);
  cam->zoomSaved = CrankAlloc<double>(nframe);
  cam->lensValid = CrankAlloc<uint8_t>(nframe);
  for (int j = 0; j < nframe; ++j) {
    // zoom is a per-frame factor on focal, so 1 everywhere means a constant field of view.
    cam->zoom[j] = cam->zoomSaved[j] = 1;
    cam->lensValid[j] = 1;
  }
  cam->nLensValid = nframe;
  cam->lensMode = cam->savedLensMode = 1;
  // Dividing by 360 rather than 180 gives half the angle in radians. 90 degrees gives 1 / tan(45°)
  // = 1, and 60 degrees gives about 1.732.
  cam->focal = cam->savedFocal = 1 / std::tan(fovDeg * 3.14159265358979323846 / 360);
  cam->imgWidth = width;
  cam->imgHeight = height;
  cam->aspect = double(width) / height;
  cam->squeeze = 1;
  cam->lens.squashSlope = cam->lensSaved.squashSlope = 1;
  cam->lens.eccen = cam->lensSaved.eccen = 1;
  cam->lens.squashFocal = cam->lensSaved.squashFocal = std::sqrt(3.0);
  crank.lensTracks.Add(cam);

  // The object index is separate from the camera number. After a camera, an object and another
  // camera, the second camera has camNum 1 but object index 2, and the index is what callers get.
  const int idx = crank.objTracks.Count();
  CrankObject* o = NewObject(&crank, cam, idx);
  o->name.Printf("Camera%d", cam->camNum + 1);
  o->kind = OBJ_IS_CAM;
  cam->camTrk = o;
  cam->objs.Add(o);
  crank.objTracks.Add(o);
  return idx;
}

int CrankFixture::AddObject(int camObj, int kind) {
  CrankCamera* cam = crank.objTracks[camObj]->lensTrack;
  const int idx = crank.objTracks.Count();
  CrankObject* o = NewObject(&crank, cam, idx);
  o->kind = kind;
  o->name.Printf("Object%d", idx);
  // Copied once, at creation; a later change to the camera's scale does not reach this object.
  o->posScale = o->savedPosScale = cam->camTrk->posScale;
  cam->objs.Add(o);
  crank.objTracks.Add(o);
  return idx;
}

void CrankFixture::SetWorldPose(int obj, int j, const CrankXform& world) {
  CrankObject* o = crank.objTracks[obj];
  // SetPose converts the world pose to the form the object's kind stores. For a camera-relative
  // object, the camera needs its own pose at frame j first.
  o->SetPose(j, world);
  // Counts a frame only the first time, so posing it again leaves nActFrm unchanged.
  if (!o->camValid[j]) ++o->nActFrm;
  o->camValid[j] = 1;
}

CrankXform CrankFixture::LookAt(const double* eye, const double* target) {
  // Camera axes in world terms: x right, y up, z backwards (away from the target).
  double back[3], right[3], up[3];
  // `eye` and `target` must differ, since the vector between them is divided by its length.
  for (int i = 0; i < 3; ++i) back[i] = eye[i] - target[i];
  auto norm = [](double* v) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i) v[i] /= l;
  };
  norm(back);
  const double worldUp[3] = {0, 0, 1};
  // right = worldUp x back. From (0, -10, 0) towards the origin, back is (0, -1, 0) and right
  // comes out as (1, 0, 0). Looking straight up or down would make this product zero and leave
  // nothing to normalise.
  right[0] = worldUp[1] * back[2] - worldUp[2] * back[1];
  right[1] = worldUp[2] * back[0] - worldUp[0] * back[2];
  right[2] = worldUp[0] * back[1] - worldUp[1] * back[0];
  norm(right);
  // up = back x right. Both are unit vectors at right angles, so the result needs no normalising.
  up[0] = back[1] * right[2] - back[2] * right[1];
  up[1] = back[2] * right[0] - back[0] * right[2];
  up[2] = back[0] * right[1] - back[1] * right[0];
  CrankXform x;
  // World pose: columns are the camera axes in world coordinates.
  for (int i = 0; i < 3; ++i) {
    x.rot[i * 3 + 0] = right[i];
    x.rot[i * 3 + 1] = up[i];
    x.rot[i * 3 + 2] = back[i];
    x.pos[i] = eye[i];
  }
  return x;
}

int CrankFixture::AddTracker(int obj, const double* pos, bool isFar) {
  CrankObject* o = crank.objTracks[obj];
  CrankTracker* t = new CrankTracker;
  t->obj = o;
  t->objRow = o->row;
  // The row counts trackers over the whole Crank, while the value returned at the end is the index
  // in this object's own list, which Observe expects.
  t->row = crank.trackers.Count();
  t->name.Printf("Tracker%d", t->row + 1);
  std::memcpy(t->pos, pos, sizeof t->pos);
  std::memcpy(t->saved, pos, sizeof t->saved);
  std::memcpy(t->lockPos, pos, sizeof t->lockPos);
  t->isFar = t->farAtStart = isFar;
  t->solved = 1;
  t->frameCount = o->nframe;
  // Three floats a frame: u, v and weight. A weight of 0 means the frame is not observed.
  t->obs = CrankAlloc<float>(3 * static_cast<size_t>(o->nframe));
  crank.trackers.Add(t);
  o->trk.Add(t);
  return o->trk.Count() - 1;
}

void CrankFixture::Observe(int obj, int trk, int j, double u, double v, double weight) {
  CrankObject* o = crank.objTracks[obj];
  CrankTracker* t = o->trk[trk];
  float* ob = t->obs + 3 * j;
  const bool was = ob[2] != 0;
  ob[0] = static_cast<float>(u);
  ob[1] = static_cast<float>(v);
  ob[2] = static_cast<float>(weight);
  const bool is = weight != 0;
  // Adds only the change in state: observing a frame again adds 0, and setting its weight to 0
  // takes 1 away.
  t->validCount += int(is) - int(was);
  o->obsCount += int(is) - int(was);
  // The whole track is scanned again because clearing an end frame can shrink the span. With no
  // weighted frame left, both ends stay at -1.
  t->firstObs = t->lastObs = -1;
  for (int k = 0; k < t->frameCount; ++k)
    if (t->obs[3 * k + 2] != 0) {
      if (t->firstObs < 0) t->firstObs = k;
      t->lastObs = k;
    }
}

bool CrankFixture::ProjectPoint(int obj, const double* world, int j, double* u, double* v) const {
  const CrankObject* o = crank.objTracks[obj];
  const CrankCamera* cam = o->lensTrack;
  const CrankObject* c = cam->camTrk;
  const double* r = c->rot + 9 * j;
  const double* p = c->pos + 3 * j;
  double d[3], cc[3];
  // The camera stores world-to-camera rotation, so the offset from the camera position is
  // multiplied by it directly.
  for (int i = 0; i < 3; ++i) d[i] = world[i] - p[i];
  for (int i = 0; i < 3; ++i) cc[i] = r[i * 3] * d[0] + r[i * 3 + 1] * d[1] + r[i * 3 + 2] * d[2];
  // The camera looks along -z. This also rejects points in the camera's own plane, where the
  // division below would be by zero; u and v are then left unset.
  if (cc[2] >= 0) return false;
  const double f = cam->focal * cam->zoom[j];
  *u = f * cc[0] / -cc[2];
  *v = -f * cam->aspect * cc[1] / -cc[2];
  return true;
}

void CrankFixture::ProjectAll() {
  for (CrankObject* o : crank.objTracks) {
    for (int ti = 0; ti < o->trk.Count(); ++ti) {
      CrankTracker* t = o->trk[ti];
      for (int j = 0; j < o->nframe; ++j) {
        // A moving object needs a valid pose of its own and a valid camera pose at the same frame.
        if (!o->camValid[j] || !o->lensTrack->camTrk->camValid[j]) continue;
        double world[3];
        if (o->kind == OBJ_IS_CAM) {
          std::memcpy(world, t->pos, sizeof world);
        } else {
          CrankXform w;
          o->GetWorldXform(&w, j);
          for (int i = 0; i < 3; ++i)
            world[i] = w.rot[i * 3] * t->pos[0] + w.rot[i * 3 + 1] * t->pos[1] +
                       w.rot[i * 3 + 2] * t->pos[2] + w.pos[i];
        }
        double u, v;
        // The image runs from -1 to 1 on both axes. A frame that fails the test is left as it was,
        // so an observation entered there earlier remains.
        if (ProjectPoint(o->idx, world, j, &u, &v) && std::fabs(u) <= 1 && std::fabs(v) <= 1)
          Observe(o->idx, ti, j, u, v);
      }
    }
  }
}

LensChannel* CrankFixture::AddLensChannel(int camObj, int param, int kind, const int* keyFrames,
                                          const double* values, int keyCount) {
  CrankCamera* cam = crank.objTracks[camObj]->lensTrack;
  LensChannel* c = new LensChannel;
  c->crank = &crank;
  c->camera = cam;
  c->objRow = cam->objRow;
  c->shotRow = cam->shotRow;
  c->frameCount = cam->nframe;
  c->param = param;
  c->kind = kind;
  c->keyCount = keyCount;
  c->keys = CrankAlloc<LensKey>(keyCount);
  for (int k = 0; k < keyCount; ++k) {
    c->keys[k].frame = keyFrames[k];
    c->keys[k].value = c->keys[k].saved = values[k];
    // -1 marks a key that has no column in the solve yet.
    c->keys[k].col = -1;
  }
  if (kind == ALPMODE_PERFRAME) {
    c->perFrame = CrankAlloc<LensFrameVal>(cam->nframe);
    for (int j = 0; j < cam->nframe; ++j)
      c->perFrame[j].value = c->perFrame[j].saved = keyCount ? values[0] : 0;
    // Numbers the per-frame channels of this camera from 0 and counts them in the same step.
    c->pfCol = cam->nPfLens++;
  }
  // A keyed channel with a single key is constant, so it does not count as animated.
  if (kind == ALPMODE_PERFRAME || keyCount > 1) cam->anyAnimated = 1;
  cam->advChans.Add(c);
  return c;
}
