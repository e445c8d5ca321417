/*
 * Pairs the names of scene procedures and preconditions with the functions that carry them out, in
 * two constant arrays private to this unit. Two accessors return a pointer to the first entry and
 * write the array's length through their argument, so a caller can walk the entries without
 * knowing their number. The arrays hold just names and function addresses, and reading them runs
 * none of the functions.
 */
#include "assistant/procs/sceneproctable.h"

#include "assistant/procs/listings.h"
#include "assistant/procs/lookups.h"
#include "assistant/procs/objectprocs.h"
#include "assistant/procs/prefprocs.h"
#include "assistant/procs/prepprocs.h"
#include "assistant/procs/recentprocs.h"
#include "assistant/procs/sceneprocs.h"
#include "assistant/procs/trackerprocs.h"

namespace {

// Each string is spelled exactly like the function beside it, and the compiler checks only the
// function half, so a rename has to change both. The order is not alphabetical: a binary search
// over this array would miss names.
const RCLProcEntry kSceneProcs[] = {
    {"QMsayany", QMsayany}, {"QMcreate", QMcreate}, {"CMbynum", CMbynum}, {"OBbynum", OBbynum},
    {"CMbynam", CMbynam}, {"MOBbynam", MOBbynam}, {"OBdelete", OBdelete}, {"OBactv", OBactv},
    {"OBsetactv", OBsetactv}, {"OBallobj", OBallobj}, {"OBallcam", OBallcam}, {"OBallmob", OBallmob},
    {"OBobjcam", OBobjcam}, {"OBapplyxf", OBapplyxf}, {"TKbynum", TKbynum}, {"TKbyname", TKbyname},
    {"TKdelete", TKdelete}, {"TKseltrk", TKseltrk}, {"TKalltrk", TKalltrk}, {"TKtrkobj", TKtrkobj},
    {"TKtrkscn", TKtrkscn}, {"TKallsel", TKallsel}, {"TKnumlis", TKnumlis}, {"TKallzwt", TKallzwt},
    {"TKzwtobj", TKzwtobj}, {"TKzwtscn", TKzwtscn}, {"TKflash1", TKflash1}, {"TKflash2", TKflash2},
    {"MEbynum", MEbynum}, {"MEbyname", MEbyname}, {"MEdelete", MEdelete}, {"MEselmsh", MEselmsh},
    {"MEallmsh", MEallmsh}, {"MEmshobj", MEmshobj}, {"MEallsel", MEallsel}, {"SCNscn", SCNscn},
    {"QLclearsel", QLclearsel}, {"LTbyname", LTbyname}, {"LTbynum", LTbynum}, {"LTnumlis", LTnumlis},
    {"LTallite", LTallite}, {"LTdelete", LTdelete}, {"NTbyname", NTbyname}, {"NTbynum", NTbynum},
    {"NTnumlis", NTnumlis}, {"NTallnote", NTallnote}, {"NTdelete", NTdelete}, {"PSbyname", PSbyname},
    {"PSallpreps", PSallpreps}, {"PSshotpreps", PSshotpreps}, {"PSdelete", PSdelete}, {"PScreate", PScreate},
    {"PSactive", PSactive}, {"QLprefdef", QLprefdef}, {"QLgetpref", QLgetpref}, {"QLsetpref", QLsetpref},
    {"PHbynam", PHbynam}, {"PHdelete", PHdelete}, {"PHallphs", PHallphs}, {"PHselphs", PHselphs},
    {"PHallsel", PHallsel}, {"PHbynum", PHbynum}, {"PHnumlis", PHnumlis}, {"PHcreate", PHcreate},
    {"PHforget", PHforget}, {"PHconnct", PHconnct}, {"PHdiscon", PHdiscon}, {"QMFchgd", QMFchgd},
    {"QMFhaschgd", QMFhaschgd}, {"QMFsavechgd", QMFsavechgd}, {"QMFmru", QMFmru}, {"QMFmruf", QMFmruf},
    {"QMFmrum", QMFmrum}, {"QMFgetpf", QMFgetpf}, {"QMFsetpf", QMFsetpf}, {"QMFfolder", QMFfolder},
    {"QMFchgasp", QMFchgasp}, {"QMFopen", QMFopen}, {"QMFaddshot", QMFaddshot}, {"QMFaddstereo", QMFaddstereo},
    {"QMFpair", QMFpair}, {"QMFsetfn", QMFsetfn}, {"QMFsavefn", QMFsavefn}, {"QMFimmsh", QMFimmsh},
    {"QMFrimmsh", QMFrimmsh}, {"QMFredraw", QMFredraw}, {"QMFchdir", QMFchdir}, {"QMFcurdir", QMFcurdir},
};

// Preconditions have an entry type of their own, so they can't sit in the array above.
const RCLPrecondEntry kScenePreconds[] = {
    {"CMchknamPC", CMchknamPC}, {"MOBchknamPC", MOBchknamPC}, {"TKchknamPC", TKchknamPC},
    {"MEchknamPC", MEchknamPC}, {"LTchknamPC", LTchknamPC}, {"PHchknamPC", PHchknamPC}, {"PSchknamPC", PSchknamPC},
    {"NTchknamPC", NTchknamPC},
};

}  // namespace

// The length comes from the array's size, so a new pair above needs no other change here. count is
// written without a test and must not be null.
const RCLProcEntry* SceneProcEntries(int* count) {
  *count = static_cast<int>(sizeof kSceneProcs / sizeof kSceneProcs[0]);
  // The array has static storage: the pointer stays valid for the whole run and the caller must
  // not free it.
  return kSceneProcs;
}

const RCLPrecondEntry* ScenePrecondEntries(int* count) {
  *count = static_cast<int>(sizeof kScenePreconds / sizeof kScenePreconds[0]);
  return kScenePreconds;
}
