// The view's OpenGL context and resources: made at WM_CREATE, painted at
// WM_PAINT, released at WM_DESTROY.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <string>

#include "camview/camburnin.h"
#include "persp/perbrush.h"
#include "persp/permeshbuf.h"
#include "persp/permodepaint.h"
#include "persp/permodes.h"
#include "persp/perspbars.h"
#include "persp/perspect.h"
#include "persp/perspentry.h"
#include "persp/persporacle.h"
#include "persp/perspshadow.h"
#include "persp/persptiphook.h"
#include "persp/pertexture.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/gdi.h"
#include "platform/geometry.h"
#include "platform/glview.h"
#include "platform/text.h"
#include "platform/view.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "ui/oglerrlog.h"
#include "ui/oglfont.h"
#include "ui/oglicons.h"
#include "ui/oglmovable.h"
#include "ui/toolicons.h"

namespace {

// Double-buffered, 32-bit depth (the largest the renderer has when it
// offers less) and 8-bit alpha.
const NSOpenGLPixelFormatAttribute kPerspFormat[] = {NSOpenGLPFADepthSize, 32, NSOpenGLPFAAlphaSize, 8,
                                                     NSOpenGLPFADoubleBuffer, 0};
// The cell size is shifted left by hiResLevel when the icons are loaded, so one level doubles both
// sides: level 1 asks for cells of 84 by 128.
constexpr int kIconCellW = 42, kIconCellH = 64;
constexpr int kColourButtonChecked = 0, kColourNavigationButton = 213;
constexpr int kColourUIBackground = 88, kColourUIText = 89;

// The pointer belongs to a temporary string that dies at the end of the full expression, so use
// the macro directly as a call argument and never store its result. The line number is that of the
// place of use.
#define QM_PERSP_GL_TAG(call) (std::string(call) + "at Main/perspgl line " + std::to_string(__LINE__)).c_str()

void DeleteTexture(uint32_t name) {
  if (name) glDeleteTextures(1, &name);
}

}  // namespace

// Looks for the word as a whole entry of a space-separated list, since one extension name may be
// the start of a longer one: "GL_ARB_texture" must not match inside
// "GL_ARB_texture_non_power_of_two". A null list, which glGetString can return, counts as not
// found.
bool HasExtensionWord(const char* list, const char* word) {
  if (!list || !word || !*word) return false;
  const size_t n = std::strlen(word);
  // Stepping over the whole failed hit loses no match as long as the word holds no space, because
  // a real entry starting inside that hit would need a space before it.
  for (const char* p = list; (p = std::strstr(p, word)) != nullptr; p += n) {
    // The test for the list's start must come first, or p[-1] would read before the buffer.
    const bool startsWord = p == list || p[-1] == ' ';
    const bool endsWord = p[n] == '\0' || p[n] == ' ';
    if (startsWord && endsWord) return true;
  }
  return false;
}

void DeleteGLTexture(uint32_t name) { DeleteTexture(name); }

// Optional hook: null until something installs it, so test it before calling.
void (*ThePerspMeshCacheDrop)(QilI* scene, int meshRow) = nullptr;
PerspTipHook ThePerspTipHook;

// The context must be current before the extension query and the state calls, which act on
// whichever context is current.
void Perspect::CreateGLResources(HWND hwnd) {
  glView = GLViewCreate(kPerspFormat, hwnd);
  if (!glView) return;  // painted as a notice; menus and commands still work
  GLViewMakeCurrent(glView);
  npotTextures = HasExtensionWord(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)),
                                  "GL_ARB_texture_non_power_of_two");
  glEnable(GL_DEPTH_TEST);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
  font = new OGLFont{};
  OGLFont::LoadCurrent(font);
  icons = new OGLIcons{};
  const unsigned char *strip2x, *strip1x;
  size_t size2x, size1x;
  ToolIconStrips(&strip2x, &size2x, &strip1x, &size1x);
  OGLIcons::Load(icons, strip2x, size2x, kIconCellW << hiResLevel, kIconCellH << hiResLevel, strip1x, size1x, 0);
  LoadToolbars();
  // Without an installed hook tipHolder keeps its value, and the view runs without one.
  if (ThePerspTipHook.create) tipHolder = ThePerspTipHook.create(this, hwnd);
  SetMode(activeMode);  // the restored mode again: no usage record, it does not change
  // These are the settings that ReleaseGLResources saves from the bars before deleting them, so a
  // layout outlives the OpenGL resources.
  OGLMovableBars::ApplySettings(toolbars, toolbarSettings);
  OGLMovableBars::OnViewResize(toolbars, clientWidth, clientHeight);
}

