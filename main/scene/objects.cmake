# Scene objects: the scene interface object, the scene tables and settings,
# keyed channels, shot rows and their image sources, cameras and moving
# objects with their paths; with the accessor members that other folders
# hold (the tracker's, the planar records', the rotos', the flexes', the
# GeoH links'), all on the scene floor (tools/floors.txt).
qm_add_library(NAME qm_sceneobj
  SRCS
    types/fields.h prefids.h
    binkey.h binkey.cpp
    qili.h qili.cpp sceneseen.h sceneseen.cpp
    sceneaxs.h sceneaxs.cpp
    shotaxs.h shotaxs.cpp shotsettings.cpp shotstereo.cpp prepsets.h prepsets.cpp shotsetup.h shotsetup.cpp shotprep.cpp shotcurves.cpp
    vertscale.h vertscale.cpp
    objaxs.h objaxs.cpp objpath.cpp objpathpose.cpp objanamorphic.cpp keytypes.cpp
    handed.h handed.cpp
    master.h master.cpp
    sceneupgrade.h sceneupgrade.cpp
    sceneops_pvt.h sceneedit.h sceneedit.cpp scenecheck.h scenecheck.cpp meshrowcheck.h meshrowcheck.cpp
    ruidmap.h ruidmap.cpp merge.h merge.cpp
    shift.h shift.cpp
    upgrade_pvt.h tableupgrade.cpp prepupgrade.cpp uvupgrade.cpp
    stabilizer.h stabilizer.cpp
    stereopair.h stereopair.cpp
    ../tracker/access/trackeraxs.h ../tracker/access/trackeraxs.cpp ../tracker/access/trackertrack.cpp ../tracker/access/keyinterp.h
    ../tracker/access/trackerchan.cpp ../tracker/access/trackersel.cpp ../tracker/access/trackersort.cpp ../tracker/access/tracker3d.cpp
    meshcast.h meshcast.cpp
    ../tracker/access/linepick.h ../tracker/access/linepick.cpp
    ../tracker/access/trackerrows.h ../tracker/access/trackerrows.cpp
    ../planar/access/planaraxs.cpp ../planar/access/planar3d.cpp ../planar/access/planarmasklist.cpp
    ../roto/access/rotoaccess.h ../roto/access/rotoaccess.cpp ../roto/access/rotohooks.h
    ../roto/access/splinename.h ../roto/access/splinename.cpp ../roto/access/splinevtx.cpp
    ../curves/access/flexaxs.h ../curves/access/flexaxs.cpp ../curves/access/flexkeys.cpp ../curves/access/pointspline.h ../curves/access/pointspline.cpp
    lens/advlens.h lens/advlens.cpp
    lens/quinticinv.h lens/quinticinv.cpp lens/lenseng.h lens/lenseng.cpp lens/advlensmodels.cpp
    lens/lensray.h lens/lensray.cpp lens/lenscache.h lens/lenscache.cpp
    ../geoh/access/geoh_pvt.h ../geoh/access/geohfields.h ../geoh/access/geohfields.cpp ../geoh/access/geohlinks.cpp ../geoh/access/geohkeys.cpp
    notes.h notes.cpp
  LINK qm_configtab qm_planargeom qm_xml qm_scenedb qm_prefs qm_linalg qm_mathutil qm_core qm_parallel qm_platform qm_base)

