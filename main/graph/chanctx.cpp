#include "graph/chanctx.h"

#include "script/xmlnode.h"

GreditScene::~GreditScene() {
  if (keyClipboard) keyClipboard->Release();
}
