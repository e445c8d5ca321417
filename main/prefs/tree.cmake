# The preset tree, its undo records, the JSON reader and writer, the preset
# file format and the upgrade rules.
# The upgrade rules' patterns: PCRE2 under a step budget (tools/install-deps.sh).
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
qm_add_library(NAME qm_prefstree
  SRCS
    wfvalue.h wfvalue.cpp
    wfppath.h wfppath.cpp
    wfpreset.h wfpreset.cpp
    wfpundo.h wfpundo.cpp
    json.h json.cpp
    presetfile.h presetfile.cpp
    upgrade.h upgrade.cpp
  LINK qm_script_utf8 qm_core qm_base PkgConfig::PCRE2)

qm_add_test(NAME prefs_tree SRCS tests/wfpreset_test.cpp tests/treestore_fake.h LINK qm_prefstree)
qm_add_test(NAME prefs_json SRCS tests/json_test.cpp LINK qm_prefstree)
# Beside python3's json module reading the same files (tools/install-deps.sh).
qm_add_benchmark(NAME prefs_json SRCS tests/json_benchmark.cpp LINK qm_prefstree)
qm_add_test(NAME prefs_presetfile SRCS tests/presetfile_test.cpp tests/treestore_fake.h LINK qm_prefstree)
qm_add_test(NAME prefs_upgrade SRCS tests/upgrade_test.cpp tests/treestore_fake.h LINK qm_prefstree)
