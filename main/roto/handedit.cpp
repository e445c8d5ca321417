/*
 * Holds the one HandEdit state, created on the first call and shared by reference.
 */
#include "roto/handedit.h"

HandEdit& TheHandEdit() {
  static HandEdit state;
  return state;
}
