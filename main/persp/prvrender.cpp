// Turns a shot's frame range into a movie or image files through a chain of calls that share one
// PreviewRender. StartPreviewMovie fills it and starts the driver thread, which does no drawing
// and only sends the dialog a message per slice. PreviewSlice answers by calling
// RenderPreviewFrame until its time is up, then publishes `nextFrame`; -1 there ends the driver,
// which closes the dialog. FinishPreviewMovie comes last and releases what the start made. GL
// objects are deleted while the render's context is current, before that context is dropped.
#define GL_GLEXT_PROTOTYPES 1
#include "persp/prvrender.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/str.h"
#include "core/base/threadstart.h"
#include "image/movieout.h"
#include "image/saveseqjob.h"
#include "image/writerchoice.h"
#include "persp/burn/burnin.h"
#include "persp/perspect.h"
#include "persp/perspentry.h"
#include "persp/perspshadow.h"
#include "persp/prvframe.h"
#include "platform/dialog.h"
#include "platform/glview.h"
#include "platform/kernel.h"
#include "platform/message.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "ui/analytics.h"
#include "ui/oglerrlog.h"
#include "ui/oglfont.h"
#include "ui/oglicons.h"

int (*ThePreviewOpener)(const char* target) = nullptr;

namespace {

constexpr int kColourBackground = 325;  // "Persp Background"
constexpr int kStereoOverUnder = 1024;
constexpr double kSliceSeconds = 0.083333;
constexpr double kProgressSeconds = 1.0;

// The text lives in a temporary that dies at the end of the full expression, so use this only
// directly as a call's argument and never store the pointer.
#define QM_PRV_GL_TAG(call) (std::string(call) + "at Main/prvrender line " + std::to_string(__LINE__)).c_str()

// The steady clock does not follow changes of the system time, so slices and progress intervals
// keep their length.
int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
double Seconds(int64_t from, int64_t to) { return static_cast<double>(to - from) * 1e-9; }

// The type is checked before the read, so a cell holding anything but an int gives the fallback.
int IntAt(QilI* scene, int table, int row, int field, int fallback) {
  return scene->GetSafeType(table, row, field) == DT_INT ? scene->GetInt(table, row, field) : fallback;
}
double DoubleAt(QilI* scene, int table, int row, int field, double fallback) {
  return scene->GetSafeType(table, row, field) == DT_DBL ? scene->GetDouble(table, row, field) : fallback;
}

void LogError(const char* text) {
  if (TheErrorLog) ErrorLog::LogStamped(TheErrorLog, text);
}

bool FileExists(const char* path) {
  struct stat st;
  return path && *path && stat(path, &st) == 0;
}

const char* YesNo(int v) { return v ? "yes" : "no"; }

// The camera at the top of the view object's host chain; -1 without one.
int CameraOf(QilI* scene, int object) {
  // Climbs from host to host until an object hosts itself; a missing host field counts as that
  // too. With 7 hosted by 3 and 3 by itself, the answer is 3. The step limit ends a loop such as 1
  // to 2 to 1, which then gives -1.
  const int count = scene->GetSafeCount(A_OBJ);
  for (int steps = 0; object >= 0 && object < count && steps < count; ++steps) {
    const int host = IntAt(scene, A_OBJ, object, ObjF::Host, object);
    if (host == object) return object;
    object = host;
  }
  return -1;
}

// Rounds the size up to whole 64-byte units, so 100 bytes take 128. The result is null on failure
// and is released with std::free.
void* AlignedBlock(size_t bytes) {
  void* p = nullptr;
  return posix_memalign(&p, 64, (bytes + 63) / 64 * 64) == 0 ? p : nullptr;
}

// The font and glyph strip live in the render's context: freed with it.
void FreeBurnStrip(PreviewRender* r) {
  // Deleting the texture needs the render's context current, so call this before DropContext. The
  // pointers are cleared, which makes a second call do nothing.
  if (r->view && r->view->font) {
    DeleteGLTexture(r->view->font->texture);
    delete r->view->font;
    r->view->font = nullptr;
  }
  if (!r->view || !r->view->previewBurnStrip) return;
  OGLIcons::Free(r->view->previewBurnStrip);
  delete r->view->previewBurnStrip;
  r->view->previewBurnStrip = nullptr;
}

void FreeBuffers(PreviewRender* r) {
  std::free(r->readback);
  std::free(r->accum);
  r->readback = nullptr;
  r->accum = nullptr;
  r->frameBytes = 0;
  // Assigning new vectors gives the memory back, where clear() would keep the capacity.
  r->colorFrame = std::vector<uint8_t>();
  r->depthFrame = std::vector<float>();
}

LRESULT HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return DefWindowProc(hwnd, msg, wParam, lParam); }

