/*
 * Owns the lens model picked by type number and fits its parameters through VarMet. SetLensType
 * has to succeed before UpdateLens, which returns -1 without a model.
 */
#include "lens/lenssolver_standin.h"

#include <vector>

#include "lens/lensmodel.h"

QmLensSolver::~QmLensSolver() { delete model; }

int QmLensSolver::SetLensType(int type, int flags) {
  delete model;
  model = nullptr;
  switch (type) {
    case 1: model = new QmLinearLens(this, flags); break;
    case 2: model = new QmInvLinearLens(this, flags); break;
    case 3: model = new QmAnamorphicLens(this, flags); break;
    case 4: model = new QmFisheyeLens(this, flags); break;
    case 5: model = new QmEquiSolidLens(this, flags); break;
    case 6: model = new QmOrthoLens(this, flags); break;
    case 7: model = new QmStereographicLens(this, flags); break;
    default: return 0;
  }
  // Set only once a model exists; an unknown type returns 0 with model null and leaves these two
  // unchanged.
  lenstype = type;
  distotype = flags;
  return 1;
}

double QmLensSolver::UpdateLens() {
  if (!model) return -1.0;
  QmLensModel& m = *model;
  m.LoadParams();
  if (m.n == 0) return m.Evaluate();
  std::vector<double> u(m.n);
  for (int i = 0; i < m.n; ++i) u[i] = m.halfRange[i] != 0.0 ? (m.params[i] - m.centre[i]) / m.halfRange[i] : 0.0;
  m.VarMet::Minimize(u.data());
  // Minimize leaves its result in u, so params are scaled back before the final error is taken.
  for (int i = 0; i < m.n; ++i) m.params[i] = m.halfRange[i] * u[i] + m.centre[i];
  return m.Evaluate();
}
