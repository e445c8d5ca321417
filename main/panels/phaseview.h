// The phase-graph view ("PhaseView"): the scene's phases as boxes on an
// unbounded canvas, wires from each output to the inputs it feeds, and the
// mouse gestures and commands that arrange, connect, run and edit them.
// Everything shown comes from the scene; the view keeps only its mapping
// (pixel = graph point * scale + origin), its layout options and the state
// of a drag in progress. Every change happens inside an undo hold. Main
// thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/str.h"
#include "core/base/win32.h"
#include "scene/types/datatypes.h"
#include "ui/dingbat.h"
#include "ui/timescrub.h"
#include "ui/panels/tooltip.h"

class QilI;

// Hit parts: 0 the output pin, j + 1 input pin j.
enum : int { kPhaHitBody = -1, kPhaHitResize = -2, kPhaHitRunTab = -3 };
// Drag modes.
enum : int {
  kPhaDragNone = 0,
  kPhaDragPan = 1,
  kPhaDragMove = 3,
  kPhaDragResize = 6,
  kPhaDragLasso = 8,
  kPhaDragFromInput = 10,
  kPhaDragFromOutput = 11,
  kPhaDragScrub = 55,
  kPhaDragRight = -1,
};
// Commands (menu items and the "PhaseView" key context).
enum : int {
  kPhaCmdSetColor = 40463,
  kPhaCmdSetRoot = 40464,
  kPhaCmdConnect = 40465,
  kPhaCmdDisconnect = 40466,
  kPhaCmdDelete = 40467,
  kPhaCmdResetView = 40468,
  kPhaCmdFillView = 40470,
  kPhaCmdAlignX = 40471,
  kPhaCmdAlignY = 40472,
  kPhaCmdRunThis = 40473,
  kPhaCmdRunAll = 40474,
  kPhaCmdRetrieve = 40475,
  kPhaCmdUnsolveThis = 40476,
  kPhaCmdUnsolve = 40477,
  kPhaCmdSelectAll = 40478,
  kPhaCmdInvert = 40479,
  kPhaCmdCopy = 40481,
  kPhaCmdPaste = 40482,
  kPhaCmdJogLeft = 40484,
  kPhaCmdJogRight = 40485,
  kPhaCmdJogUp = 40486,
  kPhaCmdJogDown = 40487,
  kPhaCmdReadFile = 40492,
  kPhaCmdSaveFile = 40493,
  kPhaCmdNewKind = 51500,  // + kind, kind below 500
};

constexpr double kPhaMinScale = 0.5, kPhaMaxScale = 5000;  // pixels per graph unit
constexpr double kPhaDefaultScale = 72;

// Positions and sizes the mouse gives snap to multiples of 0.05.
double PhaSnap(double v);

// The arrow glyph at a pin, pointing along the flow: 5 wide and 9 high to
// the right in the horizontal layout, 9 wide and 5 high downward in the
// vertical one; coloured "Phase pin", or "Phase unreachable pin" for a
// phase that does not feed the root.
class PhaPinMark : public Dingbat {
 public:
  enum : int { kVertical = 1, kUnreachable = 2 };
  explicit PhaPinMark(int flags) : flags_(flags) {}
  int ClassifyPoint(double x, double y) override;
  void Layout() override;
  int GetColors(const int** list) override;
  int GlyphWidth() const { return flags_ & kVertical ? 9 : 5; }
  int GlyphHeight() const { return flags_ & kVertical ? 5 : 9; }

 private:
  int flags_;
  double c_ = 0;  // half the extent along the flow
};
// One glyph per layout and reachability, kept for the program's run.
PhaPinMark& PinMarkFor(bool vertical, bool reachable);

class PhaView : public TTipBase, public TimeScrub {
 public:
  PhaView(QilI* scene, HWND hwnd);
  ~PhaView() override;

