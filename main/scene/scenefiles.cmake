# Opening and saving scene files: the save question, save modes, backups and
# numbered versions, the open sequence with its upgrades and relocation of
# missing files, binary mesh files and mesh de-duplication, mesh import, and
# the anonymised crash copy; on the mesh rows' data accessors.
qm_add_library(NAME qm_scenefiles
  SRCS
    scenefiles_pvt.h scenerefs.cpp
    scenesave.h scenesave.cpp
    scenekeep.h scenekeep.cpp
    sceneopen.h sceneopen.cpp
    relocate.h relocate.cpp
    meshlists.h meshlists.cpp
    qbmfile.h qbmfile.cpp
    meshimport.h meshimport.cpp
    redact.h redact.cpp
    viewstate.h viewstate.cpp
  LINK qm_meshdata qm_sceneobj qm_scenedb qm_prefs qm_core qm_platform qm_base)

qm_add_test(NAME scene_scenefiles SRCS tests/scenesave_test.cpp tests/sceneopen_test.cpp tests/qbmfile_test.cpp
  tests/redact_test.cpp tests/scenekeep_test.cpp tests/relocate_test.cpp tests/viewstate_test.cpp tests/scenecheck_test.cpp tests/sceneseen_test.cpp tests/scenefilesfixture.h LINK qm_scenefiles qm_scenesource)

# Folder permissions do not bind root, so as root (CI) the read-only folder
# case skips; it runs again here as an unprivileged user, and a skip fails.
add_test(NAME scene_scenefiles.unprivileged.ReadOnlyFolderWritesInPlace
  COMMAND ${QM_TOOLS_DIR}/unprivileged $<TARGET_FILE:scene_scenefiles_test>
          --gtest_filter=SaveTest.ReadOnlyFolderWritesInPlace)
set_tests_properties(scene_scenefiles.unprivileged.ReadOnlyFolderWritesInPlace
  PROPERTIES TIMEOUT 60 FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]")

# The order of the questions for missing files, answered through the file
# dialog's drive hook, so under a private X server.
qm_add_test(NAME scene_relocateorder SRCS tests/relocateorder_test.cpp LINK qm_scenefiles qm_scenesource WINDOW)