// The render's own context: never the source view's, which may close while
// the movie renders. A hidden window carries the offscreen GL view; the
// frames go to a frame buffer of their own size.
bool MakeContext(PreviewRender* r) {
  // The window class is registered once per process, and later renders reuse it.
  static bool registered = false;
  if (!registered) {
    WNDCLASS wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = HostProc;
    wc.lpszClassName = "QmPreviewGL";
    RegisterClass(&wc);
    registered = true;
  }
  r->glHost = CreateWindowEx(0, "QmPreviewGL", "preview", WS_POPUP, 0, 0, 16, 16, nullptr, nullptr, nullptr, nullptr);
  if (!r->glHost) return false;
  static const NSOpenGLPixelFormatAttribute kFormat[] = {NSOpenGLPFAAlphaSize, 8, NSOpenGLPFADepthSize, 24, 0};
  r->glView = GLViewCreateOffscreen(kFormat, r->glHost);
  if (!r->glView) {
    // The host window goes at once and its handle is cleared, so the DropContext that follows from
    // FailStart finds nothing to destroy.
    DestroyWindow(r->glHost);
    r->glHost = nullptr;
    return false;
  }
  // The context stays current on return: StartPreviewMovie queries its limits and creates GL
  // objects straight afterwards.
  GLViewMakeCurrent(r->glView);
  return true;
}

void DropContext(PreviewRender* r) {
  if (r->glView) {
    // The context is released from the thread before its view is destroyed. The host is checked
    // with IsWindow because the handle may outlive the window.
    GLViewMakeCurrent(nullptr);
    GLViewDestroy(r->glView);
  }
  if (r->glHost && IsWindow(r->glHost)) DestroyWindow(r->glHost);
  r->glView = nullptr;
  r->glHost = nullptr;
}

// Each name goes into the render as soon as it is generated, so after an incomplete frame buffer
// FailStart can still delete all three. On success the frame buffer stays bound.
bool MakeFrameBuffer(PreviewRender* r, int width, int height) {
  glGenFramebuffers(1, &r->fbo);
  CheckOpenGLError(QM_PRV_GL_TAG("glGenFramebuffers(1, &fboid) "));
  glBindFramebuffer(GL_FRAMEBUFFER, r->fbo);
  glGenRenderbuffers(1, &r->colorRb);
  glBindRenderbuffer(GL_RENDERBUFFER, r->colorRb);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, r->colorRb);
  glGenRenderbuffers(1, &r->depthRb);
  glBindRenderbuffer(GL_RENDERBUFFER, r->depthRb);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT32, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, r->depthRb);
  CheckOpenGLError(QM_PRV_GL_TAG(""));
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void WriteUsage(PreviewRender* r, bool stereo) {
  const PreviewOptions& o = *r->options;
  Perspect* v = r->view;
  AnalyticsFields fields;
  fields.Add("Extension", PreviewExtension(o.file).c_str());
  fields.Add("Compression", o.compression.c_str());
  fields.Add("HasPreset", "no");
  // By now StartPreviewMovie has put the output size into the view, so width and height are those
  // of the written frame, stereo doubling included.
  fields.AddInt("Width", v->clientWidth);
  fields.AddInt("Height", v->clientHeight);
  fields.Add("PixAsp", "%.10g", v->aspectScale);
  fields.AddInt("Frames", r->lastFrame - r->firstFrame + 1);
  fields.Add("FrameRate", "%.10g", DoubleAt(v->scene, A_SHOT, r->shot, ShotF::Rate, 0));
  fields.Add("Meshes", "no");
  fields.Add("RGB", YesNo(o.rgb));
  fields.Add("Depth", YesNo(o.depth));
  fields.Add("Alpha", YesNo(o.alpha));
  fields.Add("ShowGrid", YesNo(o.showGrid));
  fields.Add("FullViewport", YesNo(o.allItems));
  fields.Add("Stereo", YesNo(stereo));
  fields.Add("BurnIn", YesNo(v->scene->burnWhere & kBurnInPreview));
  fields.AddInt("AntiAliasing", r->sampling.sampleCount);
  fields.Add("MoBlur", YesNo(r->sampling.timeOrderTable != nullptr));
  Analytics::Write(&TheAnalytics, "RenderPreview", fields, nullptr);
}

