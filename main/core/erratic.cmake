# The erratic-tracker detector's record, set-up and search.
qm_add_library(NAME qm_erratic SRCS erratic.h erratic.cpp erraticsearch.cpp LINK qm_parallel qm_linalg qm_mathutil qm_base)

qm_add_test(NAME core_erratic SRCS tests/erratic_test.cpp tests/erraticsearch_test.cpp LINK qm_erratic qm_platform)
