# The erratic-tracker detector's record and set-up.
qm_add_library(NAME qm_erratic SRCS erratic.h erratic.cpp LINK qm_linalg qm_mathutil qm_base)

qm_add_test(NAME core_erratic SRCS tests/erratic_test.cpp LINK qm_erratic qm_platform)
