# ---- Breakpoints -----------------------------------------------------

# Breakpoints become traces of the functions of the global environment
# whose source is the file. R 4.2 keeps one trace per function (a second
# trace() replaces the first, and trace(at =) gives every step the same
# tracer), so each function is traced once with a stop of its own in
# front of each breakpoint's step, re-traced when a line goes and
# untraced when none is left. Sourcing the file again defines the
# functions anew without traces; the kernel arms them as the source
# defines them, and the editor then sends the set again.
breakpointSets <- new.env(parent = emptyenv())
# The path of each set as the editor sent it, by normalised path.
breakpointPaths <- new.env(parent = emptyenv())

# A breakpoint's browser prints only "Called from: …", so the location
# comes first, with the path exactly as the editor sent it, and is what the
# browser's prompt tells. The value chooses the step's own expression in
# the stop's switch().
vesk$breakpointHit <- function(path, line) {
    cat("debug at ", path, "#", line, "\n", sep = "")
    state$stopAnnounced <- list(file = path, line = as.integer(line))
    1L
}

# A stop in a function browses the function's own frame with R's
# browser() called right there; one in code at the top level browses in
# the stops' environment (see topStop). Either way no frame of the
# kernel's is on the stack, so that `where` lists the user's frames alone.
# Neither function has a `{` body that a step would walk.
vesk$breakpointAtTop <- function(env = parent.frame()) identical(env, globalenv()) && armTopStop(topBrowser)

# At the top level the browser runs in an environment of its own over
# the global one: stepping marks the environment it browses, and a mark
# on the global environment would stop every later loop of the console.
# The stops' bindings are handed on to the global environment.
topStopsEnv <- function() {
    if (is.null(state$topStops))
        state$topStops <- new.env(parent = new.env(parent = globalenv()))
    state$topStops
}
# What a top-level stop runs in the stops' environment, forced as a
# promise (.vesk$topStop) so that it runs with no context of its own: R
# counts an eval() context whose environment is marked as one more
# browser level, and the level would rise at a step. The browser skips
# every frame for its "Called from:", as nothing but the top level called
# it, and so marks no frame of R's source() for stepping.
vesk$topStop <- NULL
topBrowser <- quote(base::browser(skipCalls = 100000L))
armTopStop <- function(expr) {
    do.call(delayedAssign, list("topStop", expr, topStopsEnv(), vesk))
    TRUE
}
keepTopBindings <- function() {
    env <- state$topStops
    if (is.null(env)) return(invisible())
    for (name in ls(env, all.names = TRUE)) {
        assign(name, get(name, envir = env, inherits = FALSE), envir = globalenv())
        rm(list = name, envir = env)
    }
    invisible()
}

# A top-level line reached while stepping: the probe's `{` browses only
# while the stops' environment is marked, showing the line's text.
registerS3method("print", "veskStep", function(x, ...) {
    cat(x[[1L]], "\n", sep = "")
    invisible(x)
}, envir = baseenv())
probeOf <- function(ref) {
    probe <- call("{", structure(list(paste(as.character(ref), collapse = "\n")), class = "veskStep"))
    attr(probe, "srcref") <- list(ref, ref)
    probe
}

# The global functions as they are without traces, for finding lines.
untracedFunctions <- function() {
    env <- new.env(parent = emptyenv())
    for (name in as.character(utils::lsf.str(globalenv(), all.names = TRUE))) {
        fn <- get(name, envir = globalenv(), inherits = FALSE)
        if (methods::is(fn, "functionWithTrace")) fn <- fn@original
        assign(name, fn, envir = env)
    }
    env
}

# The step of each line, per function: list(name = list(list(at, line)…)).
breakpointSteps <- function(path, lines, env) {
    steps <- list()
    for (line in lines) {
        for (location in utils::findLineNum(path, line, nameonly = FALSE, envir = env, lastenv = env)) {
            name <- location$name
            known <- steps[[name]]
            # Two lines of one statement stop once, at its first line.
            if (any(vapply(known, function(s) identical(s$at, location$at), logical(1)))) next
            steps[[name]] <- c(known, list(list(at = location$at, line = line)))
        }
    }
    steps
}

