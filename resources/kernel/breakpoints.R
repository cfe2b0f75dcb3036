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
# comes first, with the path exactly as the editor sent it. The value
# chooses the step's own expression in the stop's switch().
vesk$breakpointHit <- function(path, line) {
    cat("debug at ", path, "#", line, "\n", sep = "")
    1L
}

# The browser of a stop, in the frame of the step. Its "n" marks that
# frame as stepping and the caller of eval() too, so neither this
# function nor breakpointHit has a `{` body that the step would walk.
vesk$breakpointBrowse <- function(env = parent.frame())
    if (identical(env, globalenv())) topBrowse() else eval(quote(browser(skipCalls = 3L)), env)

# At the top level the browser runs in an environment of its own over
# the global one: stepping marks the environment it browses, and a mark
# on the global environment would stop every later loop of the console.
# The stops' bindings are handed on to the global environment.
topStopsEnv <- function() {
    if (is.null(state$topStops))
        state$topStops <- new.env(parent = new.env(parent = globalenv()))
    state$topStops
}
# The browser's "Called from:" names the Source that runs the script
# rather than this function: the frame it reports is a stand-in called
# by the Source's own call.
topBrowse <- function() {
    call <- if (is.call(state$sourceCall)) state$sourceCall else quote(source())
    standIn <- function(...) eval(quote(browser(skipCalls = 2L)), topStopsEnv())
    call[[1L]] <- as.name("source")
    eval(call, list2env(list(source = standIn), parent = emptyenv()))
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
# Forced as a promise, the probe runs in the stops' environment with no
# context of its own: R counts an eval() context whose environment is
# marked as one more browser level, and the level would rise at a step.
probeIn <- function(probe, env) {
    holder <- new.env(parent = emptyenv())
    do.call(delayedAssign, list("step", probe, env, holder))
    get("step", envir = holder, inherits = FALSE)
}
probeStep <- function(ref) {
    probe <- call("{", structure(list(paste(as.character(ref), collapse = "\n")), class = "veskStep"))
    attr(probe, "srcref") <- list(ref, ref)
    probeIn(probe, topStopsEnv())
    keepTopBindings()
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
                    quote(length(.vesk$breakpointBrowse())))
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

# Sources the script one top-level expression at a time, as source()
# does: a breakpoint on an expression's first line stops before it, one
# further in stops in the code the expression runs or the function it
# defines. After a stop, "n" moves from line to line at the top level.
sourceStopping <- function(script) {
    connection <- file(script$key, encoding = if (identical(script$encoding, "unknown")) "" else script$encoding)
    text <- tryCatch(readLines(connection, warn = FALSE), finally = close(connection))
    srcfile <- srcfilecopy(script$path, text, file.mtime(script$key), isFile = TRUE)
    exprs <- parse(text = text, srcfile = srcfile, keep.source = TRUE)
    refs <- attr(exprs, "srcref")
    state$sourceCall <- script$call
    on.exit({
        state$topStops <- NULL
        state$sourceCall <- NULL
        # The stops written into the functions become their traces.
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
    })
    for (i in seq_along(exprs)) {
        expr <- exprs[[i]]
        ref <- refs[[i]]
        first <- ref[[1L]]
        inside <- script$lines[script$lines > first & script$lines <= ref[[3L]]]
        if (length(inside)) {
            scratch <- function() NULL
            body(scratch) <- expr
            attr(scratch, "srcref") <- ref
            env <- new.env(parent = emptyenv())
            assign("scratch", scratch, envir = env)
            steps <- breakpointSteps(script$key, inside, env)$scratch
            if (length(steps)) expr <- armCode(expr, script$path, steps)
        }
        if (first %in% script$lines) {
            .vesk$breakpointHit(script$path, first)
            topBrowse()
            keepTopBindings()
        } else {
            probeStep(ref)
        }
        state$topRef <- ref
        evalStep(expr)
    }
    invisible()
}
