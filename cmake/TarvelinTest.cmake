# Set by desktop sessions, read by Qt: each would change how a program under
# test looks, where its parts lie on screen or how it takes keys, and the
# session manager's address would make it a client of the desktop's own
# session. The test support leaves them out of the programs it starts as well.
set(TARVELIN_DESKTOP_VARIABLES
    QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR
    QT_ENABLE_HIGHDPI_SCALING QT_SCALE_FACTOR_ROUNDING_POLICY QT_USE_PHYSICAL_DPI QT_FONT_DPI QT_IM_MODULE XMODIFIERS
    XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION KDE_SESSION_VERSION
    GNOME_DESKTOP_SESSION_ID WAYLAND_DISPLAY LANGUAGE SESSION_MANAGER)

# tarvelin_add_test(NAME SOURCES... LIBRARIES...)
# One QtTest executable registered with ctest. Widget tests run on the
# offscreen platform so that no display is needed. In a sanitized build the
# sanitizers' settings (cmake/TarvelinSanitize.cmake) join the environment.
function(tarvelin_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;ENVIRONMENT" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE tarvelin_cfg Qt6::Test ${ARG_LIBRARIES})
    add_test(NAME ${name} COMMAND ${name})
    # Each test keeps its platform settings store to itself, so tests running
    # side by side do not share the saved window geometry.
    file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/config-${name} ${CMAKE_CURRENT_BINARY_DIR}/runtime-${name})
    file(CHMOD ${CMAKE_CURRENT_BINARY_DIR}/runtime-${name} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    set(environment "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/config-${name};XDG_RUNTIME_DIR=${CMAKE_CURRENT_BINARY_DIR}/runtime-${name};TARVELIN_SPLASH_PAUSES=0")
    list(APPEND environment ${TARVELIN_SANITIZER_ENVIRONMENT} ${ARG_ENVIRONMENT})
    # A desktop session's settings of theme, style, scaling, input method
    # and language are not the tests' to meet: the suite runs the same from
    # a terminal on any desktop as on a bare machine.
    set(modification "")
    foreach(variable IN LISTS TARVELIN_DESKTOP_VARIABLES)
        list(APPEND modification "${variable}=unset:")
    endforeach()
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "${environment}"
        ENVIRONMENT_MODIFICATION "${modification}"
        TIMEOUT 600)
endfunction()
