# Helpers shared by the source, test and benchmark folders.
#
# Each subsystem folder's sources are picked up by glob so that subsystems
# can grow without editing one shared list; CONFIGURE_DEPENDS re-globs on
# every build.

function(vesk_glob_sources out_var dir)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
        "${dir}/*.cpp" "${dir}/*.h")
    set(${out_var} ${found} PARENT_SCOPE)
endfunction()

set(VESK_TEST_SUPPORT_DIR "${CMAKE_SOURCE_DIR}/tests/support")

# The checkout's and the build's folders, compiled into one small library of
# their own: an absolute path on a compile line would make every test object
# differ between two clones, so no compiler cache could share them.
function(vesk_add_build_paths)
    if(TARGET VeskBuildPaths)
        return()
    endif()
    set(out "${CMAKE_BINARY_DIR}/generated/BuildPaths.cpp")
    file(GENERATE OUTPUT "${out}" CONTENT "#include \"BuildPaths.h\"

namespace vesk::test {
QString sourceDir() { return QStringLiteral(\"${CMAKE_SOURCE_DIR}\"); }
QString binaryDir() { return QStringLiteral(\"${CMAKE_BINARY_DIR}\"); }
} // namespace vesk::test
")
    add_library(VeskBuildPaths STATIC "${out}")
    set_target_properties(VeskBuildPaths PROPERTIES AUTOMOC OFF)
    target_include_directories(VeskBuildPaths PUBLIC "${VESK_TEST_SUPPORT_DIR}")
    target_link_libraries(VeskBuildPaths PUBLIC Qt6::Core)
endfunction()

# One GoogleTest executable per area: every .cpp in `dir`.
#   vesk_add_test_area(NAME <exe> DIR <dir> LIBS <libs...> [APP] [TIMEOUT <s>])
# APP selects the QApplication test main (offscreen platform); otherwise the
# QCoreApplication main is used.
function(vesk_add_test_area)
    cmake_parse_arguments(ARG "APP" "NAME;DIR;TIMEOUT" "LIBS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${ARG_DIR}/*.cpp" "${ARG_DIR}/*.h")
    if(NOT sources)
        return()
    endif()
    if(ARG_APP)
        set(main "${VESK_TEST_SUPPORT_DIR}/AppTestMain.cpp")
    else()
        set(main "${VESK_TEST_SUPPORT_DIR}/CoreTestMain.cpp")
    endif()
    add_executable(${ARG_NAME} ${sources} ${main} "${VESK_TEST_SUPPORT_DIR}/TestSupport.cpp")
    target_include_directories(${ARG_NAME} PRIVATE "${VESK_TEST_SUPPORT_DIR}" "${ARG_DIR}")
    vesk_add_build_paths()
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} VeskBuildPaths GTest::gtest GTest::gmock)
    target_compile_options(${ARG_NAME} PRIVATE ${VESK_WARNINGS})
    # Relative to the checkout, so the compile line is the same in every clone.
    file(RELATIVE_PATH area "${CMAKE_SOURCE_DIR}" "${ARG_DIR}")
    target_compile_definitions(${ARG_NAME} PRIVATE VESK_TEST_AREA="${area}")
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    gtest_discover_tests(${ARG_NAME}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT ${ARG_TIMEOUT}
                   ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VESK_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

# One Google Benchmark executable per .cpp in `dir`.
function(vesk_add_benchmarks dir)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB benches CONFIGURE_DEPENDS "${dir}/*.cpp")
    foreach(source ${benches})
        get_filename_component(name "${source}" NAME_WE)
        add_executable(bench_${name} ${source})
        vesk_add_build_paths()
        target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS} VeskBuildPaths benchmark::benchmark)
        target_compile_options(bench_${name} PRIVATE ${VESK_WARNINGS})
    endforeach()
endfunction()
