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
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "${environment}"
        TIMEOUT 600)
endfunction()
