/*
 * Gives, per model number, the two neighbouring parameter indices whose neutral value is 1; other
 * indices and models get 0.
 */
#include "scene/lens/advlensneutral.h"

double AdvLensNeutral(int model, int i) {
  switch (model) {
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
      return 0;
  }
}
