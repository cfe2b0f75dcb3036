# Keeps the layer order of docs/design.md and the README's Layout: a file
# under src/ includes only its own folder and the layers below it, and two
# folders of one layer never include each other, in a pair or a longer
# circle. Each fault is named by file and line, as a compiler names an
# error.
#
#   cmake -DSOURCE_DIR=<checkout> [-DSTAMP=<file>] -P cmake/CheckLayers.cmake
#
# The build runs it whenever a source changes and touches STAMP when the
# order holds; a new folder under src/ fails until it has its line below.

cmake_minimum_required(VERSION 3.25)

# From the bottom up. Folders on one line are one layer; "X/*" stands for
# each folder directly in X that has no line of its own.
set(layers
    "VeskCore"
    "VeskCore/R"
    "VeskCore/Console"
    "VeskCore/RSyntax"
    "VeskCore/Documents"
    "VeskCore/Data"
    "VeskCore/Plots"
    "VeskCore/Search"
    "VeskCore/MCP"
    "VeskCore/Agents"
    "Vesk/Preferences Vesk/Keys"
    "Vesk/Support"
    "Vesk/Editor"
    "Vesk/R"
    "Vesk/Console"
    "Vesk/Data"
    "Vesk/Panes"
    "Vesk/Agents"
    "Vesk/App"
    # What the panes share, then the panes, which use each other without
    # circles, then the window that puts them together.
    "Vesk/Views Vesk/Views/Controls"
    "Vesk/Views/*"
    "Vesk/Views/Window"
    "Vesk/Shell"
    # main.cpp
    "Vesk")

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "CheckLayers: give -DSOURCE_DIR=<the checkout>")
endif()

set(rank 0)
foreach(line IN LISTS layers)
    string(REPLACE " " ";" folders "${line}")
    foreach(folder IN LISTS folders)
        string(REPLACE "*" "+" key "${folder}")
        set("rank_${key}" ${rank})
    endforeach()
    math(EXPR rank "${rank} + 1")
endforeach()

# The layer of a folder relative to src/, or "" when the table has none.
function(layer_of folder out)
    if(DEFINED "rank_${folder}")
        set(${out} "${rank_${folder}}" PARENT_SCOPE)
        return()
    endif()
    get_filename_component(parent "${folder}" DIRECTORY)
    if(parent AND DEFINED "rank_${parent}/+")
        set(${out} "${rank_${parent}/+}" PARENT_SCOPE)
    else()
        set(${out} "" PARENT_SCOPE)
    endif()
endfunction()

