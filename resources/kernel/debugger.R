# ---- Debugger --------------------------------------------------------

# Answers the raw line sent at a browser prompt with the call stack and
# the variables of the frame being browsed.
# The frames are in R's order: the outermost first, the one being
# browsed last.
vesk$debugState <- function() {
    env <- parent.frame()
    calls <- sys.calls()
    # A call made at the browser's prompt carries the place R is paused
    # at; a browser() stop prints no "debug at" line that would tell it.
    here <- attr(calls[[length(calls)]], "srcref")
    calls <- calls[-length(calls)]
    base <- state$evalBase
    if (!is.na(base) && length(calls) > base + 2L) calls <- calls[(base + 3L):length(calls)]
    else if (!is.na(base)) calls <- list()
    # Without the machinery that stopped R: a breakpoint's stop, or the
    # handling of an error and the stop() that raised it.
    machinery <- vapply(calls, function(call) {
        head <- if (is.call(call)) call[[1L]] else NULL
        identical(head, quote(.vesk$breakpointBrowse)) || identical(head, quote(.handleSimpleError)) ||
            identical(head, quote(h))
    }, logical(1))
    if (any(machinery)) calls <- calls[seq_len(which(machinery)[1L] - 1L)]
    while (length(calls) > 0L && is.call(calls[[length(calls)]]) &&
           identical(calls[[length(calls)]][[1L]], quote(stop)))
        calls <- calls[-length(calls)]
    # At a top-level stop the prompt's own bindings go to the global
    # environment, whose objects are the frame's.
    if (identical(env, state$topStops)) {
        keepTopBindings()
        env <- globalenv()
        calls <- list()
    }
    frames <- lapply(seq_along(calls), function(i) {
        ref <- attr(calls[[i]], "srcref")
        # The outermost call sits in the code itself.
        if (is.null(ref) && i == 1L) ref <- state$topRef
        frameOf(calls[[i]], ref)
    })
    file <- NULL
    line <- NULL
    if (!is.null(here)) {
        file <- u(srcfilePath(attr(here, "srcfile")))
        if (!is.null(file)) line <- u(as.integer(here[[1L]]))
    }
    emit("debug", calls = frames, vars = envObjects(env), file = file, line = line)
    invisible()
}
