# Writes the manual page vesk.1 from what `vesk --help` says, so the two
# never differ: the usage line becomes the synopsis, the paragraphs the
# description, and each section ending in ":" ("Options:", "Arguments:") a
# section of tagged paragraphs.
#
# cmake -DPROGRAM=… -DOUTPUT=… -DVERSION=… -DDATE=YYYY-MM-DD -P ManPage.cmake
foreach(variable PROGRAM OUTPUT VERSION DATE)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "ManPage.cmake needs -D${variable}=")
    endif()
endforeach()

# The help needs no display; a display of the build's own must not matter.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY "${PROGRAM}" --help
    OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --help failed (${status})")
endif()

# Text as roff reads it: backslashes doubled, a leading dot or quote kept as
# text, and the characters beyond ASCII that the help uses named.
function(roff_text out text)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    string(REPLACE "…" "\\[u2026]" text "${text}")
    string(REPLACE "’" "\\[u2019]" text "${text}")
    string(REPLACE "“" "\\[u201C]" text "${text}")
    string(REPLACE "”" "\\[u201D]" text "${text}")
    string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

string(REPLACE ";" "\\;" help "${help}")
string(REPLACE "\n" ";" lines "${help}")
set(synopsis "")
set(summary "")
set(description "")
set(sections "")
set(section "")
set(paragraph "")
foreach(line IN LISTS lines)
    if(synopsis STREQUAL "" AND line MATCHES "^Usage: vesk (.*)$")
        roff_text(synopsis "${CMAKE_MATCH_1}")
    elseif(summary STREQUAL "" AND NOT synopsis STREQUAL "")
        # "Vesk, an IDE for …." names the program and says what it is.
        string(REGEX REPLACE "^Vesk, " "" line "${line}")
        string(REGEX REPLACE "\\.$" "" line "${line}")
        roff_text(summary "${line}")
    elseif(line MATCHES "^([A-Z][A-Za-z ]*):$")
        string(TOUPPER "${CMAKE_MATCH_1}" section)
        string(APPEND sections ".SH ${section}\n")
    elseif(NOT section STREQUAL "" AND line MATCHES "^  +([^ ].*[^ ]) [ ]+([^ ].*)$")
        roff_text(tag "${CMAKE_MATCH_1}")
        roff_text(text "${CMAKE_MATCH_2}")
        string(APPEND sections ".TP\n.B ${tag}\n${text}\n")
    elseif(section STREQUAL "")
        if(line STREQUAL "")
            if(NOT paragraph STREQUAL "")
                string(APPEND description ".PP\n${paragraph}")
                set(paragraph "")
            endif()
        else()
            roff_text(text "${line}")
            string(APPEND paragraph "${text}\n")
        endif()
    endif()
endforeach()
if(NOT paragraph STREQUAL "")
    string(APPEND description ".PP\n${paragraph}")
endif()
if(synopsis STREQUAL "" OR summary STREQUAL "" OR sections STREQUAL "")
    message(FATAL_ERROR "${PROGRAM} --help has no usage line, summary or options:\n${help}")
endif()

file(WRITE "${OUTPUT}" ".TH VESK 1 \"${DATE}\" \"Vesk ${VERSION}\" \"User Commands\"
.SH NAME
vesk \\- ${summary}
.SH SYNOPSIS
.B vesk
${synopsis}
.SH DESCRIPTION
${description}${sections}")
