# tarvelin_add_test(NAME SOURCES... LIBRARIES...)
# One QtTest executable registered with ctest. Widget tests run on the
# offscreen platform so that no display is needed.
function(tarvelin_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;ENVIRONMENT" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE tarvelin_cfg Qt6::Test ${ARG_LIBRARIES})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;${ARG_ENVIRONMENT}"
        TIMEOUT 600)
endfunction()
