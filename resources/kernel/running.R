# ---- Running code ----------------------------------------------------

printValue <- function(x) if (isS4(x)) methods::show(x) else print(x)

# The file a source reference names. source("x.R") keeps "x.R" as R
# was given it, so a relative name is taken from the folder R read it
# in when a file is there (an untitled script's title is kept as it is).
# NULL for code with no file.
srcfilePath <- function(srcfile) {
    if (!is.environment(srcfile)) return(NULL)
    name <- srcfile$filename
    if (!is.character(name) || length(name) != 1L || is.na(name) || !nzchar(name)) return(NULL)
    wd <- srcfile$wd
    if (!startsWith(name, "/") && is.character(wd) && length(wd) == 1L && !is.na(wd) && nzchar(wd)) {
        candidate <- file.path(wd, name)
        if (file.exists(candidate)) return(normalizePath(candidate, winslash = "/", mustWork = FALSE))
    }
    name
}

frameOf <- function(call, ref = attr(call, "srcref")) {
    file <- NULL
    line <- NULL
    if (!is.null(ref)) {
        file <- u(srcfilePath(attr(ref, "srcfile")))
        line <- u(as.integer(ref[[1L]]))
    }
    list(call = callText(call), file = file, line = line)
}

# The user's own frames: those above the kernel's evaluation of their code
# and below the machinery that is handling the condition.
userCalls <- function(calls) {
    base <- state$evalBase
    # evalTop is frame `base`; eval() adds two more.
    if (is.na(base) || length(calls) <= base + 2L) return(list())
    calls <- calls[(base + 3L):length(calls)]
    drop <- vapply(calls, function(call) {
        head <- if (is.call(call)) call[[1L]] else NULL
        identical(head, quote(.handleSimpleError)) || identical(head, quote(h)) ||
            identical(head, quote(.signalSimpleWarning))
    }, logical(1))
    if (any(drop)) calls <- calls[seq_len(which(drop)[1L] - 1L)]
    calls
}

evalTop <- function(expr) {
    # A script with breakpoints is sourced by the kernel, so that its
    # top-level lines stop too.
    script <- stoppingSource(expr)
    if (!is.null(script)) return(sourceStopping(script))
    state$evalBase <- sys.nframe()
    eval(expr, globalenv())
}

# One top-level expression of a script sourced with breakpoints; the
# same frames as evalTop, so that tracebacks start at the user's code.
evalStep <- function(expr) {
    state$evalBase <- sys.nframe()
    eval(expr, globalenv())
}

onError <- function(e) {
    calls <- userCalls(sys.calls())
    frames <- lapply(seq_along(calls), function(i) {
        ref <- attr(calls[[i]], "srcref")
        # The outermost call sits in the code itself, whose position the
        # parsed expression knows.
        if (is.null(ref) && i == 1L) ref <- state$topRef
        frameOf(calls[[i]], ref)
    })
    printed <- printedError(e)
    emit("error",
         text = u(printed$text),
         call = printed$call,
         # Outermost first, as the application reads a traceback.
         traceback = orElse(printed$traceback, frames),
         parse = u(FALSE))
    # Browse the frame that failed, not the one of stop() itself.
    while (length(calls) > 0L && is.call(calls[[length(calls)]]) &&
           (identical(calls[[length(calls)]][[1L]], quote(stop)) ||
            identical(calls[[length(calls)]][[1L]], quote(warning))))
        calls <- calls[-length(calls)]
    if (isTRUE(state$debugOnError) && length(calls) > 0L && interactive()) {
        target <- state$evalBase + 2L + length(calls)
        # Where in that frame R stopped: the place of the call it made,
        # reported as a breakpoint's stop is.
        all <- sys.calls()
        if (target < length(all)) {
            ref <- attr(all[[target + 1L]], "srcref")
            srcfile <- if (is.null(ref)) NULL else attr(ref, "srcfile")
            if (!is.null(srcfile) && nzchar(srcfile$filename))
                cat("debug at ", srcfile$filename, "#", ref[[1L]], "\n", sep = "")
        }
        # The browser reports the call it skips to: the failing frame's,
        # not the eval() that opens it there.
        eval(substitute(browser(skipCalls = skip), list(skip = 2L + sys.nframe() - target)), sys.frame(target))
    }
}

onMessage <- function(m) {
    emit("message", text = u(conditionMessage(m)))
    invokeRestart("muffleMessage")
}
# Warnings as R's own handling of the warn option has them: below 0 none,
# 0 kept until the top-level call returns (and then in last.warning, as
# warnings() reads it), 1 at once, 2 and above R's error "(converted from
# warning)", which onError reports. Only what the user's code left
# unhandled comes here.
warnLevel <- function() {
    level <- suppressWarnings(as.integer(getOption("warn", 0L))[1L])
    if (length(level) == 0L || is.na(level)) 0L else level
}
state$warnings <- list()
emitWarning <- function(text, call) emit("warning", text = u(text), call = callText(call))
onWarning <- function(w) {
    # A warning signalled with no way to muffle it has no default action.
    if (is.null(computeRestarts(w)) || is.null(findRestart("muffleWarning", w))) return(invisible())
    level <- warnLevel()
    if (level >= 2L) return(invisible())
    if (level == 1L) {
        emitWarning(conditionMessage(w), conditionCall(w))
    } else if (level == 0L) {
        limit <- suppressWarnings(as.integer(getOption("nwarnings", 50L))[1L])
        if (length(limit) == 0L || is.na(limit) || limit < 1L) limit <- 50L
        if (length(state$warnings) < limit)
            state$warnings[[length(state$warnings) + 1L]] <- list(text = conditionMessage(w), call = conditionCall(w))
    }
    invokeRestart("muffleWarning")
}

