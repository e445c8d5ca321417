# Build helpers shared by every module.
#
#   qm_add_library(NAME qm_x SRCS a.cpp b.cpp LINK qm_y [PUBLIC_INCLUDE dir])
#   qm_add_test(NAME x SRCS tests/x_test.cpp LINK qm_x [WINDOW | WM] [PROPERTIES name value ...])
#   qm_add_benchmark(NAME x SRCS tests/x_benchmark.cpp LINK qm_x)
#
# Numerics are bit-exact across machines: no contraction into FMA, no fast
# math, no -march=native. Vector kernels carry their own target attributes.
set(QM_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
set(QM_FLAGS -ffp-contract=off -fno-fast-math -fno-strict-aliasing
    "-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=")
set(QM_TOOLS_DIR ${CMAKE_SOURCE_DIR}/tools)

# Debug information stays in a .dwo file beside each object instead of being
# copied into every program that links it: the several hundred test and
# benchmark programs each carried some 30 MB of the libraries' debug
# information, 26 GB in all, enough to fill a build machine's disk. What
# stays in a program (line tables, the index into the .dwo files) is
# compressed. DWARF 4, because valgrind cannot read split DWARF 5.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT QM_TSAN AND NOT QM_ASAN)
  add_compile_options($<$<CONFIG:RelWithDebInfo,Debug>:-gdwarf-4> $<$<CONFIG:RelWithDebInfo,Debug>:-gsplit-dwarf>)
  add_link_options($<$<CONFIG:RelWithDebInfo,Debug>:-Wl,--compress-debug-sections=zlib>)
endif()

function(qm_target_defaults target)
  target_compile_options(${target} PRIVATE ${QM_WARNINGS} ${QM_FLAGS})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/main ${CMAKE_SOURCE_DIR})
endfunction()

# The product code builds without a warning under GCC, the compiler of the
# program and its tests; the sanitizer builds warn differently and stay lenient.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT QM_TSAN AND NOT QM_ASAN)
  set(QM_PRODUCT_WERROR -Werror)
endif()

function(qm_add_library)
  cmake_parse_arguments(A "" "NAME" "SRCS;LINK" ${ARGN})
  add_library(${A_NAME} STATIC ${A_SRCS})
  qm_target_defaults(${A_NAME})
  target_compile_options(${A_NAME} PRIVATE ${QM_PRODUCT_WERROR})
  if(A_LINK)
    target_link_libraries(${A_NAME} PUBLIC ${A_LINK})
  endif()
endfunction()

# Every program of ours links the replaced global allocator and the build
# stamp; tests get their own main (locale, private user folder).
function(qm_link_program target)
  target_link_libraries(${target} PRIVATE qm_alloc qm_base qm_buildinfo)
endfunction()

# A test or benchmark program without its debug information (QM_TEST_DEBUG_INFO
# off): only the debug sections go, the symbol table stays (gdb still names
# the functions; a backtrace reads as before).
function(qm_lean_link target)
  if(NOT QM_TEST_DEBUG_INFO)
    target_link_options(${target} PRIVATE -Wl,--strip-debug)
  endif()
endfunction()

