# The undo records and lists (the hold protocol itself is a set of Scene
# members, built with the scene database) and the thread pool with its task
# queues.
#
# -DQM_TSAN=ON (the top-level option) builds these with ThreadSanitizer too.

# The task queue alone, over the kernel objects, for programs without the
# window system (the camera-raw helpers).
qm_add_library(NAME qm_taskqueue
  SRCS taskqueue.h taskqueue.cpp spinlock.h
  LINK qm_kernel qm_base Threads::Threads)
qm_add_library(NAME qm_parallel
  SRCS parallel.h parallel.cpp
  LINK qm_taskqueue qm_platform qm_base Threads::Threads)

qm_add_library(NAME qm_undo
  SRCS undo.h undo_pvt.h undolist.cpp
  LINK qm_base)

qm_add_test(NAME core_undo SRCS tests/undo_test.cpp LINK qm_scenedb qm_crash qm_startwin)
qm_add_test(NAME core_undo_oracle SRCS tests/undo_oracle_test.cpp LINK qm_scenedb qm_startwin)
qm_add_test(NAME core_parallel SRCS tests/parallel_test.cpp LINK qm_parallel)
qm_add_benchmark(NAME core_parallel SRCS tests/parallel_benchmark.cpp LINK qm_parallel)
# OpenMP is the peer the pool is measured against; only the benchmark uses it.
# (GCC brings it; a clang configuration without libomp builds the rest.)
find_package(OpenMP COMPONENTS CXX)
if(OpenMP_CXX_FOUND)
  target_link_libraries(core_parallel_benchmark PRIVATE OpenMP::OpenMP_CXX)
  target_compile_definitions(core_parallel_benchmark PRIVATE QM_BENCH_OPENMP=1)
endif()

# The worker-assertion path needs a main window and the program's report: a
# private X server.
qm_add_test(NAME core_parallel_window SRCS tests/parallel_window_test.cpp LINK qm_parallel qm_app WINDOW)