# R makes last.warning in the base environment the first time it shows
# kept warnings, and no code may add to that environment: R is made to
# show one, into nothing, when it has none yet.
makeLastWarning <- function() {
    if (exists("last.warning", envir = baseenv(), inherits = FALSE)) return(invisible())
    level <- options(warn = 0L)
    con <- textConnection(NULL, "w")
    sink(con, type = "message")
    on.exit({
        sink(type = "message")
        close(con)
        options(level)
    })
    warning("last.warning")
    .Internal(printDeferredWarnings())
    invisible()
}

# The warnings kept during one top-level call, shown as R shows them when
# it returns: each one up to ten, else the count.
showWarnings <- function() {
    kept <- state$warnings
    if (length(kept) == 0L) return(invisible())
    state$warnings <- list()
    calls <- lapply(kept, function(w) {
        call <- w$call
        if (is.null(callText(call))) NULL else call
    })
    texts <- vapply(kept, function(w) w$text, "")
    tryCatch({
        makeLastWarning()
        replaceBinding("last.warning", structure(calls, names = texts), baseenv())
    }, error = returnNull)
    count <- length(kept)
    limit <- suppressWarnings(as.integer(getOption("nwarnings", 50L))[1L])
    if (length(limit) == 0L || is.na(limit) || limit < 1L) limit <- 50L
    if (count <= 10L) {
        for (i in seq_len(count)) emitWarning(texts[[i]], calls[[i]])
    } else if (count < limit) {
        emitWarning(sprintf("There were %d warnings (use warnings() to see them)", count), NULL)
    } else {
        emitWarning(sprintf("There were %d or more warnings (use warnings() to see the first %d)", limit, limit),
                    NULL)
    }
    invisible()
}
errorOutcome <- function(e) "error"
interruptOutcome <- function(i) "interrupted"

# "ok", "error" or "interrupted". The value of the code is let go before
# the frame is left, so that a value just assigned can still be changed
# in place (see the objects section).
runOne <- function(expr) {
    assignment <- NULL
    tryCatch({
        assignment <- assignmentOf(expr)
        NULL
    }, error = returnNull)
    outcome <- tryCatch({
        withCallingHandlers({
            result <- withVisible(evalTop(expr))
            if (result$visible) printValue(result$value)
            result[1L] <- list(NULL)
            NULL
        }, message = onMessage, warning = onWarning, error = onError)
        "ok"
    }, error = errorOutcome, interrupt = interruptOutcome)
    tryCatch(showWarnings(), error = returnNull, interrupt = returnNull)
    if (outcome == "ok" && !is.null(assignment)) keepLineage(assignment)
    outcome
}

runCode <- function(code, file, line) {
    on.exit({
        state$evalBase <- NA_integer_
        state$topRef <- NULL
    })
    line <- suppressWarnings(as.integer(line))
    if (length(line) != 1L || is.na(line) || line < 1L) line <- 1L
    # Blank lines in front make R's source references count from `line`.
    padded <- paste0(strrep("\n", line - 1L), code)
    name <- if (is.null(file)) "" else as.character(file)
    exprs <- tryCatch(
        parse(text = padded, srcfile = srcfilecopy(name, strsplit(padded, "\n", fixed = TRUE)[[1L]]),
              keep.source = TRUE),
        error = function(e) e,
        interrupt = function(i) i)
    if (inherits(exprs, "interrupt")) {
        emit("interrupted")
        return(invisible())
    }
    if (inherits(exprs, "error")) {
        emit("error", text = u(conditionMessage(exprs)), call = NULL, traceback = list(), parse = u(TRUE))
        emitState()
        emit("done", ok = u(FALSE))
        return(invisible())
    }
    outcome <- "ok"
    refs <- attr(exprs, "srcref")
    for (i in seq_along(exprs)) {
        state$topRef <- if (i <= length(refs)) refs[[i]] else NULL
        outcome <- runOne(exprs[[i]])
        if (outcome != "ok") break
    }
    tryCatch(reportPlots(), error = function(e) NULL, interrupt = function(i) NULL)
    tryCatch(emitState(), error = function(e) NULL)
    if (outcome == "interrupted") emit("interrupted")
    else emit("done", ok = u(outcome == "ok"))
    invisible()
}

# "started" tells the session that R is running the call, so that an
# interrupt sent from now on reaches the code.
vesk$exec <- function(id, code, file = NULL, line = 1L) {
    userPrompts()
    on.exit(kernelPrompts())
    emit("started")
    runCode(code, file, line)
    invisible()
}

readFileText <- function(path) {
    text <- readChar(path, file.info(path)$size, useBytes = TRUE)
    Encoding(text) <- "UTF-8"
    text
}

# The file was made for this one call: it is read and removed.
vesk$execFile <- function(id, path, file = NULL, line = 1L) {
    userPrompts()
    on.exit(kernelPrompts())
    emit("started")
    code <- tryCatch(readFileText(path), error = function(e) e)
    unlink(path)
    if (inherits(code, "error")) {
        emit("error", text = u(paste("The code could not be read:", conditionMessage(code))),
             call = NULL, traceback = list(), parse = u(FALSE))
        emit("done", ok = u(FALSE))
        return(invisible())
    }
    runCode(code, file, line)
    invisible()
}

# A call of our own too long for one input line, carried in a file.
vesk$evalFile <- function(path) {
    code <- readFileText(path)
    unlink(path)
    eval(parse(text = code, keep.source = FALSE)[[1L]], globalenv())
    invisible()
}
