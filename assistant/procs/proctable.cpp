/*
 * Maps procedure and precondition names to the C++ functions behind them. Two fixed arrays set the
 * order and the count of the entries; rows left to the scene group carry a null function. The
 * first request for a table copies its array, fills the null rows by name from the group's
 * entries, and keeps the result for the rest of the program, so later requests hand out the same
 * pointer. The procedures and the preconditions take the same path through one template but are
 * built independently.
 */
#include "assistant/procs/proctable.h"

#include <cstring>
#include <initializer_list>
#include <vector>

#include "assistant/procs/sceneproctable.h"

#include "assistant/engine/metadefs.h"
#include "assistant/engine/ruleprocs.h"
#include "assistant/procs/adjectives.h"
#include "assistant/procs/appcontrol.h"
#include "assistant/procs/eventprocs.h"
#include "assistant/procs/frames.h"
#include "assistant/procs/output.h"
#include "assistant/procs/waits.h"
#include "assistant/procs/averages.h"
#include "assistant/procs/bitfields.h"
#include "assistant/procs/describe.h"
#include "assistant/procs/metaset.h"
#include "assistant/procs/metaverbs.h"
#include "assistant/procs/references.h"
#include "assistant/link/attrprocs.h"
#include "assistant/engine/arith.h"
#include "assistant/engine/meanings.h"
#include "assistant/engine/metadefs.h"
#include "assistant/engine/metalists.h"
#include "assistant/engine/ruleprocs.h"
#include "assistant/procs/categories.h"
#include "assistant/procs/colours.h"
#include "assistant/procs/contexts.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/files.h"
#include "assistant/procs/logic.h"
#include "assistant/procs/menuprocs.h"
#include "assistant/procs/metaattrs.h"
#include "assistant/procs/engage.h"
#include "assistant/procs/paths.h"
#include "assistant/procs/procedures.h"
#include "assistant/procs/paths.h"
#include "assistant/procs/ruledefs.h"
#include "assistant/procs/ruledelete.h"
#include "assistant/procs/rulelists.h"
#include "assistant/procs/rulelookup.h"
#include "assistant/procs/strings.h"
#include "assistant/procs/timeprocs.h"
#include "assistant/procs/timers.h"
#include "assistant/procs/transforms.h"
#include "assistant/procs/vectors.h"
#include "assistant/procs/winprocs.h"