// Everything a failed start made, taken back: GL objects, buffers, the
// context, the writer and a file the writer created.
int FailStart(PreviewRender* r, bool fileExisted) {
  // The order matters: GL objects and the burn-in textures go while the context is current, then
  // the context itself. The fields tested here are null or 0 until made, so this works from any
  // step after the first FileExists.
  if (r->glView) {
    GLViewMakeCurrent(r->glView);
    DeletePreviewFrameBuffer(r);
  }
  FreeBurnStrip(r);
  FreeBuffers(r);
  DropContext(r);
  r->offscreen = 0;
  r->view->previewOptions = nullptr;
  // The writer goes before the file is removed, so nothing of it is left to touch the path. A file
  // that was there before the start is kept.
  delete r->writer;
  r->writer = nullptr;
  if (!fileExisted && FileExists(r->options->file.c_str())) unlink(r->options->file.c_str());
  r->nextFrame = -1;
  return 0;
}

// The time is noted even without a callback, so PreviewSlice still spaces its calls about a second
// apart.
void UpdateProgress(PreviewRender* r) {
  r->lastProgressTime = NowNs();
  if (r->showProgress) r->showProgress(r, r->renderFrame + r->frameOffset, r->percent);
}

}  // namespace

// The view, options, dialog and wake event must be set before this call. Checks that fail before
// MakeContext return 0 directly, as there is nothing to take back; later ones leave through
// FailStart.
int StartPreviewMovie(PreviewRender* r) {
  Perspect* v = r->view;
  QilI* scene = v->scene;
  const PreviewOptions& o = *r->options;
  r->writeFailed = 0;
  // 1. The shot: that of the camera hosting the view's object.
  const int object = v->lockObject >= 0 ? v->lockObject : scene->activeObject.row;
  r->camera = CameraOf(scene, object);
  r->shot = r->camera >= 0 ? IntAt(scene, A_OBJ, r->camera, ObjF::Shot, -1) : -1;
  if (r->shot < 0 || r->shot >= scene->GetSafeCount(A_SHOT)) return 0;
  // 2-6. Size, range, pixel aspect, limits and stereo.
  int width = 0, height = 0;
  if (ShotImages* images = scene->GetShotImages(r->shot)) images->GetSize(&width, &height);
  if (width <= 0 || height <= 0) return 0;
  const double imageAspect = DoubleAt(scene, A_SHOT, r->shot, ShotF::ImageAspect, double(width) / height);
  r->frameOffset = scene->GetShotFrameUIOffset(r->shot);
  const int start = IntAt(scene, A_SHOT, r->shot, ShotF::Start, 0);
  const int stop = IntAt(scene, A_SHOT, r->shot, ShotF::Stop, 0);
  // The play range applies only when the active shot has the same start and stop as this one. With
  // both at 0 to 99 and a play range of 20 to 40, frames 20 to 40 are rendered, 21 in all; with a
  // different active shot it is the whole 0 to 99.
  const int active = scene->activeShot;
  if (active >= 0 && active < scene->GetSafeCount(A_SHOT) && IntAt(scene, A_SHOT, active, ShotF::Start, 0) == start &&
      IntAt(scene, A_SHOT, active, ShotF::Stop, 0) == stop && scene->playStop >= scene->playStart) {
    r->firstFrame = scene->playStart;
    r->lastFrame = scene->playStop;
  } else {
    r->firstFrame = start;
    r->lastFrame = stop;
  }
  if (r->lastFrame < r->firstFrame) return 0;

  // Must be asked before the writer is configured, since afterwards a file of the writer's own
  // making could not be told from one that was already there.
  const bool fileExisted = FileExists(o.file.c_str());
  if (!MakeContext(r)) {
    LogError("ERROR: No OpenGL context for the preview movie.");
    return FailStart(r, fileExisted);
  }
  PreviewGLLimits limits;
  GLint dims[2] = {0, 0}, rbMax = 0;
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &rbMax);
  limits.maxViewportWidth = dims[0];
  limits.maxViewportHeight = dims[1];
  limits.maxRenderbuffer = rbMax;
  // Over/under needs the view's stereo switch, the matching preference and a partner for the
  // camera. If one is missing the frame keeps its single height.
  const bool stereo = v->showStereo && PrefInt(kPrefStereoMode) == kStereoOverUnder &&
                      scene->GetStereoPartnerObj(ObjRef{r->camera}).Ok();
  const PreviewSize size = PreviewFrameSize(width, height, imageAspect, o.squarePixels, limits, stereo);
  if (size.width <= 0 || size.height <= 0) return FailStart(r, fileExisted);
  // Client and backing size are made equal, so the size RenderPreviewFrame reads back matches the
  // frame buffer pixel for pixel.
  v->clientWidth = v->backingWidth = size.width;
  v->clientHeight = v->backingHeight = size.height;
  v->aspectScale = size.pixelAspect;
  // Without all the view's items the grid is the options' choice.
  if (!o.allItems) v->showGrid = o.showGrid;

  // 7. Sampling.
  r->shutterAngle = DoubleAt(scene, A_SHOT, r->shot, ShotF::ShutterAngle, r->shutterAngle);
  // The value already in the render serves as the fallback, so a shot without this field keeps the
  // preset phase.
  r->shutterPhase = DoubleAt(scene, A_SHOT, r->shot, ShotF::ShutterPhase, r->shutterPhase);
  ChoosePerspSampling(&r->sampling, o.quality, r->shutterAngle, r->shutterPhase);

  // 8. The writer.
  SaveSeqJob job;
  // The job is a local of this function, so its address is good only until the start returns.
  FillPreviewJob(o, &job);
  job.scene = scene;
  job.width = size.width;
  job.height = size.height;
  job.pixelAspect = size.pixelAspect;
  job.frameRate = DoubleAt(scene, A_SHOT, r->shot, ShotF::Rate, 0);
  const std::string ext = PreviewExtension(o.file);
  r->writer = ext.empty() ? nullptr : CreateMovieOutput(ext.c_str());
  if (!r->writer || !r->writer->Configure(&job)) {
    LogError("ERROR: Couldn't open the file for writing!");
    // Only a failure the writer can put into words gets a message box; the log line above is
    // written in either case.
    if (r->writer && *r->writer->ConfigureFailure()) {
      Str text;
      text.Printf("The preview movie could not be written to %s: %s.", o.file.c_str(), r->writer->ConfigureFailure());
      MessageBox(r->dialog, text.Text(), "Quillmere", MB_OK | MB_ICONEXCLAMATION);
    }
    return FailStart(r, fileExisted);
  }

  // 9-12. The frame buffer and GL state.
  if (!MakeFrameBuffer(r, size.width, size.height)) {
    MessageBox(r->dialog, "ZuzaCreatePBuffer failed", "Quillmere", MB_OK);
    return FailStart(r, fileExisted);
  }
  // Tells FinishPreviewMovie that there is a frame buffer to delete, so it is set only once that
  // is complete.
  r->offscreen = 1;
  v->previewOptions = r->options;  // the scene pass leaves out what a preview does not show
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  v->npotTextures = extensions && HasExtensionWord(extensions, "GL_ARB_texture_non_power_of_two") ? 1 : 0;
  const int rgb = PrefColor(kColourBackground);
  // The preference keeps red in the low byte: 0x336699 clears to red 0.6, green 0.4, blue 0.2.
  // Alpha is cleared to 0, so pixels nothing is drawn on start out transparent.
  glClearColor((rgb & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, ((rgb >> 16) & 0xFF) / 255.0f, 0);
  glEnable(GL_DEPTH_TEST);
  // The faces and material are chosen before GL_COLOR_MATERIAL is enabled, because enabling it at
  // once copies the current colour into whatever is being tracked.
  glColorMaterial(PrefInt(kPrefEnableTwoSided) ? GL_FRONT_AND_BACK : GL_FRONT,
                  GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);

  // 13-17. Buffers and the burn-in glyphs.
  r->frameBytes = static_cast<size_t>(size.width) * size.height * 4;
  // Four bytes per pixel: 1920 x 1080 needs 8,294,400 bytes here, and twice that for the sums,
  // which hold 16 bits per byte. With a single sample there are no sums, and RenderPreviewFrame
  // does not touch them.
  r->readback = static_cast<uint8_t*>(AlignedBlock(r->frameBytes));
  if (r->sampling.sampleCount > 1) r->accum = static_cast<uint16_t*>(AlignedBlock(r->frameBytes * 2));
  if (!r->readback || (r->sampling.sampleCount > 1 && !r->accum)) return FailStart(r, fileExisted);
  const BurnInStrip& strip = BurnInStripOf(ChooseBurnInStrip(size.width, size.pixelAspect, false));
  // Releases a font or strip the view already holds, as the lines below overwrite both pointers.
  // The render's context must be current for the new textures to land in it.
  FreeBurnStrip(r);
  v->font = new OGLFont{};
  OGLFont::LoadCurrent(v->font);
  v->previewBurnStrip = new OGLIcons{};
  OGLIcons::Load(v->previewBurnStrip, strip.bmp, strip.size, strip.Width() / kBurnInGlyphCount, strip.Height(),
                 nullptr, 0, 0);
  CheckOpenGLError(QM_PRV_GL_TAG("StartMovieOGL(pixasp) "));
  // Vectors report missing memory by throwing, unlike AlignedBlock, so both ways are led into
  // FailStart. Depth takes one float per pixel, a quarter of the byte count.
  try {
    if (o.rgb) r->colorFrame.assign(r->frameBytes, 0);
    if (o.depth) r->depthFrame.assign(r->frameBytes / 4, 0.0f);
  } catch (const std::bad_alloc&) {
    return FailStart(r, fileExisted);
  }

  // 18-19. The usage record, then the driver.
  WriteUsage(r, stereo);
  // All of this is set before the thread starts: the driver tests `nextFrame` first, and a
  // leftover -1 would end it without a frame. The thread keeps the pointer, so the render must
  // outlive it.
  r->renderFrame = r->firstFrame;
  r->percent = 0;
  r->nextFrame = r->firstFrame;
  r->lastProgressTime = NowNs();
  if (!StartThread("the preview movie", [r] { PreviewMovieThread(r); })) return FailStart(r, fileExisted);
  return 1;
}