// Reduces the input to two flags: both set means dolly, one means orbit or look, none means pan. A
// running drag fixes them by kind: 10 gives orbit, 11 pan, 12 dolly. Otherwise held keys or the
// latched navModifier bits decide.
int Perspect::NavigationButton() {
  bool orbit, look, forced2D = false;
  if (dragKind >= 10 && dragKind <= 12) {
    orbit = dragKind != 11, look = dragKind == 12;
  } else {
    const bool ctrl = modifierState & 1, command = modifierState & 2;
    // A held key drops the latched choice for good, not just for this call. With navModifier 5 and
    // no key the result is dolly; pressing ctrl clears it and gives look, and releasing ctrl then
    // gives pan.
    if (ctrl || command) navModifier = 0;
    orbit = command != bool(navModifier & 4), look = ctrl != bool(navModifier & 1), forced2D = navModifier & 16;
  }
  // Any 2D zoom or shift wins over the flags above, even during a drag.
  if (zoom2D != 1 || offset2D[0] != 0 || offset2D[1] != 0 || forced2D) return kPan2DButton;
  return orbit && look ? kDollyButton : orbit ? kOrbitButton : look ? kLookButton : kPanButton;
}

// Runs in two passes: the oracle updates the bars, then the loop writes the navigation buttons and
// the mesh button directly. The loop must stay second so that its values are the final ones.
void Perspect::UpdateToolbarStates() {
  if (!toolbars) return;
  const int colour = activeMode == PerspectModeAt(kCreateRow) ? kColourButtonChecked : kColourNavigationButton;
  PerspViewOracle oracle(this, PrefColor(colour));
  OGLMovableBars::UpdateStates(toolbars, &oracle);
  // The navigation a drag would do, and the one selected mesh's visibility.
  const int pressed = NavigationButton();
  const uint32_t navColour = uint32_t(PrefColor(activeMode == PerspectModeAt(kNavRow) ? kColourButtonChecked
                                                                                        : kColourNavigationButton));
  const int meshes = scene->GetSafeType(A_SCENE, ScnF::MultiSelection) == DT_LIS
                         ? scene->GetSafeCount(A_SCENE, ScnF::MultiSelection) : 0;
  const int mesh = meshes == 1 ? scene->GetInt(A_SCENE, ScnF::MultiSelection, 0) : -1;
  // A mesh counts as hidden only if its Show field is an integer zero; a missing field means
  // shown. With no mesh or several selected, mesh is -1 and the button is unchecked.
  const bool hidden = mesh >= 0 && mesh < scene->GetSafeCount(A_MESH) &&
                      scene->GetSafeType(A_MESH, mesh, MeshF::Show) == DT_INT && !scene->GetInt(A_MESH, mesh, MeshF::Show);
  const int ids[] = {kPanButton, kLookButton, kOrbitButton, kDollyButton, kPan2DButton, kShowMeshButton};
  for (int b = 0; b < toolbars->bars.Count(); b++) {
    OGLMovableBar* bar = toolbars->bars[b];
    for (int id : ids) {
      for (int i = 0; i < bar->buttons.Count(); i++) {
        OGLMovableButton* button = bar->buttons[i];
        if (button->id != id) continue;
        if (id == kShowMeshButton) {
          button->checked = hidden;
        } else {
          button->checked = id == pressed;
          button->colour = navColour;
        }
        // Ends the search in this bar for this id only, so a second button with the same id in one
        // bar would not be updated.
        break;
      }
    }
  }
}

