# The numeric kit: splines and curve tuning, the expression evaluator and
# the reading of typed numbers, the vector kernels with the processor's
# feature word, rigid transforms, the series smoother of the path filters.
qm_add_library(NAME qm_mathutil
  SRCS
    spline.h spline.cpp
    curvetune.h curvetune.cpp
    expr.h expr.cpp
    typednumber.h typednumber.cpp
    cpufeatures.h cpufeatures.cpp
    kernels.h kernels_pvt.h kernels.cpp kernels_avx.cpp kernels_avx2.cpp
    transform.h transform.cpp
    filterseries.h filterseries.cpp
  LINK qm_base)

qm_add_test(NAME core_spline SRCS tests/spline_test.cpp LINK qm_mathutil)
qm_add_test(NAME core_expr SRCS tests/expr_test.cpp LINK qm_mathutil)
qm_add_test(NAME core_typednumber SRCS tests/typednumber_test.cpp LINK qm_mathutil)
qm_add_test(NAME core_kernels SRCS tests/kernels_test.cpp LINK qm_mathutil)
qm_add_test(NAME core_filterseries SRCS tests/filterseries_test.cpp LINK qm_mathutil)
qm_add_test(NAME core_transform SRCS tests/transform_test.cpp LINK qm_mathutil)
qm_add_benchmark(NAME core_kernels SRCS tests/kernels_benchmark.cpp LINK qm_mathutil)