void PreviewMovieThread(PreviewRender* r) {
  // Keeps its own copy of the window, because the field is cleared before the closing message goes
  // out.
  HWND dialog = r->dialog;
  while (r->nextFrame.load() >= 0) {
    // SendMessage returns only after the slice has been handled, so there is one slice at a time
    // and the loop test sees the frame it stored. The wait then holds the driver back until the
    // event is set, also after the last slice.
    SendMessage(dialog, kMsgPreviewSlice, 0, 0);
    WaitForSingleObject(r->wakeEvent, INFINITE);
  }
  // Cleared before WM_CLOSE is sent, so whatever handles the closing already finds that the driver
  // needs no further slices.
  r->dialog = nullptr;
  SendMessage(dialog, WM_CLOSE, 0, 0);
}

void PreviewSlice(PreviewRender* r) {
  // Other views may have made their contexts current since the last slice, so the render's own is
  // selected again.
  if (r->glView) GLViewMakeCurrent(r->glView);
  int i = r->nextFrame.load();
  const int64_t t0 = NowNs();
  while (i >= 0) {
    const int64_t now = NowNs();
    // The time is checked between frames, so a frame is never cut short and a slow one overruns
    // the slice. At 50 ms a frame, the checks at 0 and 50 ms let two frames through and the one at
    // 100 ms stops.
    if (Seconds(t0, now) >= kSliceSeconds) {
      if (Seconds(r->lastProgressTime, now) > kProgressSeconds) UpdateProgress(r);
      break;
    }
    // The end of the range and a stop request both lead to -1 with a last progress update. A stop
    // takes effect before the next frame, not between samples.
    if (i > r->lastFrame || r->view->scene->stopFlag.load()) {
      i = -1;
      UpdateProgress(r);
      break;
    }
    if (!RenderPreviewFrame(r, i)) {
      i = -1;
      UpdateProgress(r);
      break;
    }
    ++i;
  }
  // Stored once, after the loop, so the driver sees either the next frame to draw or the end,
  // never a step in between.
  r->nextFrame = i;
  // Without the idle signal the driver would wait for ever: wake it now.
  if (!AddIdleObserver(r->wakeEvent)) SetEvent(r->wakeEvent);
}