  // TTipBase
  int GetTipText(HWND wnd, POINT pt, Str* out) override;
  // TimeScrub
  int GetFrame() override;
  void SetFrame(int frame) override;
  void Refresh() override;

  // Mapping.
  POINT ToPixel(double u, double v) const;
  Point ToGraph(int x, int y) const;
  RECT PhaseRect(int row) const;  // L, T, R, B in pixels
  int RootStripWidth() const;     // G
  POINT InputPinPos(int row, int j) const;
  POINT OutputPinPos(int row) const;
  // The wire's corners, output to input.
  std::vector<POINT> WirePoints(int fromRow, int toRow, int input) const;
  int HitTest(int x, int y, int* part) const;
  int HitTestPhase(int row, int x, int y) const;  // part, or 1 << 30 for a miss

  void SetClientSize(int w, int h) { width = w, height = h; }
  void FillView();
  void Zoom(int delta, int x, int y);  // delta: a wheel wParam (the notch count in the high half)
  void Paint(HDC dc);
  void DrawPhase(HDC dc, int row);
  void DrawWire(HDC dc, int fromRow, int toRow, int input);

  // Mouse (client pixels; keys as a mouse message's wParam).
  void SetCursorAt(int x, int y);
  void LeftDown(int x, int y, WPARAM keys);
  void MouseMove(int x, int y, WPARAM keys);
  void LeftUp(int x, int y, WPARAM keys);
  void DoubleClick(int x, int y);
  void RightDown(int x, int y);
  void RightUp(int x, int y);
  void MiddleDown(int x, int y, WPARAM keys);
  void MiddleUp(int x, int y);
  void CancelDrag(bool captureLost);
  // WM_CONTEXTPOINT: the keyboard's menu opens at the first selected phase
  // whose centre shows, else at the view's centre.
  LRESULT ContextPoint(LPARAM lParam) const;

  void OnCommand(int id);
  void JogSelected(double dx, double dy);
  void ReplaceInputIds(int64_t oldId, int64_t newId);
  void AcceptConnectionEdit(const char* label);
  void AddKindMenus(HMENU menu);
  // "PhaserHit" (over a phase) or "PhaserMiss" of the view's own copy of the
  // right-click menus; the view keeps it.
  HMENU MakeContextMenu(bool hit);

  QilI* qi;
  HWND hwnd;
  HMENU menus = nullptr;  // owned: the right-click menus, loaded at creation
  int vertical = 0, manhattan = 1, floating = 0;
  int width = 0, height = 0;
  HDC backDC = nullptr;
  HBITMAP backBitmap = nullptr, oldBitmap = nullptr;
  int originX = 0, originY = 0;
  double scale = kPhaDefaultScale;
  int dragMode = kPhaDragNone, moved = 0;
  POINT down{0, 0}, savedOrigin{0, 0}, rightDown{0, 0};
  std::vector<POINT> lasso;
  int target = -1;
  POINT menuPoint{0, 0};
  int sourceRow = -1, pinIndex = 0;
  POINT dragPoint{0, 0};
  HCURSOR savedCursor = nullptr;
  // Labels of the last holds this view accepted or cancelled, for the
  // tests and the debug trail.
  Str lastLabel;

 private:
  void BeginHold();
  void StartDrag(int mode, int cursorId);
  void EndDrag();
  void Redraw();
  void UpdateAll();
  void SnapDragPoint(int x, int y, bool toOutput);
  void MoveSelected(int dx, int dy);
  void ResizeTarget(int x, int y);
  void UpdateLasso(int x, int y);
  void Accept(const char* label);
  void Cancel();
  void RunPhase(int row, int scope);
  Point ClientCentreInGraph() const;
};

// The window class "PhaseView" and the floating "Phase View" window (the
// command toggles it when only one floating window of the kind may be open).
void RegisterPhaseViewClass();
HWND OpenPhaseViewWindow(QilI* scene);
LRESULT PhaViewWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
PhaView* GetPhaView(HWND hwnd);  // null for another window
