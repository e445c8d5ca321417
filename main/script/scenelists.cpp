// The colour-map and lens-map name lists.
#include "core/base/str.h"
#include "image/colormapmgr.h"
#include "lens/calimapcache.h"
#include "script/sceneitems.h"
#include "script/values.h"

namespace {

// The cache's own routines hold its lock while they copy: an entry gone
// since the count was asked gives the empty string.
template <class Cache>
TmsRef* CopiedName(Tamsel* interp, Cache* cache, int index, int at) {
  Str name;
  if (cache) cache->GetName(index, name);
  return NewStringThing(interp, name.Text(), at);
}

}  // namespace

int QilColorMapListThing::RowCount() { return TheColorMapMgr ? TheColorMapMgr->Count() : 0; }

TmsRef* QilColorMapListThing::MakeItem(int row, int at) { return CopiedName(interp, TheColorMapMgr, row, at); }

int QilLensPresetListThing::RowCount() { return TheCaliMapCache ? TheCaliMapCache->Count() : 0; }

TmsRef* QilLensPresetListThing::MakeItem(int row, int at) { return CopiedName(interp, TheCaliMapCache, row, at); }
