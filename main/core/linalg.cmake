# The numeric kit's dense linear algebra: matrices and their SVD-based solves,
# the symmetric eigen-decomposition, the two optimiser bases and the shuffled
# random generator.
qm_add_library(NAME qm_linalg
  SRCS
    svd.h svd.cpp svd_pvt.h svd_avx.cpp
    matrix.h matrix.cpp linalg_pvt.h
    symeig.h symeig.cpp
    nonlin.h nonlin.cpp
    varmet.h varmet.cpp
    random.h random.cpp
  LINK qm_mathutil qm_base)

# Eigen serves only as the oracle of the tests and the peer of the benchmark.
find_package(Eigen3 3.3 REQUIRED NO_MODULE)

qm_add_test(NAME core_svd SRCS tests/svd_test.cpp LINK qm_linalg Eigen3::Eigen)
qm_add_test(NAME core_matrix SRCS tests/matrix_test.cpp LINK qm_linalg Eigen3::Eigen)
qm_add_test(NAME core_symeig SRCS tests/symeig_test.cpp LINK qm_linalg Eigen3::Eigen)
qm_add_test(NAME core_nonlin SRCS tests/nonlin_test.cpp LINK qm_linalg)
qm_add_test(NAME core_varmet SRCS tests/varmet_test.cpp LINK qm_linalg)
qm_add_test(NAME core_random SRCS tests/random_test.cpp LINK qm_linalg)
qm_add_benchmark(NAME core_linalg SRCS tests/linalg_benchmark.cpp LINK qm_linalg Eigen3::Eigen)
