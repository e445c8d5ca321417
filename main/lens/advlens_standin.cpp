// Stand-in: see advlens_standin.h.
#include "lens/advlens_standin.h"

#include "core/assert.h"
#include "scene/qili.h"

int InitAdvLensChannels(QilI* scene, int type, int table, int row, int firstField, int mode) {
  int n = AdvLensParamCount(type);
  for (int i = 0; i < n; ++i) {
    if (mode == 1 || scene->GetSafeType(table, row, firstField + i) != DT_LIS) {
      GenKey def{AdvLensParamDefault(type, i), 0, 0, -1, 1};
      scene->NewList(DT_GENKEY, &def, sizeof def, table, row, firstField + i);
    }
  }
  return 0;
}

double AdvLensParamScale(int, int, double) { return 1.0; }

double AdvLensParamDefault(int type, int i) {
  switch (type) {
    case 2:
    case 6:
      return 0;
    case 3:
    case 7:
      return i == 20 || i == 21 ? 1 : 0;
    case 4:
      return i == 3 || i == 4 ? 1 : 0;
    case 5:
    case 8:
      return i == 11 || i == 12 ? 1 : 0;
    case 9:
    case 10:
    case 11:
    case 12:
      return i == 4 || i == 5 ? 1 : 0;
    default:
      QM_ASSERT(0);
      return 0;
  }
}
