# Services of the core runtime: the HTTP client with its encoders and the LR
# parse driver of the script compiler.
qm_add_library(NAME qm_services
  SRCS
    encode.h encode.cpp
    http.h http.cpp
    lrparse.h lrparse.cpp
  LINK qm_base)

qm_add_test(NAME core_encode SRCS tests/encode_test.cpp LINK qm_services)
qm_add_test(NAME core_http SRCS tests/http_test.cpp tests/localserver.h LINK qm_services)
qm_add_test(NAME core_lrparse SRCS tests/lrparse_test.cpp LINK qm_services)
