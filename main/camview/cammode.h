// The drag modes behind the camera view toolbar's Gamma, Expose and
// RotoMask buttons: pressing one and dragging changes the view's display
// gamma, display exposure or roto overlay opacity continuously. Display
// only: nothing is recorded for undo.
#pragma once

#include "core/base/win32.h"
#include "ui/oglmovable.h"

class CamView;

// Command ids of the buttons that carry the modes.
constexpr int IDM_CAM_GAMMA = 40652;
constexpr int IDM_CAM_EXPOSE = 40680;
constexpr int IDM_CAM_VIEWROTO = 40740;

class CamMode : public OGLToolbarDragMode {
public:
  explicit CamMode(CamView* target) : view(target) {}
  virtual ~CamMode() = default;

  virtual const char* GetName() const = 0;
  virtual int Reserved() { return 0; }
  // Keeps the view's value and the point; 1 takes the drag.
  virtual int BeginDrag(CamView* v, int x, int y, WPARAM keys);
  // 1: the toolbar puts the pointer back where the drag began.
  virtual int EndDrag(CamView* v, int x, int y, WPARAM keys) { return 1; }
  // Right or up increases the value; Shift 5 times, Control a tenth as fast.
  // 2: refresh all views.
  virtual int Drag(CamView* v, int x, int y, WPARAM keys);
  virtual void CancelDrag(CamView* v);
  virtual int HidesCursor(CamView* v) { return 0; }

  // The movable toolbar's side of the mode, for the view it was made for.
  int Press(int x, int y, WPARAM keys) override { return BeginDrag(view, x, y, keys); }
  int Release(int x, int y, WPARAM keys) override { return EndDrag(view, x, y, keys); }
  int Move(int x, int y, WPARAM keys) override { return Drag(view, x, y, keys); }
  void Cancel() override { CancelDrag(view); }
  int HidesPointer() override { return HidesCursor(view); }

protected:
  virtual double* Value(CamView* v) = 0;
  virtual double Low() const = 0;
  virtual double High() const = 0;

  CamView* view;
  int startX = 0, startY = 0;
  double startValue = 0;
};

class CamGammaCMode : public CamMode {
public:
  using CamMode::CamMode;
  const char* GetName() const override { return "CamGammaCMode"; }

protected:
  double* Value(CamView* v) override;
  double Low() const override { return 0.01; }
  double High() const override { return 10; }
};

class CamExposeCMode : public CamMode {
public:
  using CamMode::CamMode;
  const char* GetName() const override { return "CamExposeCMode"; }

protected:
  double* Value(CamView* v) override;
  double Low() const override { return -10; }
  double High() const override { return 10; }
};

// Beginning a drag turns the overlay on, so the opacity being dragged shows.
class CamRotoAlphaCMode : public CamMode {
public:
  using CamMode::CamMode;
  const char* GetName() const override { return "CamRotoAlphaCMode"; }
  int BeginDrag(CamView* v, int x, int y, WPARAM keys) override;

protected:
  double* Value(CamView* v) override;
  double Low() const override { return 0; }
  double High() const override { return 1; }
};

// The reset of a right click on a button outside a drag: gamma 1,
// exposure 0, roto overlay off. False for other commands.
bool ResetDisplayValue(CamView* view, int command);
