# Selection items of every kind and the selection model.
# The lights: their rows, colours and transforms and the position solve,
# called by the selection items, the views and the solver's write-back.
qm_add_library(NAME qm_lightsolve SRCS lights.h lights.cpp lightsolve.h lightsolve.cpp lightvec_pvt.h
  LINK qm_lensengine qm_sceneobj qm_core)
qm_add_test(NAME scene_lights SRCS tests/lights_test.cpp LINK qm_lightsolve qm_sceneobj qm_startwin)

qm_add_library(NAME qm_selection
  SRCS
    thing.h thing.cpp
    things.h things.cpp
    selection.h selection.cpp
    ../curves/access/flexthing.h ../curves/access/flexthing.cpp
    wholepath.h wholepath.cpp
  LINK qm_meshdata qm_lightsolve qm_sceneobj qm_mathutil qm_core qm_platform)

qm_add_test(NAME scene_things SRCS tests/things_test.cpp LINK qm_selection qm_startwin)
qm_add_test(NAME curves_flexthing SRCS ../curves/tests/flexthing_test.cpp LINK qm_selection qm_startwin)
qm_add_test(NAME scene_selection SRCS tests/selection_test.cpp LINK qm_selection qm_startwin)

# The light panel's selected light and ray, and the clicks that aim a ray.
qm_add_library(NAME qm_lightplace SRCS lightplace.h lightplace.cpp LINK qm_selection qm_lightsolve qm_sceneobj qm_core)
qm_add_test(NAME scene_lightplace SRCS tests/lightplace_test.cpp LINK qm_lightplace qm_startwin)
# Highlight rays over real meshes and the real ray cast.
qm_add_test(NAME scene_lighthighlight SRCS tests/lighthighlight_test.cpp LINK qm_lightsolve qm_meshray qm_sceneobj qm_startwin)