# Tests take the time-out ctest is given (make test: 300 s). HEAVY names
# the tests of the binary ("Suite.Name") that load the machine for long:
# they run one at a time (a resource lock), never beside another heavy one,
# and get HEAVY_TIMEOUT seconds, set from their measured time with margin.
# The lists of tests are made when a binary is linked, not when ctest
# starts: a second ctest in the same tree (ctest -N beside a run) then only
# reads them, and never rewrites a list under another run's reader.
function(qm_add_test)
  cmake_parse_arguments(A "WINDOW;WM" "NAME;HEAVY_TIMEOUT" "SRCS;LINK;HEAVY;PROPERTIES" ${ARGN})
  set(exe ${A_NAME}_test)
  add_executable(${exe} ${A_SRCS})
  qm_target_defaults(${exe})
  target_link_libraries(${exe} PRIVATE ${A_LINK} qm_testmain GTest::gtest GTest::gmock)
  qm_link_program(${exe})
  qm_lean_link(${exe})
  if(A_WINDOW)
    # Each window test binary gets a private X server (see tools/xvfb-test).
    set_target_properties(${exe} PROPERTIES CROSSCOMPILING_EMULATOR ${QM_TOOLS_DIR}/xvfb-test)
  elseif(A_WM)
    # The same with a window manager on it (see tools/xvfb-wm-test).
    set_target_properties(${exe} PROPERTIES CROSSCOMPILING_EMULATOR ${QM_TOOLS_DIR}/xvfb-wm-test)
  endif()
  if(A_WINDOW OR A_WM)
    # What a window test withholding threads starts first (testing/threadless.h).
    target_link_libraries(${exe} PRIVATE qm_testlibthreads)
  endif()
  if(NOT A_HEAVY)
    # PROPERTIES go to every test of the binary (a fixture it needs, say).
    if(A_PROPERTIES)
      set(props PROPERTIES ${A_PROPERTIES})
    endif()
    gtest_discover_tests(${exe} DISCOVERY_MODE POST_BUILD DISCOVERY_TIMEOUT 60 TEST_PREFIX "${A_NAME}." ${props})
    return()
  endif()
  if(NOT A_HEAVY_TIMEOUT)
    message(FATAL_ERROR "qm_add_test(${A_NAME}): HEAVY needs HEAVY_TIMEOUT")
  endif()
  list(JOIN A_HEAVY ":" heavy)
  # PROPERTIES go to the heavy tests too, before their lock and time-out.
  gtest_discover_tests(${exe} DISCOVERY_MODE POST_BUILD DISCOVERY_TIMEOUT 60 TEST_PREFIX "${A_NAME}."
                       TEST_FILTER "-${heavy}" PROPERTIES ${A_PROPERTIES})
  gtest_discover_tests(${exe} DISCOVERY_MODE POST_BUILD DISCOVERY_TIMEOUT 60 TEST_PREFIX "${A_NAME}."
                       TEST_FILTER "${heavy}" PROPERTIES ${A_PROPERTIES} RESOURCE_LOCK qm_heavy
                       TIMEOUT ${A_HEAVY_TIMEOUT})
endfunction()

# WINDOW: the benchmark needs a display (windows that receive messages);
# a file NAME_benchmark.display beside it tells make bench to run it under
# a private X server (tools/xvfb-test), as the window tests run.
function(qm_add_benchmark)
  cmake_parse_arguments(A "WINDOW" "NAME" "SRCS;LINK" ${ARGN})
  set(exe ${A_NAME}_benchmark)
  add_executable(${exe} ${A_SRCS})
  qm_target_defaults(${exe})
  # qm_testscratch: a scratch folder removed when the run ends.
  target_link_libraries(${exe} PRIVATE ${A_LINK} qm_testscratch benchmark::benchmark benchmark::benchmark_main)
  qm_link_program(${exe})
  qm_lean_link(${exe})
  set_property(GLOBAL APPEND PROPERTY QM_BENCHMARKS ${exe})
  if(A_WINDOW)
    file(GENERATE OUTPUT $<TARGET_FILE:${exe}>.display CONTENT "a private display: tools/xvfb-test\n")
  endif()
endfunction()

include(GoogleTest)

# The fuzz build: coverage for libFuzzer and both sanitizers on every file,
# so the libraries a target calls are checked as well as the target itself.
# An undefined-behaviour report stops the run like a crash does.
#
#   qm_add_fuzzer(NAME x SRCS x_fuzzer.cpp LINK qm_x)   gives x_fuzzer, built
#                                                       by the target qm_fuzzers
#
# Fuzz targets leave out the program's replaced operator new (qm_alloc): the
# sanitizer's own one finds mismatched new/delete pairs that ours would hide.
if(QM_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QM_FUZZ needs clang: -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
  endif()
  set(QM_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(-fsanitize=fuzzer-no-link ${QM_SANITIZERS})
  add_link_options(${QM_SANITIZERS})
endif()

if(QM_TSAN)
  if(QM_FUZZ)
    message(FATAL_ERROR "QM_TSAN and QM_FUZZ are separate builds")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(QM_ASAN)
  if(QM_FUZZ OR QM_TSAN)
    message(FATAL_ERROR "QM_ASAN, QM_TSAN and QM_FUZZ are separate builds")
  endif()
  set(QM_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${QM_SANITIZERS})
  add_link_options(${QM_SANITIZERS})
endif()

function(qm_add_fuzzer)
  cmake_parse_arguments(A "" "NAME" "SRCS;LINK" ${ARGN})
  set(exe ${A_NAME}_fuzzer)
  add_executable(${exe} ${A_SRCS})
  qm_target_defaults(${exe})
  target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${exe} PRIVATE ${A_LINK} qm_base qm_buildinfo)
  add_dependencies(qm_fuzzers ${exe})
endfunction()
