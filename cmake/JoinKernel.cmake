# Joins the kernel's section files, in the order given, into the one script
# R sources: a single local() whose body they are, so they share its
# variables. Run as `cmake -DOUTPUT=… -DSECTIONS=a.R|b.R -P JoinKernel.cmake`
# (the list is joined by "|": a ";" would split the command's argument).
string(REPLACE "|" ";" sections "${SECTIONS}")
set(text "local({\n")
foreach(section IN LISTS sections)
    file(READ "${section}" body)
    string(APPEND text "${body}\n")
endforeach()
string(APPEND text "})\n")
# Written only when changed, so the resource is not rebuilt for nothing.
file(WRITE "${OUTPUT}.tmp" "${text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
