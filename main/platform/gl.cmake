# OpenGL views on EGL (Mesa, compatibility profile) and DrawDib.
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GL REQUIRED IMPORTED_TARGET gl)
# The X child window of an on-screen view and its empty input shape.
pkg_check_modules(GLVIEW_X11 REQUIRED IMPORTED_TARGET x11 xext)

target_sources(qm_platform PRIVATE glview.h glview.cpp drawdib.h drawdib.cpp)
target_link_libraries(qm_platform PUBLIC PkgConfig::EGL PkgConfig::GL PRIVATE PkgConfig::GLVIEW_X11)

qm_add_test(NAME platform_drawdib SRCS tests/drawdib_test.cpp LINK qm_platform)
qm_add_test(NAME platform_glview SRCS tests/glview_test.cpp LINK qm_platform)
qm_add_test(NAME platform_glview_screen SRCS tests/glview_screen_test.cpp LINK qm_platform PkgConfig::GLVIEW_X11 PkgConfig::XTST WINDOW)
# The same on a display of twice the resolution.
qm_add_test(NAME platform_glview_hidpi SRCS tests/glview_screen_test.cpp LINK qm_platform PkgConfig::GLVIEW_X11 PkgConfig::XTST WINDOW)
target_compile_definitions(platform_glview_hidpi_test PRIVATE QM_TEST_GDK_SCALE="2")
