# The preset store: transactions, sources, the preference map, its tables
# and the factory defaults.
qm_add_library(NAME qm_prefs
  SRCS
    wfptrans.h wfptrans.cpp
    wfpstore.h wfpstore.cpp
    wfprefs.h wfprefs.cpp prefids.h
    preftables.h preftables.cpp
    prefsdata.h prefsdata.cpp
    cleanup.h cleanup.cpp
    safesave.h safesave.cpp
  LINK qm_prefstree qm_undo qm_core qm_platform qm_base)

qm_add_test(NAME prefs_tables SRCS tests/preftables_test.cpp LINK qm_prefs)
qm_add_test(NAME prefs_defaults SRCS tests/prefsdata_test.cpp tests/storetest.h LINK qm_prefs)
qm_add_test(NAME prefs_store SRCS tests/wfpstore_test.cpp tests/storetest.h LINK qm_prefs)
add_test(NAME prefs_store.unprivileged.Refused COMMAND ${QM_TOOLS_DIR}/unprivileged $<TARGET_FILE:prefs_store_test>
         --gtest_filter=SourcesTest.AUserFileAnotherUserCouldHaveWrittenIsKeptAsideUnread)
set_tests_properties(prefs_store.unprivileged.Refused PROPERTIES TIMEOUT 60)
qm_add_test(NAME prefs_trans SRCS tests/wfptrans_test.cpp tests/storetest.h LINK qm_prefs)
qm_add_test(NAME prefs_trans_oracle SRCS tests/wfptrans_oracle_test.cpp tests/storetest.h LINK qm_prefs)
qm_add_test(NAME prefs_clipboard SRCS tests/clipboard_test.cpp tests/storetest.h LINK qm_prefs)
qm_add_test(NAME prefs_safesave SRCS tests/safesave_test.cpp LINK qm_prefs)