namespace {

// The table order is part of the rule files' world: keep it.
const RCLProcEntry kProcs[] = {
    {"$RLambig", RLambig}, {"RLnothing", RLnothing}, {"LLabout", LLabout}, {"LLmyrul", LLmyrul}, {"LLarg1", LLarg1},
    {"LLarg2", LLarg2}, {"LLarg3", LLarg3}, {"LLarg4", LLarg4}, {"LLargN", LLargN}, {"LLquowd", LLquowd},
    {"LLcapitalize", LLcapitalize}, {"LLnamify", LLnamify}, {"LLphrs2", LLphrs2}, {"LLphrs1", LLphrs1},
    {"LLphrs0", LLphrs0}, {"LLaddrul", LLaddrul}, {"LLtrvrul", LLtrvrul}, {"LLnontrm", LLnontrm},
    {"LLadcond", LLadcond}, {"LLaddval", LLaddval}, {"LLdefnum", LLdefnum}, {"LLdefsubst", LLdefsubst},
    {"LLgetval", LLgetval}, {"LLgetnmv", LLgetnmv}, {"LLambnmv", LLambnmv}, {"LLrulnam", LLrulnam},
    {"LLrulnum", LLrulnum}, {"LLrlznum", LLrlznum}, {"LLprecinl", LLprecinl}, {"LLpreced", LLpreced},
    {"LLselover", LLselover}, {"LLmark", LLmark}, {"LLcreator", LLcreator}, {"LLprecrlz", LLprecrlz},
    {"LLprecof", LLprecof}, {"LLrulnt", LLrulnt}, {"LLprtrlz", LLprtrlz}, {"LLprtrul", LLprtrul},
    {"LLdelrul", LLdelrul}, {"LLdelrlz", LLdelrlz}, {"LLforgetrul", LLforgetrul}, {"LLforgetrlz", LLforgetrlz},
    {"LLunrunnable", LLunrunnable}, {"LLunparsable", LLunparsable}, {"LLreparse", LLreparse}, {"LLallrlz", LLallrlz},
    {"LLrlzfor", LLrlzfor}, {"LLrulfor", LLrulfor}, {"LLrulabt", LLrulabt}, {"LLrlzabt", LLrlzabt},
    {"LLrlzprd", LLrlzprd}, {"LLrlzdef", LLrlzdef}, {"LLrlzusg", LLrlzusg}, {"LLrlzmrk", LLrlzmrk},
    {"LLrlzmean", LLrlzmean}, {"LLmyrlz", LLmyrlz}, {"LLrul2fr", LLrul2fr}, {"LLhidrlz", LLhidrlz},
    {"LLcmplrlz", LLcmplrlz}, {"LLhide", LLhide}, {"LLrestore", LLrestore}, {"LLchkpnt", LLchkpnt},
    {"LLhalt", LLhalt}, {"LLquit", LLquit}, {"LLexit", LLexit}, {"LLabort", LLabort}, {"LLspeechen", LLspeechen},
    {"LLdebug", LLdebug}, {"LLregress", LLregress}, {"LLlaunch", LLlaunch}, {"LLlaunched", LLlaunched},
    {"LLrun", LLrun}, {"LLtypeof", LLtypeof}, {"LLmemberof", LLmemberof}, {"LLerror", LLerror},
    {"LLwarning", LLwarning}, {"LLwcopy", LLwcopy}, {"LLconsole", LLconsole}, {"LLcloud", LLcloud},
    {"LLdsnark", LLdsnark}, {"LLbsnark", LLbsnark}, {"LLsay", LLsay}, {"LLdisplay", LLdisplay},
    {"LLarchrlz", LLarchrlz}, {"$CTLrepeat", CTLrepeat}, {"$CTLif", CTLif}, {"$CTLelseif", CTLelseif},
    {"$CTLelse", CTLelse}, {"$CTLforeach", CTLforeach}, {"$CTLforall", CTLforall}, {"$CTLsucceeds", CTLsucceeds},
    {"CTLgoto", CTLgoto}, {"CTLgofwd", CTLgofwd}, {"CTLgoback", CTLgoback}, {"CTLreturn", CTLreturn},
    {"CTLnulret", CTLnulret}, {"CTLcreate", CTLcreate}, {"CTLedit", CTLedit}, {"CTLeditrul", CTLeditrul},
    {"CTLrecord", CTLrecord}, {"$CTLblock", CTLblock}, {"CTLfinish", CTLfinish}, {"CTLfinishrec", CTLfinishrec},
    {"CTLfinishedt", CTLfinishedt}, {"CTLcproc", CTLcproc}, {"CTLimmed", CTLimmed}, {"STEPnum", STEPnum},
    {"STEPsnum", STEPsnum}, {"STEPnums", STEPnums}, {"STEPpsteps", STEPpsteps}, {"STEPnsteps", STEPnsteps},
    {"STEPcurr", STEPcurr}, {"STEPlast", STEPlast}, {"STEPplast", STEPplast}, {"STEPprev", STEPprev},
    {"STEPback", STEPback}, {"STEPfoll", STEPfoll}, {"STEPahead", STEPahead}, {"STEPall", STEPall},
    {"STEPsay", STEPsay}, {"STEPforget", STEPforget}, {"STEPchg", STEPchg}, {"EXadd", EXadd}, {"EXadd2", EXadd2},
    {"EXsub", EXsub}, {"EXneg", EXneg}, {"EXmul", EXmul}, {"EXdiv", EXdiv}, {"EXdiv2", EXdiv2},
    {"EXmod", EXmod}, {"EXnum", EXnum}, {"EXnumrng", EXnumrng}, {"EXprint", EXprint}, {"EXsqrt", EXsqrt},
    {"EXsqr", EXsqr}, {"EXpow", EXpow}, {"EXsin", EXsin}, {"EXcos", EXcos}, {"EXtan", EXtan},
    {"EXsin2", EXsin2}, {"EXcos2", EXcos2}, {"EXtan2", EXtan2}, {"EXasin", EXasin}, {"EXacos", EXacos},
    {"EXatan", EXatan}, {"EXatan2", EXatan2}, {"EXlog", EXlog}, {"EXlog2", EXlog2}, {"EXexp", EXexp},
    {"EXmin", EXmin}, {"EXmax", EXmax}, {"EXrand", EXrand}, {"EXround", EXround}, {"EXfloor", EXfloor},
    {"EXceil", EXceil}, {"EXtruncate", EXtruncate}, {"EXbor", EXbor}, {"EXbxor", EXbxor}, {"EXband", EXband},
    {"EXbnot", EXbnot}, {"EXbleft", EXbleft}, {"EXbright", EXbright}, {"BLprint", BLprint}, {"BLnot", BLnot},
    {"BLand", BLand}, {"BLor", BLor}, {"STRsay", STRsay}, {"STRlength", STRlength}, {"STRhead", STRhead},
    {"STRtail", STRtail}, {"STRxhead", STRxhead}, {"STRxtail", STRxtail}, {"STRcat", STRcat}, {"STRcat2", STRcat2},
    {"STRcontain", STRcontain}, {"STRncontain", STRncontain}, {"STRstarts", STRstarts}, {"STRnstarts", STRnstarts},
    {"STRends", STRends}, {"STRnends", STRnends}, {"STRcmpeq", STRcmpeq}, {"STRcmpne", STRcmpne},
    {"MetaObL1", MetaObL1}, {"MetaObL2", MetaObL2}, {"MetaObL3", MetaObL3}, {"MetaCat", MetaCat},
    {"MetaExc", MetaExc}, {"MetaValCat", MetaValCat}, {"MetaCntS", MetaCntS}, {"MetaCntE", MetaCntE},
    {"MetaCntN", MetaCntN}, {"MetaAll", MetaAll}, {"$rdMeans", rdMeans}, {"$EXmeans", EXmeans},
    {"MetaAmb1", MetaAmb1}, {"MetaAmb2", MetaAmb2}, {"MetaAmb3", MetaAmb3}, {"MetaAmb4", MetaAmb4},
    {"MetaAmb5", MetaAmb5}, {"MetaAmb6", MetaAmb6}, {"MetaAmb7", MetaAmb7}, {"MetaAmb9", MetaAmb9},
    {"MetaAmb11", MetaAmb11}, {"MetaAmb12", MetaAmb12}, {"MetaAmb11s", MetaAmb11s}, {"MetaAmb12s", MetaAmb12s},
    {"MetaAmb13", MetaAmb13}, {"MetaAmb14", MetaAmb14}, {"MetObDef", MetObDef}, {"MetSubDef", MetSubDef},
    {"MetaNmVl", MetaNmVl}, {"SAYnmvl", SAYnmvl}, {"SAYntrm", SAYntrm}, {"SAYambig", SAYambig},
    {"MetaAtrDef", MetaAtrDef}, {"MetaGet1", MetaGet1}, {"MetaGet2", MetaGet2}, {"MetaSet1", MetaSet1},
    {"MetaSet2", MetaSet2}, {"MetaSet3", MetaSet3}, {"MetaSwap", MetaSwap}, {"MetaSay", MetaSay},
    {"MetaDescNT", MetaDescNT}, {"MAthide", MAthide}, {"MetaNull", MetaNull}, {"MetaVerb", MetaVerb},
    {"MetaVerbL1", MetaVerbL1}, {"MetaVerbL2", MetaVerbL2}, {"MetaVerbDef", MetaVerbDef}, {"BFatrdef", BFatrdef},
    {"BFgetatr", BFgetatr}, {"BFsetatr", BFsetatr}, {"$MetaAdj1", MetaAdj1}, {"$MetaAdj2", MetaAdj2},
    {"$MetaAdj3", MetaAdj3}, {"$MetaAdj4", MetaAdj4}, {"$MetaAdj5", MetaAdj5}, {"$MetaAdj6", MetaAdj6},
    {"$AJmval", AJmval}, {"$AJcmp", AJcmp}, {"$AJnmval", AJnmval}, {"$AJandSC", AJandSC}, {"$AJpass1", AJpass1},
    {"$AJpass2", AJpass2}, {"$AJpass3", AJpass3}, {"$AJorCC", AJorCC}, {"$AJandCC", AJandCC},
    {"AJfirst", AJfirst}, {"AJlast", AJlast}, {"AJordin", AJordin}, {"$AJsort", AJsort}, {"AJnamed", AJnamed},
    {"AJstarting", AJstarting}, {"AJending", AJending}, {"AJcontaining", AJcontaining}, {"$AJcond1", AJcond1},
    {"$AJcond2", AJcond2}, {"$AJcond3", AJcond3}, {"$AJdefcond", AJdefcond}, {"AJmncond", AJmncond},
    {"$AJdefcadj", AJdefcadj}, {"AJmncadj", AJmncadj}, {"BLcmp1", BLcmp1}, {"BLcmp2", BLcmp2},
    {"QMisopen", QMisopen}, {"QMsolve", QMsolve}, {"QMclkmen", QMclkmen}, {"QMclkwmen", QMclkwmen},
    {"QMischk", QMischk}, {"QMischkw", QMischkw}, {"QMisgray", QMisgray}, {"QMisgrayw", QMisgrayw},
    {"QMclkmenustr", QMclkmenustr}, {"QMchgpan", QMchgpan}, {"QMchgroom", QMchgroom}, {"QMchgroompan", QMchgroompan},
    {"QMcurpan", QMcurpan}, {"QMcurroom", QMcurroom}, {"QMview", QMview}, {"QMsetview", QMsetview},
    {"QMsetroomview", QMsetroomview}, {"QMsayany", nullptr}, {"QMcreate", nullptr}, {"CMbynum", nullptr},
    {"OBbynum", nullptr}, {"CMbynam", nullptr}, {"MOBbynam", nullptr}, {"OBdelete", nullptr}, {"OBactv", nullptr},
    {"OBsetactv", nullptr}, {"OBallobj", nullptr}, {"OBallcam", nullptr}, {"OBallmob", nullptr},
    {"OBobjcam", nullptr}, {"OBapplyxf", nullptr}, {"TKbynum", nullptr}, {"TKbyname", nullptr},
    {"TKdelete", nullptr}, {"TKseltrk", nullptr}, {"TKalltrk", nullptr}, {"TKtrkobj", nullptr},
    {"TKtrkscn", nullptr}, {"TKallsel", nullptr}, {"TKnumlis", nullptr}, {"TKallzwt", nullptr},
    {"TKzwtobj", nullptr}, {"TKzwtscn", nullptr}, {"TKflash1", nullptr}, {"TKflash2", nullptr},
    {"MEbynum", nullptr}, {"MEbyname", nullptr}, {"MEdelete", nullptr}, {"MEselmsh", nullptr},
    {"MEallmsh", nullptr}, {"MEmshobj", nullptr}, {"MEallsel", nullptr}, {"SCNscn", nullptr},
    {"QLclearsel", nullptr}, {"LTbyname", nullptr}, {"LTbynum", nullptr}, {"LTnumlis", nullptr},
    {"LTallite", nullptr}, {"LTdelete", nullptr}, {"NTbyname", nullptr}, {"NTbynum", nullptr},
    {"NTnumlis", nullptr}, {"NTallnote", nullptr}, {"NTdelete", nullptr}, {"PSbyname", nullptr},
    {"PSallpreps", nullptr}, {"PSshotpreps", nullptr}, {"PSdelete", nullptr}, {"PScreate", nullptr},
    {"PSactive", nullptr}, {"QLatrdef", QLatrdef}, {"QLgetatr", QLgetatr}, {"QLsetatr", QLsetatr},
    {"QLcalldef", QLcalldef}, {"QLnullcall", QLnullcall}, {"QLprefdef", nullptr}, {"QLgetpref", nullptr},
    {"QLsetpref", nullptr}, {"CLwebdef", CLwebdef}, {"CLclrdef", CLclrdef}, {"CLrgb", CLrgb}, {"CLprint", CLprint},
    {"CLclose", CLclose}, {"CLredc", CLredc}, {"CLgrnc", CLgrnc}, {"CLbluc", CLbluc}, {"PHbynam", nullptr},
    {"PHdelete", nullptr}, {"PHallphs", nullptr}, {"PHselphs", nullptr}, {"PHallsel", nullptr},
    {"PHbynum", nullptr}, {"PHnumlis", nullptr}, {"PHcreate", nullptr}, {"PHforget", nullptr},
    {"PHconnct", nullptr}, {"PHdiscon", nullptr}, {"FRMnum", FRMnum}, {"FRMnumlis", FRMnumlis},
    {"FRMfrmrng", FRMfrmrng}, {"FRMcur", FRMcur}, {"FRMgoto", FRMgoto}, {"FRMtonum", FRMtonum}, {"FRMsay", FRMsay},
    {"$FRMget", FRMget}, {"$FRMsent1", FRMsent1}, {"$FRMsent2", FRMsent2}, {"$FRMadj1", FRMadj1},
    {"FRMstartplay", FRMstartplay}, {"FRMstopplay", FRMstopplay}, {"FRMplaying", FRMplaying}, {"FRMstopped", FRMstopped},
    {"FRMplayrate", FRMplayrate}, {"FRMsetplayrate", FRMsetplayrate}, {"MACengagemanual", MACengagemanual},
    {"MACengagedelay", MACengagedelay}, {"MACengageword", MACengageword}, {"CMDnum", CMDnum}, {"CMDlast", CMDlast},
    {"CMDprior", CMDprior}, {"CMDall", CMDall}, {"CMDsay", CMDsay}, {"CMDshow", CMDshow},
    {"CMDretrieve", CMDretrieve}, {"CMDrun", CMDrun}, {"CMDrunsent", CMDrunsent}, {"CMDrunmult", CMDrunmult},
    {"CMDinum", CMDinum}, {"CMDonum", CMDonum}, {"RESgen", RESgen}, {"RESchk", RESchk},
    {"MainTimerProc", MainTimerProc}, {"$TMsent", TMsent}, {"TMalarm", TMalarm}, {"TMremind", TMremind},
    {"TMall", TMall}, {"TMbynum", TMbynum}, {"TMbynam", TMbynam}, {"TMforget", TMforget}, {"TMsay", TMsay},
    {"TMrepeat", TMrepeat}, {"DTnow", DTnow}, {"DTctime", DTctime}, {"DTsay", DTsay}, {"DT1tm", DT1tm},
    {"DTtmt", DTtmt}, {"DTttm", DTttm}, {"DTtm2d", DTtm2d}, {"DT2dtm", DT2dtm}, {"DTtmyd", DTtmyd},
    {"DTydtm", DTydtm}, {"DTdywk", DTdywk}, {"DTthedt", DTthedt}, {"DTmoda", DTmoda}, {"DTdamo", DTdamo},
    {"DTtmdt", DTtmdt}, {"DTdttm", DTdttm}, {"DTdelay", DTdelay}, {"DTago", DTago}, {"TM1hr", TM1hr},
    {"TM12hr", TM12hr}, {"TMhrmn", TMhrmn}, {"TMmilhr", TMmilhr}, {"TMnoon", TMnoon}, {"TMmidn", TMmidn},
    {"DTrulcreate", DTrulcreate}, {"DTrlzafter", DTrlzafter}, {"TMsleep", TMsleep}, {"CTXnewrules", CTXnewrules},
    {"CTXsetrules1", CTXsetrules1}, {"CTXsetrules2", CTXsetrules2}, {"CTXcheck", CTXcheck}, {"CTXgetctx", CTXgetctx},
    {"CTXcurrent", CTXcurrent}, {"CTXrulz", CTXrulz}, {"CTXactive", CTXactive}, {"CTXand", CTXand},
    {"eCTXand", eCTXand}, {"CTXor", CTXor}, {"eCTXor", eCTXor}, {"CTXnot", CTXnot}, {"eCTXnot", eCTXnot},
    {"CTXme", CTXme}, {"eCTXme", eCTXme}, {"CTXlogin", CTXlogin}, {"eCTXlogin", eCTXlogin},
    {"CTXmachine", CTXmachine}, {"eCTXmachine", eCTXmachine}, {"CTXalways", CTXalways}, {"eCTXalways", eCTXalways},
    {"CTXnever", CTXnever}, {"eCTXnever", eCTXnever}, {"CTXsay", CTXsay}, {"CTXdefval", CTXdefval},
    {"CTXnewcat", CTXnewcat}, {"CTXnewitem", CTXnewitem}, {"CTXsetcat", CTXsetcat}, {"CTXclrcat", CTXclrcat},
    {"CTXanycat", CTXanycat}, {"CTXmine", CTXmine}, {"CTXthis", CTXthis}, {"eCTXthis", eCTXthis},
    {"CTXsaycat", CTXsaycat}, {"CTXwindows", CTXwindows}, {"eCTXwindows", eCTXwindows}, {"CTXmacosx", CTXmacosx},
    {"eCTXmacosx", eCTXmacosx}, {"CTXlinux", CTXlinux}, {"eCTXlinux", eCTXlinux}, {"CTXaxismode", CTXaxismode},
    {"eCTXaxismode", eCTXaxismode}, {"CTXverifyaxis", CTXverifyaxis}, {"WINalltop", WINalltop}, {"WINbyname", WINbyname},
    {"WINbylabel", WINbylabel}, {"WINchildbyname", WINchildbyname}, {"WINchildbylabel", WINchildbylabel}, {"WINbyid", WINbyid},
    {"WINchildbyid", WINchildbyid}, {"WINchildbyclass", WINchildbyclass}, {"WINmain", WINmain}, {"WINpopup", WINpopup},
    {"WINmouse", WINmouse}, {"WINactive", WINactive}, {"WINfloating", WINfloating}, {"WINpanel", WINpanel},
    {"WINname", WINname}, {"WINsetname", WINsetname}, {"WINclass", WINclass}, {"WINwinid", WINwinid},
    {"WINvalid", WINvalid}, {"WINenable", WINenable}, {"WINparent", WINparent}, {"WINchild", WINchild},
    {"WINsibling", WINsibling}, {"WINclose", WINclose}, {"WINhide", WINhide}, {"WINrestore", WINrestore},
    {"WINmaximize", WINmaximize}, {"WINposize", WINposize}, {"WINsetposize", WINsetposize}, {"WINstatus", WINstatus},
    {"WINchecked", WINchecked}, {"WINsetchecked", WINsetchecked}, {"WINoptionnum", WINoptionnum}, {"WINsetoptionnum", WINsetoptionnum},
    {"WINoptiontext", WINoptiontext}, {"WINsetoptiontext", WINsetoptiontext}, {"WINedit", WINedit}, {"WINsetedit", WINsetedit},
    {"WINspinner", WINspinner}, {"WINsetspinner", WINsetspinner}, {"WINclk", WINclk}, {"WINsay", WINsay},
    {"WINkids", WINkids}, {"WINshowkids", WINshowkids}, {"WINclkmen", WINclkmen}, {"VECnew", VECnew},
    {"VECsay", VECsay}, {"VECcomp", VECcomp}, {"VECcmp", VECcmp}, {"VECmul", VECmul}, {"VECdiv", VECdiv},
    {"VECadd", VECadd}, {"VECsub", VECsub}, {"VECneg", VECneg}, {"VECrepl", VECrepl}, {"VECdot", VECdot},
    {"VECcross", VECcross}, {"VECnorm", VECnorm}, {"PNTnew", PNTnew}, {"PNTsay", PNTsay}, {"PNTcomp", PNTcomp},
    {"PNTcmp", PNTcmp}, {"PNTmul", PNTmul}, {"PNTdiv", PNTdiv}, {"PNTadd", PNTadd}, {"PNTsub", PNTsub},
    {"PNTneg", PNTneg}, {"PNTrepl", PNTrepl}, {"FOPcombine", FOPcombine}, {"FOPaddextn", FOPaddextn},
    {"FOPindir", FOPindir}, {"FOPnextfile", FOPnextfile}, {"FOPprevfile", FOPprevfile}, {"FOPchkfil", FOPchkfil},
    {"FOPdir", FOPdir}, {"FOPfbase", FOPfbase}, {"FOPdbase", FOPdbase}, {"FOPextn", FOPextn},
    {"FOPnewdir", FOPnewdir}, {"FOPchdir", FOPchdir}, {"FOPcurdir", FOPcurdir}, {"FOPparent", FOPparent},
    {"FOPsubdir", FOPsubdir}, {"FOPchkdir", FOPchkdir}, {"FOPfexist", FOPfexist}, {"FOPdexist", FOPdexist},
    {"FOPfsay", FOPfsay}, {"FOPdsay", FOPdsay}, {"FOPfdel", FOPfdel}, {"FOPfdelmany", FOPfdelmany},
    {"FOP2str", FOP2str}, {"FOPflist", FOPflist}, {"FOPfmatch", FOPfmatch}, {"FOPdlist", FOPdlist},
    {"FOPdmatch", FOPdmatch}, {"FOPflen", FOPflen}, {"FOPftim", FOPftim}, {"QMFchgd", nullptr},
    {"QMFhaschgd", nullptr}, {"QMFsavechgd", nullptr}, {"QMFmru", nullptr}, {"QMFmruf", nullptr},
    {"QMFmrum", nullptr}, {"QMFgetpf", nullptr}, {"QMFsetpf", nullptr}, {"QMFfolder", nullptr},
    {"QMFchgasp", nullptr}, {"QMFopen", nullptr}, {"QMFaddshot", nullptr}, {"QMFaddstereo", nullptr},
    {"QMFpair", nullptr}, {"QMFsetfn", nullptr}, {"QMFsavefn", nullptr}, {"QMFimmsh", nullptr},
    {"QMFrimmsh", nullptr}, {"QMFredraw", nullptr}, {"QMFchdir", nullptr}, {"QMFcurdir", nullptr},
    {"EVcompleted", EVcompleted}, {"$EVwait", EVwait}, {"EVtype", EVtype}, {"EVinput", EVinput},
    {"EVwindow", EVwindow}, {"EVwindowid", EVwindowid}, {"EVmenucmd", EVmenucmd}, {"EVcontrol", EVcontrol},
    {"EVnotify", EVnotify}, {"EVwname", EVwname}, {"EVfname", EVfname}, {"EVcname", EVcname}, {"EVcclass", EVcclass},
    {"EVmname", EVmname}, {"EVlastfull", EVlastfull}, {"EVlastclass", EVlastclass}, {"EVlastmnm", EVlastmnm},
    {"EVlastcnm", EVlastcnm}, {"EVlastwnm", EVlastwnm}, {"EVlastinput", EVlastinput}, {"EVlastm", EVlastm},
    {"EVlastc", EVlastc}, {"EVlasti", EVlasti}, {"EVsaytype", EVsaytype}, {"$EVstartup", EVstartup},
    {"BLDaux", BLDaux}, {"BLDctx", BLDctx}, {"$BLDparse", BLDparse}, {"BLDdefer", BLDdefer}, {"BLDcall", BLDcall},
    {"BLDlis2", BLDlis2}, {"BLDlis1", BLDlis1}, {"BLDatm", BLDatm}, {"XFsay", XFsay}, {"XFoffset", XFoffset},
    {"XFsettrans", XFsettrans}, {"XFsuboffset", XFsuboffset}, {"XFmult", XFmult}, {"XFmultvec", XFmultvec},
    {"XFidentity", XFidentity}, {"XFinverse", XFinverse}, {"XFrotated", XFrotated}, {"XFrotation", XFrotation},
    {"XFposvec", XFposvec}, {"XFcoord", XFcoord}, {"XFrotvec", XFrotvec}, {"XFrotang", XFrotang},
    {"XFbuild", XFbuild}, {"AVGofmobs", AVGofmobs}, {"AVGattribs", AVGattribs},
};
// The division gives the number of rows, so a row added or removed without changing kProcCount
// stops the build. The match matters because the array reaches Filled as a bare pointer and this
// constant is its only length: one too many would read past the last row, one too few would drop
// the last row from the table. Only the number is checked; two rows swapped, or a misspelt name,
// still compile.
static_assert(sizeof kProcs / sizeof kProcs[0] == kProcCount, "the procedure table");

// The preconditions have an entry type and a count of their own, so a row here cannot be moved
// into the table above. Of the 21 rows, 13 name their function directly and 8, such as CMchknamPC,
// hold null until ScenePrecondEntries is searched for the same name. The spelling of such a name
// is the only link to its function, so a rename has to be made in both places.
const RCLPrecondEntry kPreconds[] = {
    {"LLrulnamPC", LLrulnamPC}, {"CMchknamPC", nullptr}, {"MOBchknamPC", nullptr}, {"TKchknamPC", nullptr},
    {"MEchknamPC", nullptr}, {"LTchknamPC", nullptr}, {"PHchknamPC", nullptr}, {"PSchknamPC", nullptr},
    {"TMchknamPC", TMchknamPC}, {"NTchknamPC", nullptr}, {"MetaAdjPC", MetaAdjPC}, {"MetaGetPC", MetaGetPC},
    {"MetaChksingPC", MetaChksingPC}, {"MetaChkplurPC", MetaChkplurPC}, {"VerifyValuePC", VerifyValuePC}, {"MetaObL1PC", MetaObL1PC},
    {"MetaObL2PC", MetaObL2PC}, {"MetaObL3PC", MetaObL3PC}, {"MetaCatPC", MetaCatPC}, {"MetaExcPC", MetaExcPC},
    {"MetaValCatPC", MetaValCatPC},
};
// This guards the copy in PrecondTable as the earlier assertion guards the one in ProcTable: 21
// rows here require kPrecondCount to be 21. A null row counts like any other, so giving it its
// function directly changes nothing in the count, while deleting it does.
static_assert(sizeof kPreconds / sizeof kPreconds[0] == kPrecondCount, "the precondition table");

}  // namespace