void Perspect::PaintWithoutGL() {
  PAINTSTRUCT ps;
  // BeginPaint and EndPaint are needed even for a plain notice: they validate the window, which
  // would otherwise keep receiving WM_PAINT.
  HDC dc = BeginPaint(window, &ps);
  RECT r{};
  GetClientRect(window, &r);
  HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(PrefColor(kColourUIBackground)));
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, static_cast<COLORREF>(PrefColor(kColourUIText)));
  DrawText(dc, "OpenGL is not available: the perspective view cannot draw", -1, &r,
           DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  EndPaint(window, &ps);
}

void Perspect::Paint() {
  if (!glView) {
    PaintWithoutGL();
    return;
  }
  UpdatePaintParamButtons(this);
  UpdateBrushToolbarTexts(this);
  PAINTSTRUCT ps;
  BeginPaint(window, &ps);
  // Objects can be deleted while the view is locked to one, so a row past the table's end is
  // turned into -1, no lock, before the frame is rendered.
  if (lockObject >= scene->GetSafeCount(A_OBJ)) lockObject = -1;
  GLViewMakeCurrent(glView);
  RenderPerspectFrame(this, ViewFrame());
  GLViewSwapBuffers(glView);
  EndPaint(window, &ps);
  CheckOpenGLError(QM_PERSP_GL_TAG(""));
}

// Frees the mesh buffers as well as the textures. The view's context should be current, as
// ReleaseGLResources arranges.
void Perspect::ReleaseMeshTextures() {
  for (MeshTexture*& record : meshTextures) {
    FreeMeshTexture(record);
    record = nullptr;
  }
  meshTextures.clear();
  for (PerspMeshBuffers*& record : meshBuffers) {
    FreePerspMeshBuffers(record);
    record = nullptr;
  }
  meshBuffers.clear();
}

// Drops one mesh's data but keeps its slot, because both vectors are indexed by mesh row and
// erasing an entry would shift the later meshes. Either vector may be shorter than the mesh table,
// hence the separate bounds checks.
void Perspect::ReleaseMeshGLData(int meshRow) {
  if (meshRow < 0) return;
  if (glView) GLViewMakeCurrent(glView);
  if (ThePerspMeshCacheDrop) ThePerspMeshCacheDrop(scene, meshRow);
  const size_t row = static_cast<size_t>(meshRow);
  if (row < meshBuffers.size()) {
    FreePerspMeshBuffers(meshBuffers[row]);
    meshBuffers[row] = nullptr;
  }
  if (row < meshTextures.size()) DiscardMeshTexture(this, meshRow);
}

// Releases everything while the context still exists and destroys the view last. Since glView ends
// up null, a second call returns at once.
void Perspect::ReleaseGLResources() {
  if (!glView) return;
  GLViewMakeCurrent(glView);
  ReleaseMeshTextures();
  if (toolbars) {
    OGLMovableBars::SaveSettings(toolbars, &toolbarSettings);
    delete toolbars;
    toolbars = nullptr;
  }
  FreePerspectToolbarModes(this);
  if (tipHolder && ThePerspTipHook.destroy) ThePerspTipHook.destroy(tipHolder);  // before the OpenGL view goes
  tipHolder = nullptr;
  CheckOpenGLError(QM_PERSP_GL_TAG(""));
  EndShadowOGL(this);
  CheckOpenGLError(QM_PERSP_GL_TAG("on EndShadowOGL() "));
  // Deleting a texture acts on the current context, so the view's own is selected again, whatever
  // EndShadowOGL left current.
  GLViewMakeCurrent(glView);
  if (font) {
    DeleteTexture(font->texture);
    delete font;
    font = nullptr;
  }
  if (icons) {
    OGLIcons::Free(icons);
    delete icons;
    icons = nullptr;
  }
  FreeBurnInStrip(burnStrip);
  burnStrip = nullptr;
  // The context is detached and made non-current before the view is destroyed, so no current
  // context refers to a dead view.
  GLViewClearContext(glView, nullptr);
  GLViewMakeCurrent(nullptr);
  GLViewDestroy(glView);
  glView = nullptr;
}