bool RenderPreviewFrame(PreviewRender* r, int frame) {
  Perspect* v = r->view;
  r->renderFrame = frame;
  r->percent = PreviewPercent(frame, r->firstFrame, r->lastFrame);
  v->scene->progressFraction = r->percent;
  const int n = r->sampling.sampleCount;
  const int W = v->clientWidth, H = v->clientHeight;
  // The sums carry over from the previous frame unless cleared. One sample needs none: its
  // read-back already is the result.
  if (n >= 2) std::memset(r->accum, 0, r->frameBytes * 2);
  glBindFramebuffer(GL_FRAMEBUFFER, r->fbo);
  // Rows are read without padding, as the buffers are sized for exactly width x height pixels.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (int j = 0; j < n; ++j) {
    // Chooses sample j's jitter and time shift; they must reach the view before the draw that
    // follows.
    SetPerspSample(&r->sampling, j);
    v->jitterX = r->sampling.jitterX;
    v->jitterY = r->sampling.jitterY;
    v->subframeOffset = r->sampling.subframeOffset;
    RenderPerspectFrame(v, frame);
    CheckOpenGLError(QM_PRV_GL_TAG("GrittyDraw(1, frm) "));
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, r->readback);
    if (n >= 2) AddPreviewSample(r->accum, r->readback, r->frameBytes);
    CheckOpenGLError(QM_PRV_GL_TAG(""));
  }
  // The average replaces the read-back bytes, so the code below is the same for any sample count.
  // Four samples adding up to 400 give 400 * 16384 >> 16 = 100.
  if (n >= 2) AveragePreviewSamples(r->accum, r->frameBytes, n, r->readback);
  EndPerspSamples(&r->sampling);
  // The offsets are reset so that the last sample's shift does not stay in the view.
  v->jitterX = v->jitterY = 0;
  v->subframeOffset = 0;
  if (r->options->depth) {
    // Read once after the loop, so depth belongs to the last sample and is not averaged. It is
    // handed over before the colour of the same frame.
    glReadPixels(0, 0, W, H, GL_DEPTH_COMPONENT, GL_FLOAT, r->depthFrame.data());
    if (!r->writer->WriteDepth(r->depthFrame.data())) {
      LogError("ERROR: Couldn't write a frame successfully, aborting!");
      r->writeFailed = 1;
      return false;
    }
  }
  if (r->options->rgb) {
    std::memcpy(r->colorFrame.data(), r->readback, r->frameBytes);
    if (!r->writer->WriteFrame(r->colorFrame.data(), 255)) {
      LogError("ERROR: Couldn't write a frame successfully, aborting!");
      r->writeFailed = 1;
      return false;
    }
  }
  return true;
}

