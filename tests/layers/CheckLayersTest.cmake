# The layer check over small trees of its own: each case writes a src/
# folder, runs cmake/CheckLayers.cmake on it and compares its verdict and
# the faults it names, file and line, with the case's.
#
#   cmake -DCHECK=<CheckLayers.cmake> -DWORK=<scratch folder> -P CheckLayersTest.cmake

cmake_minimum_required(VERSION 3.25)

set(cases DownwardIncludesPass UpwardIncludesFail FoldersOfOneLayerNeverIncludeEachOther
    PanesUseEachOtherWithoutCircles AFolderWithoutAPlaceFails)

# Sets `tree`, pairs of a path under src/ and its text, and `faults`, the
# lines the check must print: none for a tree it passes.
macro(describe case)
    set(faults "")
    if(case STREQUAL "DownwardIncludesPass")
        # A Vesk file's "R/…" is the app's R folder where that has the file,
        # else the core's; the own folder comes first; a relative path and
        # an include in angle brackets count too.
        set(tree
            Vesk/App/Workspace.h "#include \"R/RSession.h\"\n#include \"R/RProcess.h\"\n#include \"Part.h\""
            Vesk/App/Part.h "#pragma once"
            Vesk/R/RSession.h "#include \"../Support/Colors.h\"\n#include <QObject>\n#include \"moc_RSession.cpp\""
            Vesk/Support/Colors.h "#include <Preferences/Preferences.h>"
            Vesk/Preferences/Preferences.h "#include \"JSONValue.h\""
            Vesk/Views/Help/HelpPane.h "#include \"Views/Controls/SearchField.h\"\n#include \"Views/Plots/PlotPane.h\""
            Vesk/Views/Controls/SearchField.h "#include \"Views/PaneHeader.h\""
            Vesk/Views/PaneHeader.h "#pragma once"
            Vesk/Views/Plots/PlotPane.h "#pragma once"
            Vesk/Views/Window/Window.h "#include \"Views/Help/HelpPane.h\""
            Vesk/main.cpp "#include \"Views/Window/Window.h\""
            VeskCore/R/RProcess.h "#include \"JSONValue.h\""
            VeskCore/JSONValue.h "#pragma once")
    elseif(case STREQUAL "UpwardIncludesFail")
        set(tree
            VeskCore/R/RProcess.cpp "// The process\n\n#include \"R/RProcess.h\"\n#include \"Console/Chunk.h\""
            VeskCore/R/RProcess.h "#pragma once"
            VeskCore/R/RSession.h "#pragma once"
            VeskCore/Console/Chunk.h "#pragma once"
            VeskCore/Search/Finder.cpp "#include <QString>\n#  include <App/Workspace.h>"
            Vesk/App/Workspace.h "#pragma once"
            Vesk/R/RSession.h "#pragma once"
            Vesk/Support/Colors.h "\n#include \"../App/Workspace.h\"\n#include \"R/RSession.h\""
            Vesk/Views/Help/HelpPane.cpp "#include \"Views/Window/Window.h\""
            Vesk/Views/Controls/SearchField.cpp "#include \"Views/Help/HelpPane.cpp\""
            Vesk/Views/Window/Window.h "#pragma once")
        set(faults
            "src/Vesk/Support/Colors.h:2: error: Vesk/Support includes \"../App/Workspace.h\" of Vesk/App, a layer above it"
            "src/Vesk/Support/Colors.h:3: error: Vesk/Support includes \"R/RSession.h\" of Vesk/R, a layer above it"
            "src/Vesk/Views/Controls/SearchField.cpp:1: error: Vesk/Views/Controls includes \"Views/Help/HelpPane.cpp\" of Vesk/Views/Help, a layer above it"
            "src/Vesk/Views/Help/HelpPane.cpp:1: error: Vesk/Views/Help includes \"Views/Window/Window.h\" of Vesk/Views/Window, a layer above it"
            "src/VeskCore/R/RProcess.cpp:4: error: VeskCore/R includes \"Console/Chunk.h\" of VeskCore/Console, a layer above it"
            "src/VeskCore/Search/Finder.cpp:2: error: VeskCore/Search includes \"App/Workspace.h\" of Vesk/App, a layer above it")
    elseif(case STREQUAL "FoldersOfOneLayerNeverIncludeEachOther")
        set(tree
            Vesk/Keys/KeyBindings.h "#include <QString>\n#include \"Preferences/Preferences.h\""
            Vesk/Preferences/Preferences.cpp "#include \"Preferences.h\"\n#include \"Keys/KeyBindings.h\""
            Vesk/Preferences/Preferences.h "#pragma once"
            Vesk/Views/PaneHeader.h "#include \"Views/Controls/Capsule.h\""
            Vesk/Views/Controls/Capsule.h "#include \"Views/PaneHeader.h\"")
        set(faults
            "src/Vesk/Keys/KeyBindings.h:2: error: Vesk/Keys and Vesk/Preferences include each other: Vesk/Keys includes \"Preferences/Preferences.h\" of Vesk/Preferences"
            "src/Vesk/Preferences/Preferences.cpp:2: error: Vesk/Keys and Vesk/Preferences include each other: Vesk/Preferences includes \"Keys/KeyBindings.h\" of Vesk/Keys"
            "src/Vesk/Views/Controls/Capsule.h:1: error: Vesk/Views/Controls and Vesk/Views include each other: Vesk/Views/Controls includes \"Views/PaneHeader.h\" of Vesk/Views"
            "src/Vesk/Views/PaneHeader.h:1: error: Vesk/Views/Controls and Vesk/Views include each other: Vesk/Views includes \"Views/Controls/Capsule.h\" of Vesk/Views/Controls")
    elseif(case STREQUAL "PanesUseEachOtherWithoutCircles")
        # Help uses Plots and Viewer, Plots uses Viewer: no circle. Viewer's
        # use of Help closes two.
        set(tree
            Vesk/Views/Help/HelpPane.h "#include \"Views/Plots/PlotPane.h\"\n#include \"Views/Viewer/ViewerPane.h\""
            Vesk/Views/Plots/PlotPane.h "#include \"Views/Viewer/ViewerPane.h\""
            Vesk/Views/Viewer/ViewerPane.h "#pragma once\n#include \"Views/Help/HelpPane.h\"")
        set(faults
            "src/Vesk/Views/Help/HelpPane.h:2: error: Vesk/Views/Help and Vesk/Views/Viewer include each other: Vesk/Views/Help includes \"Views/Viewer/ViewerPane.h\" of Vesk/Views/Viewer"
            "src/Vesk/Views/Viewer/ViewerPane.h:2: error: Vesk/Views/Help and Vesk/Views/Viewer include each other: Vesk/Views/Viewer includes \"Views/Help/HelpPane.h\" of Vesk/Views/Help"
            "src/Vesk/Views/Plots/PlotPane.h:1: error: Vesk/Views/Plots, Vesk/Views/Viewer, Vesk/Views/Help include each other in a circle: Vesk/Views/Plots includes \"Views/Viewer/ViewerPane.h\" of Vesk/Views/Viewer"
            "src/Vesk/Views/Viewer/ViewerPane.h:2: error: Vesk/Views/Plots, Vesk/Views/Viewer, Vesk/Views/Help include each other in a circle: Vesk/Views/Viewer includes \"Views/Help/HelpPane.h\" of Vesk/Views/Help"
            "src/Vesk/Views/Help/HelpPane.h:1: error: Vesk/Views/Plots, Vesk/Views/Viewer, Vesk/Views/Help include each other in a circle: Vesk/Views/Help includes \"Views/Plots/PlotPane.h\" of Vesk/Views/Plots")
    elseif(case STREQUAL "AFolderWithoutAPlaceFails")
        set(tree
            Vesk/Gadgets/Gadget.h "#include \"Support/Colors.h\""
            Vesk/Gadgets/Gadget.cpp "#include \"Gadget.h\""
            Vesk/Views/Help/Cards/HelpCard.h "#pragma once"
            Vesk/Support/Colors.h "#pragma once")
        set(faults
            "src/Vesk/Gadgets/Gadget.cpp:1: error: src/Vesk/Gadgets has no place in the layer order (cmake/CheckLayers.cmake)"
            "src/Vesk/Views/Help/Cards/HelpCard.h:1: error: src/Vesk/Views/Help/Cards has no place in the layer order (cmake/CheckLayers.cmake)")
    endif()
