/*
 * Drops the shared clipboard's one reference here, where XmlNode is a complete type.
 */
#include "graph/chanctx.h"

#include "script/text/xmlnode.h"

GreditScene::~GreditScene() {
  if (keyClipboard) keyClipboard->Release();
}
