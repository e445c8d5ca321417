/*
 * Runs texture extraction on the scene: it reads settings, geometry, camera and footage from the
 * rows, feeds them to MulTexGen frame by frame and stores the finished textures. ComputeTextures,
 * RecomputeAllTextures and the worker behind the progress dialog lead to Compute, which picks the
 * shots and calls RunShot for them. RunShot creates the buffers, walks the frames and stores
 * results only after the last one, so a run stopped midway stores nothing for that shot. Scene
 * writes and the message box go through OnMain, since the caller may be a worker thread.
 */
#include "mesh/texextract.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/analyticsfields.h"
#include "core/progresswork.h"
#include "core/base/globals.h"
#include "core/transform.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "mesh/data/meshrow.h"
#include "mesh/texgen.h"
#include "mesh/texstore.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "roto/access/rotohooks.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/lens/lenscache.h"
#include "scene/memlimit.h"
#include "scene/qili.h"
#include "ui/analytics.h"

namespace {

// Read without a lock during a run, so it has to be set before one starts.
TextureRunHooks gHooks;

// Bytes a texel costs in one run: its accumulation record and its stored
// texture.
constexpr int64_t kRunBytesPerTexel = MTGTextureBuffer::kBytesPerTexel + 16;

// Runs fn on the main thread (at once when already there).
void OnMain(const std::function<void()>& fn) {
  // The captureless lambda converts to a plain callback, and only the address of fn travels with
  // it. The callers' lambdas capture locals by reference, so this relies on the call returning
  // after the callback has run.
  CallOnMainThread(
      [](void* data) -> LRESULT {
        (*static_cast<const std::function<void()>*>(data))();
        return 1;
      },
      const_cast<std::function<void()>*>(&fn));
}

// The stored type is tested first, so an unset field or one of another type yields the fallback
// instead of being read as an int.
int MeshInt(QilI* s, int mesh, int field, int fallback) {
  return s->GetSafeType(A_MESH, mesh, field) == DT_INT ? s->GetInt(A_MESH, mesh, field) : fallback;
}

double MeshDouble(QilI* s, int mesh, int field, double fallback) {
  return s->GetSafeType(A_MESH, mesh, field) == DT_DBL ? s->GetDouble(A_MESH, mesh, field) : fallback;
}

int ShotInt(QilI* s, int shot, int field, int fallback) {
  return s->GetSafeType(A_SHOT, shot, field) == DT_INT ? s->GetInt(A_SHOT, shot, field) : fallback;
}

// An enable track (DT_ENABLE words by frame, low 31 bits the frame, top bit
// on from there): on at f when its latest entry at or before f is on.
bool EnabledAt(QilI* s, int table, int row, int field, int f) {
  const int n = s->GetSafeCount(table, row, field);
  bool on = false;
  for (int i = 0; i < n; i++) {
    uint32_t w = 0;
    s->Get(DT_ENABLE, &w, 4, table, row, field, i);
    // Relies on the entries being in frame order. With on at 10 and off at 20, frame 5 gives
    // false, 15 gives true and 20 gives false.
    if (int(w & 0x7FFFFFFFu) > f) break;
    on = EnableState(w);
  }
  return on;
}

// The shot's camera: the first object row on the shot that hosts itself.
int ShotCamera(QilI* s, int shot) {
  for (int o = 0, n = s->GetSafeCount(A_OBJ); o < n; o++)
    if (s->GetSafeType(A_OBJ, o, ObjF::Host) == DT_INT && s->GetInt(A_OBJ, o, ObjF::Host) == o &&
        s->GetSafeType(A_OBJ, o, ObjF::Shot) == DT_INT && s->GetInt(A_OBJ, o, ObjF::Shot) == shot)
      return o;
  // With no camera RunShot visits the frames but projects none of them.
  return -1;
}

// A row-vector transform (p' = p M + t) as the engine's column form.
void ToColumns(const Transform& t, double out[12]) {
  for (int r = 0; r < 3; r++) {
    // The 3 x 3 part is transposed and the translation moves from the last row to the last column:
    // m[1] lands in out[4], m[9] in out[3].
    for (int c = 0; c < 3; c++) out[4 * r + c] = t.m[3 * c + r];
    out[4 * r + 3] = t.m[9 + r];
  }
}

void Message(QilI* s, const char* text) {
  if (gHooks.message) {
    gHooks.message(s, text);
    return;
  }
  OnMain([&] { MessageBox(nullptr, text, "Texture extraction", MB_OK | MB_ICONWARNING); });
}

// A mesh's geometry, read once a run (it does not change inside the hold).
struct MeshData {
  // Three values per vertex, before the mesh's Scale is applied; Build multiplies it in.
  std::vector<double> verts;
  // Three vertex indices per face, stored unchecked; Build skips a face whose index is out of
  // range.
  std::vector<int> faces;
  // Either one pair per vertex or empty, never a partial set.
  std::vector<float> texCoords;
};

void ReadMeshData(QilI* s, int mesh, MeshData* out) {
  const int nv = s->GetSafeCount(A_MESH, mesh, MeshF::Vertices);
  // A negative count would turn into a huge size_t, so it is raised to 0 first.
  out->verts.resize(size_t(std::max(nv, 0)) * 3);
  for (int i = 0; i < nv; i++) {
    Vector v{};
    s->Get(DT_VECTOR, &v, sizeof v, A_MESH, mesh, MeshF::Vertices, i);
    out->verts[3 * i] = v.x, out->verts[3 * i + 1] = v.y, out->verts[3 * i + 2] = v.z;
  }
  const int nf = s->GetSafeCount(A_MESH, mesh, MeshF::Faces);
  out->faces.resize(size_t(std::max(nf, 0)) * 3);
  for (int i = 0; i < nf; i++) {
    Face f{};
    s->Get(DT_FACE, &f, sizeof f, A_MESH, mesh, MeshF::Faces, i);
    std::copy(f.v, f.v + 3, &out->faces[3 * i]);
  }
  const int nt = s->GetSafeCount(A_MESH, mesh, MeshF::TexCoords);
  out->texCoords.clear();
  // Coordinates are taken only when there is one per vertex. Otherwise the list stays empty,
  // RunShot passes null, and Build lays the texture out by the vertices' positions in the frame.
  if (nt == nv && nv > 0) {
    out->texCoords.resize(size_t(nt) * 2);
    for (int i = 0; i < nt; i++) {
      Point p{};
      s->Get(DT_POINT, &p, sizeof p, A_MESH, mesh, MeshF::TexCoords, i);
      out->texCoords[2 * i] = float(p.x), out->texCoords[2 * i + 1] = float(p.y);
    }
  }
}

// The shot's garbage outlines at f: splines listed on the shot, of no
// object, not ignored and enabled at f, each closed.
void GarbageOutlines(QilI* s, int shot, int f, std::vector<std::vector<double>>* out) {
  out->clear();
  const RotoHooks& hooks = GetRotoHooks();
  if (!hooks.outline) return;
  for (int i = 0, n = s->GetSafeCount(A_SHOT, shot, ShotF::Splines); i < n; i++) {
    const int sp = s->GetInt(A_SHOT, shot, ShotF::Splines, i);
    // The shot's list holds spline row numbers; one outside the spline table is passed over.
    if (sp < 0 || sp >= s->GetSafeCount(A_SPLINE)) continue;
    if (s->GetSafeType(A_SPLINE, sp, SplF::Object) == DT_INT && s->GetInt(A_SPLINE, sp, SplF::Object) >= 0) continue;
    if (s->GetSafeType(A_SPLINE, sp, SplF::Ignored) == DT_INT && s->GetInt(A_SPLINE, sp, SplF::Ignored) != 0) continue;
    if (!EnabledAt(s, A_SPLINE, sp, SplF::Enables, f)) continue;
    std::vector<double> uv, params;
    hooks.outline(s, sp, f, 0.001, &uv, &params);
    // Six values are three points, the least that can enclose an area.
    if (uv.size() < 6) continue;
    // Repeats the first point at the end when the outline is open. An open triangle grows from 6
    // to 8 values, which is the smallest outline InGarbage looks at.
    if (uv[0] != uv[uv.size() - 2] || uv[1] != uv.back()) {
      uv.push_back(uv[0]);
      uv.push_back(uv[1]);
    }
    out->push_back(std::move(uv));
  }
}

// What the usage record of a finished texture reports of its run.
struct RunFacts {
  // The source size and garbage count are overwritten with each projected frame, so the record
  // shows those of the last one.
  int srcWidth = 0, srcHeight = 0, isVR = 0, garbage = 0, blocking = 0, meshes = 0;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

void TextureRecord(QilI* s, int m, const MTGMesh& job, const MTGTextureBuffer& buf, const RunFacts& run) {
  AnalyticsFields f;
  f.AddInt("SrcWidth", run.srcWidth);
  f.AddInt("SrcHeight", run.srcHeight);
  f.AddInt("TxWidth", buf.width);
  f.AddInt("TxHeight", buf.height);
  f.Add("OutFormat", DepthCodeName(MeshInt(s, m, MeshF::TexFormat, 0)));
  f.AddInt("NTriangles", s->GetSafeCount(A_MESH, m, MeshF::Faces));
  f.Add("AnimatedDistortion", "no");
  f.Add("IsVR", run.isVR ? "yes" : "no");
  f.Add("HasAlpha", buf.useAlpha ? "yes" : "no");
  f.Add("CreateAlpha", buf.mode != 0 ? "yes" : "no");
  f.Add("TiltLimit", "%.10g", job.tiltCos);
  f.Add("TiltFalloff", "%.10g", job.falloff);
  f.AddInt("DistanceWeighting", job.distanceWeighting);
  f.AddInt("FilterType", job.filter);
  f.AddInt("GarbageSplines", run.garbage);
  // The count covers the scene's blocking meshes, so this mesh is taken off when it blocks too: 3
  // blockers including this one report 2.
  f.AddInt("BlockingMeshes", run.blocking - (MeshInt(s, m, MeshF::TexBlockingMode, 0) != 0));
  f.AddInt("TotalMeshes", run.meshes);
  f.Add("RuntimeSec", "%.3f", std::chrono::duration<double>(std::chrono::steady_clock::now() - run.start).count());
  Analytics::Write(&TheAnalytics, "TextureGen", f, nullptr);
}

ImgBuffer* FetchFrame(QilI* s, int shot, int f) {
  // The caller owns a reference to a returned image and has to release it; null makes RunShot skip
  // the frame.
  return gHooks.frame ? gHooks.frame(s, shot, f) : s->GetShotFrame(shot, f, 0);
}

// One run over one shot; target -1 for every mesh that takes its texture
// from the shot. 1 done, 0 stopped or refused.
int RunShot(QilI* s, int shot, int target, const std::function<bool()>& stopped, std::atomic<double>* progress) {
  const int nm = s->GetSafeCount(A_MESH);
  // An unset range becomes 0 to -1, which visits no frame.
  const int first = ShotInt(s, shot, ShotF::Start, 0), last = ShotInt(s, shot, ShotF::Stop, -1);
  const int keepAlpha = ShotInt(s, shot, ShotF::KeepAlpha, 0) != 0;
  const int vr = ShotInt(s, shot, ShotF::VrMode, 0) & 1;
  const double aspect = s->GetSafeType(A_SHOT, shot, ShotF::ImageAspect) == DT_DBL
                            ? s->GetDouble(A_SHOT, shot, ShotF::ImageAspect)
                            : 1.0;
  const int camera = ShotCamera(s, shot);
  // Stays 0 without a camera or a stored value, and Build then leaves distance out of the weights.
  const double worldSize =
      camera >= 0 && s->GetSafeType(A_OBJ, camera, ObjF::WorldSize) == DT_DBL ? s->GetDouble(A_OBJ, camera, ObjF::WorldSize) : 0;
  RunFacts facts;
  facts.isVR = vr;
  facts.meshes = nm;
  MulTexGen run;
  // One job per mesh row, participating or not, so a job index is also a mesh row. The buffers are
  // sized once here because job.accum points into the vector; resizing it later would leave those
  // pointers dangling.
  run.jobs.resize(nm);
  run.buffers.assign(nm, MTGTextureBuffer());
  std::vector<MeshData> data(nm);
  std::vector<MTGJobSpec> specs(nm);
  std::vector<int> participates(nm);
  // One budget for the whole run: each participating mesh takes its share below, so several
  // textures that fit singly can still be refused together.
  int64_t budget = gHooks.budgetBytes > 0 ? gHooks.budgetBytes : SceneReadLimit();
  for (int m = 0; m < nm; m++) {
    MTGMesh& job = run.jobs[m];
    participates[m] = (target < 0 || m == target) && MeshInt(s, m, MeshF::TextureMode, 0) != 0 &&
                      MeshInt(s, m, MeshF::TexShot, -1) == shot;
    job.texWidth = MeshInt(s, m, MeshF::TexXRes, 0);
    job.texHeight = MeshInt(s, m, MeshF::TexYRes, 0);
    job.filter = MeshInt(s, m, MeshF::TexFilter, kMTGBilinear);
    job.falloff = float(PrefDouble(kPrefTexFalloff));
    job.distanceWeighting = PrefInt(kPrefTexDistanceWeighting);
    job.worldSize = worldSize;
    // Turns the limit into the least cosine a facet may have towards the view. Limit 0 gives about
    // 0 and lets nearly edge-on facets through, 0.5 gives cos 45 degrees = 0.707, and 1 gives 1,
    // which leaves only facets seen head-on.
    job.tiltCos = float(std::cos((1 - MeshDouble(s, m, MeshF::TiltLimit, 0)) * 1.5707963267948966));
    job.ignoreGarbage = MeshInt(s, m, MeshF::TexIgnoreGarbage, 0);
    specs[m].blocking = MeshInt(s, m, MeshF::TexBlockingMode, 0) != 0;
    specs[m].participate = participates[m];
    facts.blocking += specs[m].blocking;
    // A mesh that neither receives a texture nor blocks keeps empty geometry, so Build makes no
    // facets for it.
    if (participates[m] || specs[m].blocking) ReadMeshData(s, m, &data[m]);
    if (!participates[m]) continue;
    std::string error;
    const int64_t texels = int64_t(job.texWidth) * job.texHeight;
    // With INT64_MAX as budget SizeOk tests just the side lengths. The memory test follows here
    // because a run also needs the four output floats per texel, and dividing the budget avoids a
    // large product.
    if (!MTGTextureBuffer::SizeOk(job.texWidth, job.texHeight, INT64_MAX, &error) ||
        texels > budget / kRunBytesPerTexel) {
      // SizeOk has already written its own text when the side lengths were at fault.
      if (error.empty()) error = "The texture is too large for the memory available.";
      Message(s, error.c_str());
      return 0;
    }
    budget -= texels * kRunBytesPerTexel;
    const int mode = MeshInt(s, m, MeshF::TexWantAlpha, 0);
    // Mode 1 returns the spread of the samples in the fourth channel, so it runs without footage
    // alpha.
    run.buffers[m].Create(job.texWidth, job.texHeight, mode, mode == 1 ? 0 : keepAlpha);
    job.accum = &run.buffers[m];
  }
  std::vector<std::vector<double>> garbage;
  std::vector<float> rgb;
  std::vector<uint8_t> alpha;
  const int frames = last - first + 1;
  LensEngineCache lenses;
  for (int f = first; f <= last; f++) {
    bool worked = false, needGarbage = false;
    for (int m = 0; m < nm; m++) {
      // Evaluated for blocking meshes as well: Build refuses a disabled mesh, so it hides nothing
      // on that frame.
      specs[m].mesh.enabled = EnabledAt(s, A_MESH, m, MeshF::TexEnable, f);
      if (participates[m] && specs[m].mesh.enabled) {
        // Without an enabled participant the frame's footage is not even fetched.
        worked = true;
        needGarbage |= run.jobs[m].ignoreGarbage != 0;
      }
    }
    // Without a camera no frame can be projected.
    if (worked && camera >= 0) {
      OldTransformKey pose{};
      double fov = 0;
      MTGCamera cam;
      cam.valid = s->GetObjPose(ObjRef{camera}, f, &pose, kPathSolvedElseSeed) != 0 && pose.state != 0 &&
                  s->GetObjFOV(ObjRef{camera}, f, &fov) != 0 && fov > 0;
      // The image is asked for only once pose and field of view are known to be usable.
      ImgBuffer* img = cam.valid ? FetchFrame(s, shot, f) : nullptr;
      if (img) {
        ToColumns(pose.xform, cam.camToWorld);
        cam.fovRad = fov;
        cam.aspect = aspect;
        cam.anamorphic = s->GetObjAnamorphicDistance(ObjRef{camera}, f);
        cam.spherical = vr;
        LensParams lens;
        s->GetObjLens(ObjRef{camera}, f, &lens);
        cam.lens = lenses.For(lens, aspect);
        MTGFrameImage frame;
        frame.width = facts.srcWidth = img->Wid();
        frame.height = facts.srcHeight = img->Hei();
        // The buffers live outside the loop and are reused. The frame holds bare pointers into
        // them, which stay valid until the next frame's resize.
        rgb.resize(size_t(frame.width) * frame.height * 3);
        for (int y = 0; y < frame.height; y++) img->GetRowFloat(0, y, frame.width, &rgb[size_t(y) * frame.width * 3]);
        frame.rgb = rgb.data();
        // Without an alpha plane frame.alpha stays null and the sampler reports 255, fully opaque.
        if (keepAlpha && img->GetAlphaFormat() == kAlphaPlane) {
          alpha.resize(size_t(frame.width) * frame.height);
          for (int y = 0; y < frame.height; y++) img->GetAlphaRow(0, y, frame.width, &alpha[size_t(y) * frame.width]);
          frame.alpha = alpha.data();
        }
        // The pixels are copied by now, so the image is given back before the long projection
        // step.
        img->Release();
        if (needGarbage) GarbageOutlines(s, shot, f, &garbage);
        facts.garbage = needGarbage ? int(garbage.size()) : 0;
        // Fills the input of non-participating meshes too, since a blocking mesh needs its
        // position to hide others.
        for (int m = 0; m < nm; m++) {
          MTGMeshInput& in = specs[m].mesh;
          in.verts = data[m].verts.data();
          in.nverts = int(data[m].verts.size() / 3);
          in.faces = data[m].faces.data();
          in.nfaces = int(data[m].faces.size() / 3);
          in.texCoords = data[m].texCoords.empty() ? nullptr : data[m].texCoords.data();
          Vector sc{1, 1, 1};
          if (s->GetSafeType(A_MESH, m, MeshF::Scale) == DT_VECTOR) s->Get(DT_VECTOR, &sc, sizeof sc, A_MESH, m, MeshF::Scale);
          in.scale[0] = sc.x, in.scale[1] = sc.y, in.scale[2] = sc.z;
          Transform world;
          GetMeshWorldTransform(s, m, f, &world);
          ToColumns(world, in.meshToWorld);
          run.jobs[m].garbage = needGarbage ? &garbage : nullptr;
        }
        run.Frame(specs.data(), cam, frame, ThePool);
      }
    }
    // Polled after each frame, also a skipped one, so a stop takes effect when the current frame
    // is done and before anything is stored.
    if (stopped()) return 0;
    // Counts from the first frame: a shot of 10 frames goes from 0 to 90.
    if (progress) *progress = double(f - first) * 100 / frames;
  }
  for (int m = 0; m < nm; m++) {
    // In single-mesh mode the other rows are left alone, including their files.
    if (target >= 0 && m != target) continue;
    std::vector<float> out;
    if (run.jobs[m].accum) {
      out.resize(size_t(run.buffers[m].width) * run.buffers[m].height * 4);
      run.Finish(m, out.data());
    }
    // The output is finished on the calling thread; just the record, the store and the file step
    // run on the main thread. The file step is called for meshes that got no new texels as well.
    OnMain([&] {
      if (!out.empty()) {
        TextureRecord(s, m, run.jobs[m], run.buffers[m], facts);
        StoreExtractedTexture(s, m, out.data(), run.buffers[m].width, run.buffers[m].height);
      }
      SaveTextureToFile(s, m);
    });
  }
  return 1;
}

}  // namespace

void SetTextureRunHooks(const TextureRunHooks& hooks) { gHooks = hooks; }

namespace {

int Compute(QilI* s, int* mesh, const std::function<bool()>& stopped, std::atomic<double>* progress) {
  if (*mesh >= 0) {
    if (*mesh >= s->GetSafeCount(A_MESH)) return 0;
    // A mesh without a shot is bound to the active one. That is a scene write, so it runs on the
    // main thread, and the field is read again below to get what was stored.
    if (MeshInt(s, *mesh, MeshF::TexShot, -1) < 0) OnMain([&] { s->SetInt(s->activeShot, A_MESH, *mesh, MeshF::TexShot); });
    const int shot = MeshInt(s, *mesh, MeshF::TexShot, -1);
    if (shot < 0 || shot >= s->GetSafeCount(A_SHOT)) return 0;
    if (progress) *progress = 0;
    return RunShot(s, shot, *mesh, stopped, progress);
  }
  for (int shot = 0, n = s->GetSafeCount(A_SHOT); shot < n; shot++) {
    if (progress) *progress = 0;
    // A refused texture in one shot ends the whole run, not just that shot.
    if (!RunShot(s, shot, -1, stopped, progress)) return 0;
    // RunShot polls inside its frame loop, so this catches a stop raised while textures were being
    // stored or during a shot without frames.
    if (stopped()) return 0;
  }
  return 1;
}

}  // namespace

int ComputeTextures(QilI* s, int* mesh, std::atomic<int>* cancel, std::atomic<double>* progress) {
  return Compute(s, mesh, [cancel] { return cancel && cancel->load() != 0; }, progress);
}

int RecomputeAllTextures(QilI* s, int* stop) {
  int all = -1;
  // The solver's flag is a plain int, so it is read through an atomic_ref; the int has to outlive
  // the run.
  return Compute(s, &all, [stop] { return std::atomic_ref<int>(*stop).load() != 0; }, nullptr);
}

int TextureExtractionWorker(TextureExtractionContext* c) {
  QilI* s = c->scene;
  bool opened = false;
  OnMain([&] {
    s->drawingSuspended = 1;
    // Opens a hold only when none is open and remembers that, so an outer hold is neither accepted
    // nor cancelled here.
    if (!s->holding) {
      s->Begin(QM_BEGIN_TAG);
      opened = true;
    }
  });
  int mesh = c->mesh;
  const int ok = c->worker(s, &mesh, &c->cancel, &c->progress);
  // The flag is read again after the worker returns: a cancel raised after its last poll still
  // discards the finished textures.
  const bool stopped = c->cancel.load() != 0 || !ok;
  OnMain([&] {
    if (opened) {
      if (stopped)
        s->Cancel();
      else
        s->Accept("Compute textures");
    }
    // Drawing resumes in the same main-thread call that closes the hold, after it is closed.
    s->drawingSuspended = 0;
  });
  return stopped ? 0 : 1;
}

int ComputeCancelableTexture(QilI* s, HWND parent, int* mesh) {
  // Lives on this stack frame while the dialog and the worker use pointers into it, so
  // RunProgressWork must not return before both are done with it.
  TextureExtractionContext c;
  c.scene = s;
  c.mesh = *mesh;
  if (*mesh < 0) {
    c.title = "Texture extract all in progress";
  } else {
    if (s->GetSafeType(A_MESH, *mesh, MeshF::Name) == DT_STR) s->GetString(&c.title, A_MESH, *mesh, MeshF::Name);
    c.title.Append(": Texture extraction in progress");
  }
  ProgressWork work;
  work.title = c.title.Text();
  work.run = [](void* data) { return TextureExtractionWorker(static_cast<TextureExtractionContext*>(data)); };
  work.data = &c;
  work.percent = &c.progress;
  work.cancel = &c.cancel;
  return RunProgressWork(s, parent, work) == 1 ? 1 : 0;
}
