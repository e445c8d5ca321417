// The methods of a camera's or moving object's script object.
#include <cstring>

#include "scene/qili.h"
#include "script/groovything.h"
#include "script/sceneitems.h"
#include "script/tamsel.h"

TmsRef* QilObjThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  if (OnOtherThread()) return OnSceneThread([&] { return Call(name, args, at); });
  QilI* scene = interp ? interp->scene : nullptr;
  if (std::strcmp(name, "Groovy") == 0 && args.Count() == 0) {
    if (!scene || row < 0 || row >= scene->GetSafeCount(A_OBJ) || !scene->IsCamera(ObjRef{row})) {
      Tamsel::ExecError(interp, "Groovy: not a camera", at);
      return nullptr;
    }
    return NewGroovyThing(interp, row, at);
  }
  return QilItemThing::Call(name, args, at);
}
