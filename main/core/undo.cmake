# The undo protocol of the scene (holds, dialog scopes, branching, history
# limits) and the thread pool with its task queues.
#
# -DQM_TSAN=ON builds these libraries and their tests with ThreadSanitizer.
option(QM_TSAN "Build the undo and thread-pool targets with ThreadSanitizer" OFF)

function(qm_undo_sanitize target)
  if(QM_TSAN)
    target_compile_options(${target} PRIVATE -fsanitize=thread -g)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  endif()
endfunction()

qm_add_library(NAME qm_parallel
  SRCS parallel.h parallel.cpp
  LINK qm_core qm_platform Threads::Threads)

# Until the user-interface services land, their stand-ins that the undo code
# needs are built here. The scene's node tree is qm_scenedb (scene/), which
# links back to this library.
qm_add_library(NAME qm_undo
  SRCS
    undo.h undo_pvt.h undo.cpp
    undohistory.h undohistory.cpp
    ../scene/scene.h
    ../tracker/selection_standin.h ../tracker/selection_standin.cpp
    ../ui/undoui_standin.h ../ui/undoui_standin.cpp
    ../ui/dlgowner.h ../ui/dlgowner.cpp
    ../panels/crashevent_standin.h ../panels/crashevent_standin.cpp
  LINK qm_scenedb qm_core qm_platform)

qm_add_test(NAME core_undo SRCS tests/undo_test.cpp LINK qm_undo qm_standins)
qm_add_test(NAME core_undo_oracle SRCS tests/undo_oracle_test.cpp LINK qm_undo qm_standins)
qm_add_test(NAME core_parallel SRCS tests/parallel_test.cpp LINK qm_parallel qm_standins)
qm_add_benchmark(NAME core_parallel SRCS tests/parallel_benchmark.cpp LINK qm_parallel)
# OpenMP is the peer the pool is measured against; only the benchmark uses it.
# (GCC brings it; a clang configuration without libomp builds the rest.)
find_package(OpenMP COMPONENTS CXX)
if(OpenMP_CXX_FOUND)
  target_link_libraries(core_parallel_benchmark PRIVATE OpenMP::OpenMP_CXX)
  target_compile_definitions(core_parallel_benchmark PRIVATE QM_BENCH_OPENMP=1)
endif()

foreach(t qm_parallel qm_undo core_undo_test core_parallel_test core_parallel_benchmark)
  qm_undo_sanitize(${t})
endforeach()

# The worker-assertion path needs a main window: a private X server.
qm_add_test(NAME core_parallel_window SRCS tests/parallel_window_test.cpp LINK qm_parallel qm_standins WINDOW)

# The branch chooser run as the real dialog, with the name dialog for
# renaming its lines: a private X server.
pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst x11)
qm_add_test(NAME core_branchdlg SRCS tests/branchdlg_test.cpp ${CMAKE_SOURCE_DIR}/main/platform/tests/xinput.cpp
  LINK qm_namedlg qm_uictl qm_undo qm_standins PkgConfig::XTST WINDOW)
