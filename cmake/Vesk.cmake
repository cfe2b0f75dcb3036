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

# Build speed. A unity build compiles a target's sources in batches, so the
# Qt and GoogleTest headers are parsed once a batch instead of once a file;
# eight keeps an error's batch small enough to read. The precompiled headers
# hold the headers most files include. VESK_UNITY_BUILD=OFF gives one object
# a file, which rebuilds faster after a one-file change.
option(VESK_UNITY_BUILD "Compile sources in batches" ON)
set(VESK_UNITY_BATCH_SIZE 8)
# PCH files from clang would need their timestamps off to be cached; the
# clang builds (fuzzing) are small, so they go without.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(VESK_USE_PCH ON)
else()
    set(VESK_USE_PCH OFF)
endif()

set(VESK_PCH_CORE
    <QByteArray> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject> <QSet> <QString>
    <QStringList> <QUrl> <QVariant>
    <algorithm> <functional> <memory> <optional> <utility> <variant> <vector>)
set(VESK_PCH_APP ${VESK_PCH_CORE}
    <QApplication> <QEvent> <QHBoxLayout> <QLabel> <QPainter> <QPainterPath> <QPointer>
    <QTimer> <QToolButton> <QVBoxLayout> <QWidget>)

# lld links the test and benchmark executables, each of which holds the whole
# static app library, in a fraction of the default linker's time.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    find_program(VESK_LLD NAMES ld.lld)
    if(VESK_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()

# moc reads every header a header includes, through every folder it is
# given, and AUTOMOC gives it the compiler's own folders too: reading the
# standard library there is half of moc's time (minutes of a cold build on
# two cores), while what moc writes stays the same byte for byte. The
# wrapper leaves those folders out. No compiler cache holds moc's output, so
# the wrapper keeps it itself, for every checkout of the machine: a fresh
# clone's build then copies it instead of running moc on every header.
function(vesk_moc_wrapper out_var)
    set(wrapper "${CMAKE_BINARY_DIR}/generated/moc-wrapper")
    if(TARGET Qt6::moc)
        get_target_property(VESK_REAL_MOC Qt6::moc LOCATION)
        set(VESK_COMPILER_FOLDERS "${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES}")
        # moc's own identity, for its cache: another Qt writes other output.
        file(TIMESTAMP "${VESK_REAL_MOC}" moc_time "%s" UTC)
        file(SIZE "${VESK_REAL_MOC}" moc_size)
        set(VESK_MOC_IDENTITY "${Qt6Core_VERSION} ${moc_size} ${moc_time}")
        configure_file("${CMAKE_SOURCE_DIR}/cmake/moc-wrapper.in" "${wrapper}"
            @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
            WORLD_READ WORLD_EXECUTE)
    endif()
    if(EXISTS "${wrapper}")
        set(${out_var} "${wrapper}" PARENT_SCOPE)
    else()
        set(${out_var} "" PARENT_SCOPE)
    endif()
endfunction()

# Unity batches of the target's .cpp files, written here rather than by
# CMake: CMake's batches name their sources by absolute path, so a clone in
# another folder writes different batches, and every `__FILE__` (each test
# assertion's) differs too; no compiler cache could then share an object
# between two clones. These batches name their sources relative to
# themselves, the same in every clone. A file marked
# SKIP_UNITY_BUILD_INCLUSION is compiled on its own.
function(vesk_unity_batches target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_batches")
    set(batched "")
    foreach(source ${sources})
        if(NOT source MATCHES "\\.cpp$")
            continue()
        endif()
        get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
        get_source_file_property(skip "${path}" SKIP_UNITY_BUILD_INCLUSION)
        get_source_file_property(generated "${path}" GENERATED)
        string(FIND "${path}" "${CMAKE_SOURCE_DIR}/" in_source)
        string(FIND "${path}" "${CMAKE_BINARY_DIR}/" in_build)
        if(NOT (skip OR generated OR NOT in_source EQUAL 0 OR in_build EQUAL 0))
            list(APPEND batched "${path}")
        endif()
    endforeach()
    list(LENGTH batched total)
    set(first 0)
    set(index 0)
    while(first LESS total)
        list(SUBLIST batched ${first} ${VESK_UNITY_BATCH_SIZE} batch)
        set(text "")
        foreach(path ${batch})
            file(RELATIVE_PATH relative "${dir}" "${path}")
            string(APPEND text "#include \"${relative}\"\n")
        endforeach()
        file(CONFIGURE OUTPUT "${dir}/batch_${index}.cpp" CONTENT "${text}" @ONLY)
        target_sources(${target} PRIVATE "${dir}/batch_${index}.cpp")
        math(EXPR first "${first} + ${VESK_UNITY_BATCH_SIZE}")
        math(EXPR index "${index} + 1")
    endwhile()
    if(batched)
        # Still the target's sources, for moc and the IDEs; compiled in batches.
        set_source_files_properties(${batched} PROPERTIES HEADER_FILE_ONLY ON)
    endif()
endfunction()

function(vesk_build_faster target)
    cmake_parse_arguments(ARG "" "" "PCH" ${ARGN})
    vesk_moc_wrapper(moc)
    if(moc)
        set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE "${moc}")
    endif()
    if(VESK_UNITY_BUILD)
        vesk_unity_batches(${target})
        # In a batch, a type in a file's anonymous namespace is no longer in
        # the main file, which GCC warns about wherever another type holds it.
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
    if(VESK_USE_PCH AND ARG_PCH)
        target_precompile_headers(${target} PRIVATE ${ARG_PCH})
    endif()
endfunction()

# The checkout's and the build's folders, and the project's version the
# application is built with, compiled into one small library of their own:
# an absolute path on a compile line would make every test object differ
# between two clones, so no compiler cache could share them.
function(vesk_add_build_paths)
    if(TARGET VeskBuildPaths)
        return()
    endif()
    set(out "${CMAKE_BINARY_DIR}/generated/BuildPaths.cpp")
    file(GENERATE OUTPUT "${out}" CONTENT "#include \"BuildPaths.h\"

namespace vesk::test {
QString sourceDir() { return QStringLiteral(\"${CMAKE_SOURCE_DIR}\"); }
QString binaryDir() { return QStringLiteral(\"${CMAKE_BINARY_DIR}\"); }
QString projectVersion() { return QStringLiteral(\"${PROJECT_VERSION}\"); }
} // namespace vesk::test
")
    add_library(VeskBuildPaths STATIC "${out}")
    set_target_properties(VeskBuildPaths PROPERTIES AUTOMOC OFF)
    target_include_directories(VeskBuildPaths PUBLIC "${VESK_TEST_SUPPORT_DIR}")
    target_link_libraries(VeskBuildPaths PUBLIC Qt6::Core)
endfunction()

# Qt Test without the two folders Qt's own target defines for
# QFINDTESTDATA, which no test uses: an absolute path on every test's compile
# line would keep a clone in another folder from sharing the compiler cache.
function(vesk_add_qt_test)
    if(TARGET VeskQtTest)
        return()
    endif()
    add_library(VeskQtTest INTERFACE)
    target_link_libraries(VeskQtTest INTERFACE Qt6::Core "$<TARGET_FILE:Qt6::Test>")
    target_include_directories(VeskQtTest SYSTEM INTERFACE
        "$<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>")
    target_compile_definitions(VeskQtTest INTERFACE QT_TESTLIB_LIB)
endfunction()

# The tests' own code is compiled without optimisation: it is mostly calls
# into the libraries, which keep theirs, and it compiles in two thirds of the
# time. The test mains share their precompiled header with the areas, so
# both get it.
set(VESK_TEST_OPTIMIZATION -O0)

# The test main and helpers, compiled once for all areas of a kind (core:
# QCoreApplication; app: QApplication on the offscreen platform). Its
# precompiled header is the one every test area of that kind reuses, so the
# two must be compiled alike: the same libraries, options and definitions.
function(vesk_add_test_support kind)
    set(target VeskTestSupport${kind})
    if(TARGET ${target})
        return()
    endif()
    if(kind STREQUAL "App")
        set(main "${VESK_TEST_SUPPORT_DIR}/AppTestMain.cpp")
        vesk_add_qt_test()
        set(libs VeskApp VeskQtTest)
        set(pch ${VESK_PCH_APP} <QSignalSpy> <QTemporaryDir> <QTest>)
    else()
        set(main "${VESK_TEST_SUPPORT_DIR}/CoreTestMain.cpp")
        set(libs VeskCore)
        set(pch ${VESK_PCH_CORE} <QCoreApplication> <QTemporaryDir>)
    endif()
    vesk_add_build_paths()
    add_library(${target} STATIC "${VESK_TEST_SUPPORT_DIR}/TestSupport.cpp" "${main}")
    target_include_directories(${target} PUBLIC "${VESK_TEST_SUPPORT_DIR}")
    target_link_libraries(${target} PUBLIC ${libs} VeskBuildPaths GTest::gtest GTest::gmock)
    target_compile_options(${target} PRIVATE ${VESK_WARNINGS} ${VESK_TEST_OPTIMIZATION})
    if(VESK_USE_PCH)
        target_precompile_headers(${target} PRIVATE ${pch} <gtest/gtest.h>)
    endif()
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
        set(kind App)
    else()
        set(kind Core)
    endif()
    vesk_add_test_support(${kind})
    # The area's own folder, relative to the checkout so that the file is the
    # same in every clone; the test helpers find its data folder through it.
    file(RELATIVE_PATH area "${CMAKE_SOURCE_DIR}" "${ARG_DIR}")
    set(area_source "${CMAKE_CURRENT_BINARY_DIR}/generated/${ARG_NAME}_area.cpp")
    file(GENERATE OUTPUT "${area_source}" CONTENT "namespace vesk::test {
const char *testArea() { return \"${area}\"; }
} // namespace vesk::test
")
    add_executable(${ARG_NAME} ${sources} "${area_source}")
    target_include_directories(${ARG_NAME} PRIVATE "${ARG_DIR}")
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} VeskTestSupport${kind})
    target_compile_options(${ARG_NAME} PRIVATE ${VESK_WARNINGS} ${VESK_TEST_OPTIMIZATION})
    vesk_build_faster(${ARG_NAME})
    if(VESK_USE_PCH)
        target_precompile_headers(${ARG_NAME} REUSE_FROM VeskTestSupport${kind})
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    gtest_discover_tests(${ARG_NAME}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT ${ARG_TIMEOUT}
                   ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VESK_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

# One Google Benchmark executable per .cpp in `dir`. The first one's
# precompiled header `PCH` serves the others, which are compiled alike.
function(vesk_add_benchmarks dir)
    cmake_parse_arguments(ARG "" "" "LIBS;PCH" ${ARGN})
    file(GLOB benches CONFIGURE_DEPENDS "${dir}/*.cpp")
    set(host "")
    foreach(source ${benches})
        get_filename_component(name "${source}" NAME_WE)
        add_executable(bench_${name} ${source})
        vesk_add_build_paths()
        target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS} VeskBuildPaths benchmark::benchmark)
        target_compile_options(bench_${name} PRIVATE ${VESK_WARNINGS})
        if(VESK_USE_PCH AND ARG_PCH)
            if(host)
                target_precompile_headers(bench_${name} REUSE_FROM ${host})
            else()
                target_precompile_headers(bench_${name} PRIVATE ${ARG_PCH} <benchmark/benchmark.h>)
                set(host bench_${name})
            endif()
        endif()
    endforeach()
endfunction()
