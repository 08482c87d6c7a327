# The search-table fill driver (fill_run.cpp) for one tree. bench/CMakeLists.txt
# adds it to this tree; bench/run_bench.sh configures a baseline tree with
# -DCMAKE_PROJECT_Tarvelin_INCLUDE=<this file>, which adds the same source to
# that tree once all of its own targets exist, so that it fills through that
# tree's Database class.
set(TARVELIN_FILL_RUN_SOURCE ${CMAKE_CURRENT_LIST_DIR}/fill_run.cpp)

function(tarvelin_add_fill_run)
    if(NOT TARGET tarvelin_fill_run)
        add_executable(tarvelin_fill_run ${TARVELIN_FILL_RUN_SOURCE})
        target_link_libraries(tarvelin_fill_run PRIVATE tarvelin_cfg tarvelin_packages)
        # In bench/ of the build folder, wherever the tree adds it from.
        set_target_properties(tarvelin_fill_run PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY
                                                           ${PROJECT_BINARY_DIR}/bench)
    endif()
endfunction()

if(CMAKE_CURRENT_LIST_FILE STREQUAL CMAKE_PROJECT_Tarvelin_INCLUDE)
    cmake_language(DEFER CALL tarvelin_add_fill_run)
endif()