# A stop in front of each step, the deepest steps first so that
# wrapping one never moves another. The step stays where it was in its
# `{`, so that "n" at the stop runs it and moves on to the next line.
armCode <- function(code, path, steps) {
    depth <- vapply(steps, function(s) length(s$at), integer(1))
    for (step in steps[order(-depth)]) {
        hit <- call("+", as.call(list(quote(.vesk$breakpointHit), path, as.integer(step$line))),
                    quote(length(if (.vesk$breakpointAtTop()) .vesk$topStop else base::browser(skipCalls = 0L))))
        code[[step$at]] <- as.call(list(as.name("switch"), hit, code[[step$at]]))
    }
    code
}
isStop <- function(e) is.call(e) && identical(e[[1L]], quote(switch)) && length(e) == 3L &&
    is.call(e[[2L]]) && identical(e[[2L]][[1L]], quote(`+`)) && is.call(e[[2L]][[2L]]) &&
    identical(e[[2L]][[2L]][[1L]], quote(.vesk$breakpointHit))
disarmCode <- function(e) {
    if (!is.call(e)) return(e)
    if (isStop(e)) return(disarmCode(e[[3L]]))
    for (i in seq_along(e))
        if (is.call(e[[i]])) e[[i]] <- disarmCode(e[[i]])
    e
}
hasStops <- function(e) {
    if (!is.call(e)) return(FALSE)
    if (isStop(e)) return(TRUE)
    for (i in seq_along(e))
        if (is.call(e[[i]]) && hasStops(e[[i]])) return(TRUE)
    FALSE
}

# Used by trace() as its editor.
breakpointEditor <- function(path, steps) function(name, file, title) {
    def <- name
    body(def) <- armCode(body(def), path, steps)
    def
}

# Traces the global functions of the script with its breakpoints;
# `clear` holds lines just removed. The names of the functions that stop.
armScript <- function(key, lines, clear = integer(0)) {
    path <- get0(key, envir = breakpointPaths, inherits = FALSE, ifnotfound = key)
    previous <- if (exists(key, envir = breakpointSets, inherits = FALSE)) get(key, envir = breakpointSets) else integer(0)
    if (length(lines)) assign(key, lines, envir = breakpointSets)
    else if (length(previous)) rm(list = key, envir = breakpointSets)
    env <- untracedFunctions()
    steps <- breakpointSteps(key, lines, env)
    touched <- unique(c(names(steps), names(breakpointSteps(key, setdiff(c(previous, clear), lines), env))))
    for (name in touched) {
        where <- globalenv()
        if (methods::is(get(name, envir = where, inherits = FALSE), "functionWithTrace"))
            suppressMessages(untrace(name, where = where))
        if (!is.null(steps[[name]]))
            suppressMessages(trace(name, edit = breakpointEditor(path, steps[[name]]), where = where,
                                   print = FALSE))
    }
    as.character(names(steps))
}

# Lines are 1-based; `clear` holds the lines just removed. Answers with
# the names of the functions that now stop.
request("setBreakpoints", function(path, lines, clear = integer(0)) {
    if (!is.character(path) || length(path) != 1L || is.na(path) || !nzchar(path))
        stop("The script must be named by its path.", call. = FALSE)
    key <- normalizePath(path, mustWork = FALSE)
    clean <- function(v) sort(unique(suppressWarnings(as.integer(v))[!is.na(suppressWarnings(as.integer(v)))]))
    if (length(clean(lines))) assign(key, path, envir = breakpointPaths)
    armScript(key, clean(lines), clean(clear))
})

# A plain source() of a script that has breakpoints: file and encoding
# only, as written, with R's own source() the one called.
stoppingSource <- function(expr) {
    if (!length(ls(breakpointSets)) || !is.call(expr) || !identical(expr[[1L]], quote(source)))
        return(NULL)
    if (!identical(get0("source", envir = globalenv(), mode = "function"), base::source)) return(NULL)
    call <- tryCatch(match.call(base::source, expr), error = returnNull)
    if (is.null(call)) return(NULL)
    args <- as.list(call)[-1L]
    if (!all(names(args) %in% c("file", "encoding"))) return(NULL)
    file <- args$file
    encoding <- if (is.null(args$encoding)) "unknown" else args$encoding
    if (!is.character(file) || length(file) != 1L || is.na(file) || !is.character(encoding) ||
        length(encoding) != 1L)
        return(NULL)
    key <- normalizePath(file, mustWork = FALSE)
    lines <- get0(key, envir = breakpointSets, inherits = FALSE)
    if (!length(lines) || !file.exists(key)) return(NULL)
    list(file = file, key = key, encoding = encoding, lines = lines, call = expr,
         path = get0(key, envir = breakpointPaths, inherits = FALSE, ifnotfound = file))
}

