# ---- Debugger --------------------------------------------------------

# Answers the raw line sent at a browser prompt with the call stack and
# the variables of the frame being browsed; where the browser stands was
# told before its prompt (tellPaused).
# The frames are in R's order: the outermost first, the one being
# browsed last. Each names the place where that frame is paused: the call
# it is making (the next frame's call, whose source reference sits in its
# body), and for the frame being browsed the place the browser stands.
vesk$debugState <- function() {
    env <- parent.frame()
    calls <- sys.calls()
    # A call made at the browser's prompt carries the place R is paused at.
    here <- attr(calls[[length(calls)]], "srcref")
    calls <- calls[-length(calls)]
    # Frame numbers go with the calls, as sys.frame() counts them.
    numbers <- seq_along(calls)
    # A Source that stops at breakpoints shows the user's frames from the
    # script's own on: R's source() and its eval() of the expression
    # (withVisible(), eval() twice) are the Source's.
    base <- state$sourceFrame
    kept <- if (is.na(base)) numbers else if (length(calls) > base + 3L) (base + 4L):length(calls) else integer()
    # Without the machinery that stopped R: a breakpoint's stop, or the
    # handling of an error and the stop() that raised it.
    machinery <- vapply(calls[kept], function(call) {
        head <- if (is.call(call)) call[[1L]] else NULL
        identical(head, quote(.handleSimpleError)) ||
            identical(head, onError)
    }, logical(1))
    if (any(machinery)) kept <- kept[seq_len(which(machinery)[1L] - 1L)]
    while (length(kept) > 0L && is.call(calls[[kept[length(kept)]]]) &&
           identical(calls[[kept[length(kept)]]][[1L]], quote(stop)))
        kept <- kept[-length(kept)]
    # At a top-level stop the prompt's own bindings go to the global
    # environment, whose objects are the frame's.
    if (identical(env, state$topStops)) {
        keepTopBindings()
        env <- globalenv()
        kept <- integer()
    }
    pausedAt <- function(i) {
        n <- kept[[i]]
        ref <- if (i == length(kept) && !is.null(here)) here
               else if (n < length(calls)) attr(calls[[n + 1L]], "srcref")
        ref
    }
    frames <- lapply(seq_along(kept), function(i) frameOf(calls[[kept[[i]]]], pausedAt(i)))
    state$debugFrames <- kept
    emit("debug", calls = frames, vars = envObjects(env))
    invisible()
}

# The variables of the frame at `index` (1-based, outermost first) of the
# call stack the browser's last prompt reported.
request("frameVariables", function(index) {
    index <- suppressWarnings(as.integer(index))
    numbers <- state$debugFrames
    if (length(index) != 1L || is.na(index) || index < 1L || index > length(numbers))
        stop("There is no such frame.", call. = FALSE)
    number <- numbers[[index]]
    # The frames of this request sit above the browsed ones.
    if (number >= sys.nframe()) stop("There is no such frame.", call. = FALSE)
    envObjects(sys.frame(number))
})