endmacro()

set(failed "")
foreach(case IN LISTS cases)
    describe("${case}")
    set(root "${WORK}/${case}")
    file(REMOVE_RECURSE "${root}")
    list(LENGTH tree count)
    math(EXPR last "${count} - 1")
    foreach(index RANGE 0 ${last} 2)
        math(EXPR next "${index} + 1")
        list(GET tree ${index} path)
        list(GET tree ${next} text)
        file(WRITE "${root}/src/${path}" "${text}\n")
    endforeach()

    execute_process(COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${root}" "-DSTAMP=${root}/checked" -P "${CHECK}"
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    string(REGEX MATCHALL "src/[^\n]*error:[^\n]*" named "${output}")
    set(problems "")
    if(faults AND status EQUAL 0)
        list(APPEND problems "the check passed, and should have failed")
    elseif(NOT faults AND NOT (status EQUAL 0 AND EXISTS "${root}/checked"))
        list(APPEND problems "the check failed, or left no stamp, and should have passed")
    endif()
    foreach(fault IN LISTS faults)
        if(NOT fault IN_LIST named)
            list(APPEND problems "missing: ${fault}")
        endif()
    endforeach()
    foreach(fault IN LISTS named)
        if(NOT fault IN_LIST faults)
            list(APPEND problems "unexpected: ${fault}")
        endif()
    endforeach()
    if(problems)
        list(JOIN problems "\n  " text)
        message(NOTICE "${case}:\n  ${text}\nThe check said:\n${output}")
        list(APPEND failed "${case}")
    endif()
endforeach()
if(failed)
    list(JOIN failed ", " names)
    message(FATAL_ERROR "Failed: ${names}")
endif()