// Groups kept in tables of their own give the functions of the entries
// that the table above leaves without one; the table's order stays.
template <class Entry>
std::vector<Entry> Filled(const Entry* table, int n, std::initializer_list<const Entry* (*)(int*)> groups) {
  // The range constructor copies the n rows from the table to just before table + n, so n must not
  // exceed the array's real length. Working on a copy leaves the constant array as it was written,
  // null rows included. The copy is shallow: each name still points at the same string literal,
  // which lives as long as the program, so no text has to be copied or freed.
  std::vector<Entry> out(table, table + n);
  // Groups are searched in the order of the list. A row filled by an earlier group is no longer
  // null when a later one is searched, so on a name found in both, the earlier group wins. An
  // empty list would return the plain copy. Each element is a function rather than a table, so a
  // group's entries are asked for only while a table is being built.
  for (auto group : groups) {
    // The group reports the length of its array through m and returns the array's first entry.
    // Starting from 0 means that a group which writes no count adds nothing: the inner loop then
    // has no turn and the returned pointer is not read.
    int m = 0;
    const Entry* extra = group(&m);
    // The table's rows drive the search, which is why the group's own order does not matter and a
    // group entry whose name is not in the table is ignored instead of appended. The test of
    // e.function does two jobs. A row such as QMsolve, which has its function already, is skipped
    // before any name is compared, so a group cannot override it. For a null row it ends the
    // search at the first hit: with the match at k = 2, names 0, 1 and 2 are compared and the
    // function stored there stops the loop before k = 3. Names must agree exactly, including case
    // and a leading "$".
    for (Entry& e : out)
      for (int k = 0; k < m && !e.function; ++k)
        if (std::strcmp(e.name, extra[k].name) == 0) e.function = extra[k].function;
  }
  // The result has exactly n entries, and entry i has the name of row i of the array, since the
  // loops write only function pointers. A row whose name no group supplies comes out with its
  // function still null, so code that calls through the table has to test for null first. The same
  // holds for a group entry that matches by name but has a null function itself.
  return out;
}

