#include "assistant/procs/proctable_standin.h"

namespace {

const RCLProcEntry kProcs[] = {
    {"LLmyrul", nullptr},   {"LLarg1", nullptr},    {"LLarg2", nullptr},   {"LLarg3", nullptr},
    {"LLgetval", nullptr},  {"LLgetnmv", nullptr},  {"LLambnmv", nullptr}, {"$AJmval", nullptr},
    {"$AJpass1", nullptr},  {"$AJpass2", nullptr},  {"$AJpass3", nullptr}, {"MetaGet1", nullptr},
    {"MetaGet2", nullptr},  {"$rdMeans", nullptr},  {"$EXmeans", nullptr}, {"RESchk", nullptr},
    {"$CTLblock", nullptr}, {"CTLfinish", nullptr}, {"CTLreturn", nullptr}, {"STEPnum", nullptr},
};

const RCLPrecondEntry kPreconds[] = {
    {"LLrulnamPC", nullptr},    {"CMchknamPC", nullptr},    {"MOBchknamPC", nullptr},
    {"TKchknamPC", nullptr},    {"MEchknamPC", nullptr},    {"LTchknamPC", nullptr},
    {"PHchknamPC", nullptr},    {"PSchknamPC", nullptr},    {"TMchknamPC", nullptr},
    {"NTchknamPC", nullptr},    {"MetaAdjPC", nullptr},     {"MetaGetPC", nullptr},
    {"MetaChksingPC", nullptr}, {"MetaChkplurPC", nullptr}, {"VerifyValuePC", nullptr},
    {"MetaObL1PC", nullptr},    {"MetaObL2PC", nullptr},    {"MetaObL3PC", nullptr},
    {"MetaCatPC", nullptr},     {"MetaExcPC", nullptr},     {"MetaValCatPC", nullptr},
};

}  // namespace

const RCLProcEntry* ProcTable(int* count) {
  *count = static_cast<int>(sizeof kProcs / sizeof kProcs[0]);
  return kProcs;
}

const RCLPrecondEntry* PrecondTable(int* count) {
  *count = static_cast<int>(sizeof kPreconds / sizeof kPreconds[0]);
  return kPreconds;
}