// Needs the render's context current. The attachments are removed while the frame buffer is bound,
// and the default one is bound before the deletion. Names are zeroed at the end, so a repeated
// call deletes nothing.
void DeletePreviewFrameBuffer(PreviewRender* r) {
  if (r->fbo) glBindFramebuffer(GL_FRAMEBUFFER, r->fbo);
  if (r->fbo) {
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
  }
  if (r->colorRb) glDeleteRenderbuffers(1, &r->colorRb);
  if (r->depthRb) glDeleteRenderbuffers(1, &r->depthRb);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (r->fbo) glDeleteFramebuffers(1, &r->fbo);
  r->fbo = r->colorRb = r->depthRb = 0;
}

int FinishPreviewMovie(PreviewRender* r) {
  // Without a writer the render did not start or is already finished, so a second call returns 0
  // and frees nothing twice. Call this only when no further slice can come, since a slice uses the
  // writer and buffers released here.
  if (!r->writer) return 0;
  // Asked now because the writer is gone by the time the answer is needed.
  const int movie = r->writer->IsMovie();
  if (r->glView) GLViewMakeCurrent(r->glView);
  CheckOpenGLError(QM_PRV_GL_TAG(""));
  // Runs while the context is still current, like the two releases after it; DropContext has to
  // come after them.
  EndShadowOGL(r->view);
  CheckOpenGLError(QM_PRV_GL_TAG("EndShadowOGL() "));
  if (r->offscreen) DeletePreviewFrameBuffer(r);
  FreeBurnStrip(r);
  CheckOpenGLError(QM_PRV_GL_TAG("EndMovieOGL() "));
  FreeBuffers(r);
  DropContext(r);
  r->offscreen = 0;
  r->view->previewOptions = nullptr;
  // The result of Finish decides the return value and whether the movie is opened, so it is taken
  // before the writer is deleted.
  const int closed = r->writer->Finish();
  if (!closed) LogError("ERROR: File didn't close successfully, data loss likely.");
  delete r->writer;
  r->writer = nullptr;
  // Only a movie that closed well is worth showing.
  if (closed && movie && ThePreviewOpener) {
    const std::string target = "file:" + r->options->file;
    ThePreviewOpener(target.c_str());
  }
  return closed ? 1 : 0;
}