# R's own source() of the script, for the one call of it the user's code
# makes: R's loop reads the user's call as it was written, with `source`
# bound to this function meanwhile (see sourceStandIn), so what R's tools
# see (the traceback, the browser's `where`, .Last.value) is what they see
# of a plain source(): its call, then eval() of each expression. It goes
# one top-level expression at a time, as source() does: a breakpoint on
# an expression's first line stops before it, one further in stops in the
# code the expression runs or the function it defines. After a stop, "n"
# moves from line to line at the top level.
stoppingSourceOf <- function(script) {
    standIn <- function() {
        restoreSource()
        connection <- file(script$key, encoding = if (identical(script$encoding, "unknown")) "" else script$encoding)
        text <- tryCatch(readLines(connection, warn = FALSE), finally = close(connection))
        # Named as the call names it, as source() names it.
        srcfile <- srcfilecopy(script$file, text, file.mtime(script$key), isFile = TRUE)
        exprs <- parse(text = text, srcfile = srcfile, keep.source = TRUE)
        refs <- attr(exprs, "srcref")
        state$sourceFrame <- sys.nframe()
        on.exit(sourceStopped(script))
        # The names R's source() evaluates each expression under.
        envir <- globalenv()
        yy <- NULL
        for (i in seq_along(exprs)) {
            # An expression vector with its source reference, as source()
            # evaluates, so that R knows the line each call was made on.
            ei <- exprs[i]
            ref <- refs[[i]]
            first <- ref[[1L]]
            inside <- script$lines[script$lines > first & script$lines <= ref[[3L]]]
            if (length(inside)) {
                scratch <- function() NULL
                body(scratch) <- ei[[1L]]
                attr(scratch, "srcref") <- ref
                env <- new.env(parent = emptyenv())
                assign("scratch", scratch, envir = env)
                steps <- breakpointSteps(script$key, inside, env)$scratch
                if (length(steps)) ei[[1L]] <- armCode(ei[[1L]], script$path, steps)
            }
            if (first %in% script$lines) {
                .vesk$breakpointHit(script$path, first)
                armTopStop(topBrowser)
            } else {
                armTopStop(probeOf(ref))
            }
            vesk$topStop
            keepTopBindings()
            yy <- withVisible(eval(ei, envir))
        }
        invisible(yy)
    }
    formals(standIn) <- formals(base::source)
    standIn
}

# Once the script has run (or stopped): the stops written into the
# functions it defined become their traces.
sourceStopped <- function(script) {
    state$sourceFrame <- NA_integer_
    state$topStops <- NULL
    for (name in as.character(utils::lsf.str(globalenv(), all.names = TRUE))) {
        fn <- get(name, envir = globalenv(), inherits = FALSE)
        if (!methods::is(fn, "functionWithTrace") && hasStops(body(fn))) {
            ref <- attr(fn, "srcref")
            body(fn) <- disarmCode(body(fn))
            attr(fn, "srcref") <- ref
            assign(name, fn, envir = globalenv())
        }
    }
    lines <- get0(script$key, envir = breakpointSets, inherits = FALSE)
    if (length(lines)) tryCatch(armScript(script$key, lines), error = returnNull)
    invisible()
}

# base's source() while R reads the user's call of a stopping source; put
# back as soon as the stand-in runs, and at the latest when the
# expression has ended.
sourceStandIn <- function(standIn) {
    if (is.null(state$sourceOriginal)) state$sourceOriginal <- base::source
    replaceBinding("source", standIn, baseenv())
    invisible()
}
restoreSource <- function() {
    original <- state$sourceOriginal
    if (is.null(original)) return(invisible())
    state$sourceOriginal <- NULL
    replaceBinding("source", original, baseenv())
    invisible()
}