// The caller gets a pointer to the first entry and the length in *count, which is written on each
// call, so count must not be null. The array stays owned here: it is not to be freed, and the
// const return type keeps callers from changing rows that every other user of the table shares.
// Valid indexes run from 0 to *count - 1; there is no closing null row to stop at.
const RCLProcEntry* ProcTable(int* count) {
  // A local static is initialised once, on the first call, and C++ makes other threads that arrive
  // meanwhile wait until it is done. Building it here rather than at file scope means
  // SceneProcEntries is not called before someone asks for the table, so there is no dependence on
  // the order in which source files initialise their globals. The vector is created with new and
  // held by reference on purpose of lifetime: no destructor runs at exit, so code that still runs
  // then can read the table. Another group of procedures would be added inside the inner braces.
  static const auto& table =
      *new std::vector<RCLProcEntry>(Filled(kProcs, kProcCount, {SceneProcEntries}));
  *count = kProcCount;
  // The vector is const after it is built and so is not resized, which keeps this pointer, and
  // pointers to single entries, valid until the program ends. Its size equals the count just
  // written because Filled neither adds nor drops rows. An index into the result therefore means
  // the same row as in kProcs: entry 0 is "$RLambig" on every call.
  return table.data();
}

// This works on the same terms as ProcTable: count must point to an int, and the returned entries
// stay owned here. The entry type differs, so the compiler makes a second version of Filled, and
// the group passed to it has to return RCLPrecondEntry rows; a group of procedures in its place
// would not compile.
const RCLPrecondEntry* PrecondTable(int* count) {
  // This static is separate from the one in ProcTable, so asking for the preconditions neither
  // builds the procedure table nor waits for it. The cost of the search by name, at most the 8
  // null rows times the group's length, is paid on the first call; later calls only check that the
  // table exists.
  static const auto& table =
      *new std::vector<RCLPrecondEntry>(Filled(kPreconds, kPrecondCount, {ScenePrecondEntries}));
  *count = kPrecondCount;
  // As with the procedures, the storage is fixed once built, so the pointer may be kept between
  // calls. Positions follow kPreconds, with "LLrulnamPC" at 0 and "MetaValCatPC" at 20, the last
  // index for a count of 21.
  return table.data();
}
