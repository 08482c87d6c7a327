# Tests of the asset tools and of the help page; included from
# tests/tools/CMakeLists.txt. Sources are named from this file's folder so
# that the include works from any directory.
tarvelin_add_test(test_make_icons
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_make_icons.cpp
    LIBRARIES tarvelin_icons tarvelin_contrast_support)

tarvelin_add_test(test_splash_pictures
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_splash_pictures.cpp
    LIBRARIES tarvelin_splash)

cmake_path(SET assets_help_page NORMALIZE "${CMAKE_CURRENT_LIST_DIR}/../../docs/Help_Trvn.html")
tarvelin_add_test(test_help_page
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_help_page.cpp
    LIBRARIES Qt6::Core tarvelin_core)
target_compile_definitions(test_help_page PRIVATE TARVELIN_HELP_PAGE="${assets_help_page}")
