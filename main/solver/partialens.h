// Lens partials of the standard polynomial model: a PartiaLens, made per
// lens track for one evaluation (MakePartiaLens), maps ideal image positions
// to distorted ones and gives the derivatives by the ideal position, by the
// frame's focal factor (base focal and zoom) and by every solved lens
// coefficient. Three classes do only the work a lens needs: the full model,
// the quadratic term with the centre, and no distortion.
//
// Model: d = focal·zoom[f]; S = H / (I·(H − d) + d) (the zoom squash, 1 when
// I = 1); ys = S·y; ρ = (α²·x² + E·ys²) / n with n = d² under normByFocal,
// else 1; D = 1 + k2·ρ + k3·ρ^1.5 + k4·ρ²; out = (x·D + cx, ys·D + cy).
// Every derivative is the exact one of this map, the factors 1/n and S and
// the dependence of ρ and S on d included.
//
// Objects are read-only after creation and shared by the threads of the
// partials and RMS passes.
#pragma once

#include "solver/crank.h"
#include "solver/densekern.h"

// The forward map of the standard model at frame focal factor d, with the
// intermediate values its derivatives use (t = √ρ, u = ρ·t only when
// `root`).
struct StdLensTerms {
  double S, ys, n, rho, t, u, D;
};
void StdLensForward(const CrankCamera::LensBlock& lens, double alpha2, double d, bool root,
                    double x, double y, double* out, StdLensTerms* terms);

class PartiaLens {
 public:
  explicit PartiaLens(CrankCamera* owner);
  virtual ~PartiaLens() = default;
  PartiaLens(const PartiaLens&) = delete;
  PartiaLens& operator=(const PartiaLens&) = delete;

  // Distorts the ideal (x, y) of frame f into out. mode 1: out only; any
  // other mode also fills J (2 x 2, ∂out/∂(x, y)), the solved columns of the
  // two-row L (lens block, one column per solved parameter) and, when the
  // frame's zoom is solved, zrow (∂out/∂zoom[f]).
  virtual void Apply(int f, double* out, const MatView& J, const MatView& L, double* zrow,
                     double x, double y, int mode) const = 0;

 protected:
  CrankCamera* lt;
  CrankCamera::LensBlock lens;
  double alpha, alpha2;
  // The focal and zoom entries from J·(x, y) and ∂out/∂d at fixed (x, y).
  void FocalZoom(int f, const MatView& J, const MatView& L, double* zrow, double x, double y,
                 const double* dd) const;
};

class MaxiPartiaLens final : public PartiaLens {
 public:
  using PartiaLens::PartiaLens;
  void Apply(int f, double* out, const MatView& J, const MatView& L, double* zrow, double x,
             double y, int mode) const override;
};

class QuadPartiaLens final : public PartiaLens {
 public:
  using PartiaLens::PartiaLens;
  void Apply(int f, double* out, const MatView& J, const MatView& L, double* zrow, double x,
             double y, int mode) const override;
};

class NullPartiaLens final : public PartiaLens {
 public:
  using PartiaLens::PartiaLens;
  void Apply(int f, double* out, const MatView& J, const MatView& L, double* zrow, double x,
             double y, int mode) const override;
};

// The lens track's object in its pl slot, or none for a 360-VR shot or an
// advanced lens type. The slot must be empty.
void MakePartiaLens(CrankCamera* lt);
// Deletes the object of every lens track that has one.
void FreePartiaLenses(Crank* crnk);
// Builds the object of every lens track in use (LensInUse) that is not
// 360-VR.
void MakePartiaLenses(Crank* crnk);
// The lens track is active, or one of its objects is (its frames may all
// have an invalid lens and still be evaluated).
bool LensInUse(const CrankCamera* lt);