qm_add_test(NAME scene_binkey SRCS tests/binkey_test.cpp LINK qm_sceneobj)
qm_add_test(NAME scene_meshrowcheck SRCS tests/meshrowcheck_test.cpp LINK qm_sceneobj)
qm_add_test(NAME scene_newscene SRCS tests/newscene_test.cpp LINK qm_sceneadapt)
qm_add_test(NAME scene_objpath SRCS tests/objpath_test.cpp LINK qm_sceneobj)
qm_add_test(NAME scene_handed SRCS tests/handed_test.cpp LINK qm_sceneobj)
qm_add_test(NAME scene_sceneaxs SRCS tests/sceneaxs_test.cpp LINK qm_sceneobj)
qm_add_test(NAME scene_objaxs SRCS tests/objaxs_test.cpp LINK qm_sceneobj)
qm_add_test(NAME scene_vertscale SRCS tests/vertscale_test.cpp LINK qm_sceneobj)
qm_add_test(NAME scene_sceneedit SRCS tests/sceneedit_test.cpp LINK qm_sceneobj)
qm_add_test(NAME scene_merge SRCS tests/merge_test.cpp LINK qm_sceneobj)
qm_add_test(NAME scene_shift SRCS tests/shift_test.cpp LINK qm_sceneobj)
qm_add_test(NAME scene_sceneupgrade SRCS tests/sceneupgrade_test.cpp LINK qm_sceneobj)
qm_add_test(NAME scene_stabilizer SRCS tests/stabilizer_test.cpp LINK qm_sceneobj)
qm_add_test(NAME scene_stereopair SRCS tests/stereopair_test.cpp LINK qm_sceneobj)
qm_add_test(NAME scene_objanamorphic SRCS tests/objanamorphic_test.cpp LINK qm_sceneobj)
qm_add_test(NAME scene_objpathpose SRCS tests/objpathpose_test.cpp LINK qm_sceneobj)
qm_add_test(NAME scene_shotprep SRCS tests/shotprep_test.cpp LINK qm_sceneobj)
# With the new-scene steps of the panels and the view cache.
qm_add_test(NAME scene_newscenepresets SRCS tests/newscenepresets_test.cpp LINK qm_prefsapply qm_quadview qm_vucache qm_startwin qm_scenesource)

# The shots' run-time images, and curve tuning and the erratic-tracker
# detector over the real scene and those images. They sit on the image floor
# above the scene objects, so neither the scene objects nor the numeric kit
# and the detector link upward into them.
qm_add_library(NAME qm_sceneadapt
  SRCS
    shots/shotimages.h shots/shotimages.cpp shots/shotframes.cpp shots/shottiming.h shots/shottiming.cpp
    shots/shotopen.h shots/shotopen.cpp shots/shotfilters.h shots/shotfilters.cpp
    shots/curveadapter.h shots/curveadapter.cpp
    shots/erraticadapter.h shots/erraticadapter.cpp
  LINK qm_trackerinfo qm_planargrid qm_meshdata qm_sceneobj qm_fetch qm_image qm_mathutil qm_erratic qm_base)
# The trackers' info texts and the planar grid: tracker accessor members that
# read the shots' images for their size, so they and those images link each
# other.
qm_add_library(NAME qm_trackerinfo SRCS ../tracker/info/trackerinfo.cpp
  LINK qm_sceneadapt qm_sceneobj qm_base)
qm_add_library(NAME qm_planargrid SRCS ../planar/grid/planargrid.cpp
  LINK qm_sceneadapt qm_sceneobj qm_base)

qm_add_test(NAME scene_curveadapter SRCS tests/curveadapter_test.cpp LINK qm_sceneadapt)
qm_add_test(NAME scene_erraticadapter SRCS tests/erraticadapter_test.cpp LINK qm_sceneadapt)
qm_add_test(NAME scene_shotimages SRCS tests/shotimages_test.cpp LINK qm_sceneadapt)
qm_add_test(NAME scene_shottiming SRCS tests/shottiming_test.cpp LINK qm_sceneadapt)
qm_add_test(NAME scene_shotopen SRCS tests/shotopen_test.cpp LINK qm_sceneadapt)
qm_add_test(NAME scene_prepsets SRCS tests/prepsets_test.cpp LINK qm_sceneobj)
qm_add_test(NAME scene_shotsetup SRCS tests/shotsetup_test.cpp LINK qm_sceneobj)
qm_add_test(NAME curves_flexaxs SRCS ../curves/tests/flexaxs_test.cpp LINK qm_sceneobj)