# The line of `file` that includes `included`: the first that names it.
function(include_line file included out)
    file(READ "${SOURCE_DIR}/${file}" text)
    string(REGEX REPLACE "([][+.*?()^$|\\])" "\\\\\\1" pattern "${included}")
    string(REGEX MATCH "#[ \t]*include[ \t]*[\"<]${pattern}[\">]" found "${text}")
    string(FIND "${text}" "${found}" at)
    string(SUBSTRING "${text}" 0 ${at} before)
    string(REGEX MATCHALL "\n" breaks "${before}")
    list(LENGTH breaks count)
    math(EXPR number "${count} + 1")
    set(${out} ${number} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.cpp")
list(SORT sources)
set(faults "")
set(unplaced "")
set(linked "")

foreach(source IN LISTS sources)
    get_filename_component(dir "${source}" DIRECTORY)
    string(REGEX REPLACE "^src/" "" folder "${dir}")
    if(folder STREQUAL "src")
        continue()
    endif()
    layer_of("${folder}" from)
    if(from STREQUAL "")
        if(NOT folder IN_LIST unplaced)
            list(APPEND unplaced "${folder}")
            list(APPEND faults "${source}:1: error: src/${folder} has no place in the layer order (cmake/CheckLayers.cmake)")
        endif()
        continue()
    endif()
    # Where the compiler finds an include: the file's own folder (for quotes),
    # its library's root, then (reported, though it would not compile) the
    # other library's.
    string(REGEX MATCH "^[^/]+" library "${folder}")
    if(library STREQUAL "Vesk")
        set(roots "src/Vesk" "src/VeskCore")
    else()
        set(roots "src/VeskCore" "src/Vesk")
    endif()
    file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]+[\">]")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*" "\\1" included "${line}")
        # Angle brackets skip the own folder.
        if(line MATCHES "include[ \t]*<")
            set(bases ${roots})
        else()
            set(bases "${dir}" ${roots})
        endif()
        set(target "")
        foreach(base IN LISTS bases)
            cmake_path(SET candidate NORMALIZE "${base}/${included}")
            if(EXISTS "${SOURCE_DIR}/${candidate}" AND NOT IS_DIRECTORY "${SOURCE_DIR}/${candidate}")
                set(target "${candidate}")
                break()
            endif()
        endforeach()
        # Generated files, and the headers of Qt and other libraries.
        if(NOT target MATCHES "^src/")
            continue()
        endif()
        get_filename_component(target_dir "${target}" DIRECTORY)
        string(REGEX REPLACE "^src/" "" to "${target_dir}")
        if(to STREQUAL folder)
            continue()
        endif()
        layer_of("${to}" to_rank)
        if(to_rank STREQUAL "")
            continue()
        endif()
        if(to_rank GREATER from)
            include_line("${source}" "${included}" number)
            list(APPEND faults "${source}:${number}: error: ${folder} includes \"${included}\" of ${to}, a layer above it")
        elseif(to_rank EQUAL from)
            if(NOT DEFINED "edges_${folder}")
                list(APPEND linked "${folder}")
                set("edges_${folder}" "")
            endif()
            if(NOT to IN_LIST "edges_${folder}")
                list(APPEND "edges_${folder}" "${to}")
                set("witness_${folder}+to+${to}" "${source}|${included}")
            endif()
        endif()
    endforeach()
endforeach()

# Circles among the folders of one layer: from each folder, the shortest
# way back to it, each circle told once, with the include of each step.
set(told "")
foreach(start IN LISTS linked)
    set(frontier "${start}")
    set(seen "")
    unset("via_${start}")
    set(closed "")
    while(frontier AND NOT closed)
        set(next "")
        foreach(at IN LISTS frontier)
            foreach(to IN LISTS "edges_${at}")
                if(to STREQUAL start)
                    set(closed "${at}")
                    break()
                endif()
                if(NOT to IN_LIST seen)
                    list(APPEND seen "${to}")
                    list(APPEND next "${to}")
                    set("via_${to}" "${at}")
                endif()
            endforeach()
            if(closed)
                break()
            endif()
        endforeach()
        set(frontier "${next}")
    endwhile()
    if(NOT closed)
        continue()
    endif()
    # The circle from `start` back to it, in include order.
    set(circle "${closed}")
    set(at "${closed}")
    while(NOT at STREQUAL start)
        set(at "${via_${at}}")
        list(PREPEND circle "${at}")
    endwhile()
    set(members ${circle})
    list(SORT members)
    list(JOIN members "," key)
    if(key IN_LIST told)
        continue()
    endif()
    list(APPEND told "${key}")
    list(LENGTH circle length)
    if(length EQUAL 2)
        list(JOIN circle " and " names)
        set(what "${names} include each other")
    else()
        list(JOIN circle ", " names)
        set(what "${names} include each other in a circle")
    endif()
    list(APPEND circle "${start}")
    math(EXPR last "${length} - 1")
    foreach(index RANGE 0 ${last})
        math(EXPR after "${index} + 1")
        list(GET circle ${index} from)
        list(GET circle ${after} to)
        string(REPLACE "|" ";" witness "${witness_${from}+to+${to}}")
        list(GET witness 0 source)
        list(GET witness 1 included)
        include_line("${source}" "${included}" number)
        list(APPEND faults "${source}:${number}: error: ${what}: ${from} includes \"${included}\" of ${to}")
    endforeach()
endforeach()

if(faults)
    list(JOIN faults "\n" report)
    message("${report}")
    message(FATAL_ERROR "The layer order does not hold (docs/design.md, Layers).")
endif()
if(STAMP)
    file(TOUCH "${STAMP}")
endif()
