/*
 * Answers whether an image point belongs to an object by validating the rows and passing the
 * question to an installed callback. The callback pointer is atomic and loaded once per call, so
 * the null test and the call use the same value.
 */
#include "lens/pointbelongs.h"

#include <atomic>

#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

std::atomic<PointBelongsFn> gPointBelongs{nullptr};

}  // namespace

void SetPointBelongsHook(PointBelongsFn fn) { gPointBelongs.store(fn); }

int PointBelongsToObject(QilI* scene, int object, int frame, double u, double v) {
  const PointBelongsFn fn = gPointBelongs.load();
  if (!fn || !scene || object < 0 || object >= scene->GetSafeCount(A_OBJ)) return 0;
  // GetInt reads the field once its type is known to be an integer; the callback then gets only
  // objects with an existing shot row.
  if (scene->GetSafeType(A_OBJ, object, ObjF::Shot) != DT_INT) return 0;
  const int shot = scene->GetInt(A_OBJ, object, ObjF::Shot);
  if (shot < 0 || shot >= scene->GetSafeCount(A_SHOT)) return 0;
  return fn(scene, object, frame, u, v) ? 1 : 0;
}
