# Menus, common dialogs and the clipboard.
target_sources(qm_platform PRIVATE menu.h menu_pvt.h menu.cpp commdlg.h commdlg.cpp clipboard.cpp)

qm_add_test(NAME platform_menu SRCS tests/menu_test.cpp tests/xinput.cpp LINK qm_platform PkgConfig::XTST WINDOW)
qm_add_test(NAME platform_commdlg SRCS tests/commdlg_test.cpp LINK qm_platform WINDOW)
