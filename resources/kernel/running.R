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

# The user's own frames among `calls`, those under a condition handler
# without the handler's own: all of them up to the machinery that is
# handling the condition.
userCalls <- function(calls) {
    drop <- vapply(calls, function(call) {
        head <- if (is.call(call)) call[[1L]] else NULL
        identical(head, quote(.handleSimpleError)) || identical(head, quote(.signalSimpleWarning))
    }, logical(1))
    if (any(drop)) calls <- calls[seq_len(which(drop)[1L] - 1L)]
    calls
}
headIs <- function(call, names) is.call(call) && is.symbol(call[[1L]]) && as.character(call[[1L]]) %in% names

# ---- Conditions of the user's code -------------------------------------
# Global calling handlers: R calls them for what the user's code left
# unhandled, after every handler of the code's own, with the code's frames
# on the stack. They decline everything outside a run.

# Signalled with signalCondition() rather than stop(): the code may go on.
signalledOnly <- function(calls) {
    n <- length(calls)
    n >= 2L && headIs(calls[[n - 1L]], "signalCondition")
}
# rlang signals its error so first, and when nobody took it, keeps it as
# the last error, prints it itself and stops.
rlangAborting <- function(e, calls) {
    n <- length(calls)
    inherits(e, "rlang_error") && n >= 3L && headIs(calls[[n - 2L]], "signal_abort")
}
# What R (or rlang) would print of the error: the card shows it instead.
hideErrorPrint <- function() {
    if (is.null(state$errorMessages))
        state$errorMessages <- options("show.error.messages", "rlang:::message_file")
    options(show.error.messages = FALSE, `rlang:::message_file` = nullfile())
}

onError <- function(e) {
    run <- state$run
    if (is.null(run) || !is.null(run$failure)) return(invisible())
    all <- sys.calls()
    if (signalledOnly(all) && !rlangAborting(e, all)) return(invisible())
    run$failure <- "error"
    # The card shows the error; R's own print of it would repeat it. R
    # still keeps the message, the traceback and rlang's last error.
    hideErrorPrint()
    if (!is.null(run$capture)) {
        run$captureError <- conditionMessage(e)
        return(invisible())
    }
    calls <- userCalls(all[-length(all)])
    while (length(calls) > 0L && headIs(calls[[length(calls)]], c("signalCondition", "signal_abort")))
        calls <- calls[-length(calls)]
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
        target <- length(calls)
        # Where in that frame R stopped: the place of the call it made,
        # reported as a breakpoint's stop is.
        if (target < length(all)) {
            ref <- attr(all[[target + 1L]], "srcref")
            srcfile <- if (is.null(ref)) NULL else attr(ref, "srcfile")
            if (!is.null(srcfile) && nzchar(srcfile$filename)) {
                cat("debug at ", srcfile$filename, "#", ref[[1L]], "\n", sep = "")
                state$stopAnnounced <- list(file = srcfilePath(srcfile), line = as.integer(ref[[1L]]))
            }
        }
        # The browser reports the call it skips to: the failing frame's,
        # not the eval() that opens it there.
        state$errorBrowsing <- TRUE
        on.exit(state$errorBrowsing <- FALSE)
        eval(substitute(browser(skipCalls = skip), list(skip = 2L + sys.nframe() - target)), sys.frame(target))
        # An error typed at the browser's prompt was shown; this one's
        # print is still the card's.
        hideErrorPrint()
    }
    invisible()
}

# The browser's `where` at the stop of an error, as R lists the frames
# when options(error = browser) stops there: the user's calls, from the
# one that raised the error down to the top level, without the kernel's
# handling of it. `calls` and `functions` are those of the stack.
printErrorWhere <- function(calls, functions) {
    handler <- which(vapply(functions, identical, NA, onError))
    if (length(handler)) calls <- calls[seq_len(handler[[1L]] - 1L)]
    while (length(calls) > 0L && headIs(calls[[length(calls)]], ".handleSimpleError"))
        calls <- calls[-length(calls)]
    for (i in rev(seq_along(calls))) {
        call <- calls[[i]]
        ref <- attr(call, "srcref")
        srcfile <- if (is.null(ref)) NULL else attr(ref, "srcfile")
        name <- if (is.environment(srcfile)) srcfile$filename else NULL
        cat("where ", length(calls) - i + 1L, sep = "")
        if (is.character(name) && length(name) >= 1L) cat(" at ", name[[1L]], "#", ref[[1L]], sep = "")
        cat(": ")
        attributes(call) <- NULL
        print(call)
    }
    cat("\n")
    invisible()
}

# R's print of the next error is back once R is past the one it hid.
restoreErrorMessages <- function() {
    kept <- state$errorMessages
    if (is.null(kept)) return(invisible())
    state$errorMessages <- NULL
    options(kept)
    invisible()
}

onInterrupt <- function(i) {
    run <- state$run
    if (!is.null(run) && is.null(run$failure)) run$failure <- "interrupted"
    invisible()
}

# rlang's and cli's notes are written by the package itself once nobody
# muffled them, whole lines on the stream it chooses (standard output in
# an interactive R); the others become message events as R would write
# them on standard error.
onMessage <- function(m) {
    if (is.null(state$run)) return(invisible())
    if (!is.null(state$run$capture)) {
        cat(conditionMessage(m))
        invokeRestart("muffleMessage")
    }
    if (inherits(m, "rlang_message") || inherits(m, "cliMessage")) return(invisible())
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
# The call as R's console names it: the first line of its deparse at R's
# width, as errors have it.
emitWarning <- function(text, call) emit("warning", text = u(text), call = shownCall(call))
onWarning <- function(w) {
    if (is.null(state$run)) return(invisible())
    # A warning signalled with no way to muffle it has no default action.
    if (is.null(computeRestarts(w)) || is.null(findRestart("muffleWarning", w))) return(invisible())
    level <- warnLevel()
    if (level >= 2L) return(invisible())
    if (!is.null(state$run$capture)) {
        cat("Warning: ", conditionMessage(w), "\n", sep = "")
        invokeRestart("muffleWarning")
    }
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

# ---- Runs --------------------------------------------------------------
# A run is the code of one execution, parsed by the kernel and given to
# R's loop one top-level expression at a time, each read by R as if typed
# at its prompt. The expression that fails (its error, an interrupt, Q in
# the browser) ends the run; R's loop coming back for a new expression is
# how the kernel learns that the one before it has ended.

# R reads at most 4,095 bytes a line.
pieceLimit <- 4000L
lineDirectiveSafe <- function(name) !grepl("[\"\n\r]", name)

# The character of `line` at R's column `column`: R's parser counts
# characters, a tab moving to the next multiple of eight.
charAt <- function(line, column) {
    if (!grepl("\t", line, fixed = TRUE)) return(column)
    chars <- strsplit(line, "", fixed = TRUE)[[1L]]
    at <- 0L
    for (i in seq_along(chars)) {
        at <- if (chars[[i]] == "\t") (at %/% 8L + 1L) * 8L else at + 1L
        if (at >= column) return(i)
    }
    length(chars)
}

# What R's loop reads for the expression at `ref` (a source reference into
# `lines`, the code's lines): its text, in lines, placed at its column. Code
# is read under a #line directive naming its file and line, so that R's
# source references point into the file; the directive needs an
# unfinished expression around it, which `if (TRUE)` opens without changing
# what the code does or prints. A line too long for R's reader goes inside
# braces, where any cut leaves the code unfinished.
feedOf <- function(ref, lines, file, sent = FALSE) {
    first <- ref[[1L]]
    last <- ref[[3L]]
    body <- lines[first:last]
    n <- length(body)
    if (n == 1L) {
        body[1L] <- substr(body[1L], charAt(body[1L], ref[[5L]]), charAt(body[1L], ref[[6L]]))
    } else {
        body[1L] <- substring(body[1L], charAt(body[1L], ref[[5L]]))
        body[n] <- substr(body[n], 1L, charAt(body[n], ref[[6L]]))
    }
    # The expression starts where it started on its line.
    body[1L] <- paste0(strrep(" ", max(0L, ref[[5L]] - 1L)), body[1L])
    long <- any(nchar(body, "bytes") > pieceLimit)
    # Code of no file reads exactly as typed at R's prompt, which numbers
    # each top-level expression's lines from its own first line; an
    # agent's code past its first line gets the directive, so that its
    # lines count in the code the agent sent.
    name <- if (is.null(file) || !lineDirectiveSafe(file)) "" else file
    named <- nzchar(name) || (sent && first > 1L)
    directive <- if (named) sprintf("#line %d \"%s\"", first, name) else NULL
    if (long) {
        # The brace opens on the code's first line, which keeps its lines'
        # numbers where no directive sets them.
        pieces <- if (named) c("{", directive, body, "}") else c(paste0("{", body[1L]), body[-1L], "}")
        # Lines cut into pieces of at most pieceLimit bytes, at character
        # boundaries; only the last piece of a line ends it.
        out <- character()
        for (line in pieces) {
            bytes <- charToRaw(enc2utf8(line))
            while (length(bytes) > pieceLimit) {
                cut <- pieceLimit
                # Not inside a UTF-8 sequence: continuation bytes are 10xxxxxx.
                while (cut > 1L && bitwAnd(as.integer(bytes[cut + 1L]), 0xC0L) == 0x80L) cut <- cut - 1L
                out <- c(out, rawToChar(bytes[seq_len(cut)]))
                bytes <- bytes[-seq_len(cut)]
            }
            out <- c(out, paste0(rawToChar(bytes), "\n"))
        }
        Encoding(out) <- "UTF-8"
        return(out)
    }
    if (named) body <- c("if (TRUE)", directive, body)
    paste0(body, "\n")
}

# A run's state: the expressions, their source references and what each
# assigns; `i` the one R runs now (0 before the first), `pieces` what R has
# still to read of it, `failure` how it ended when it did not end well.
startRun <- function(id, exprs, lines, file, sent = FALSE) {
    run <- new.env(parent = emptyenv())
    run$id <- id
    run$sent <- sent
    run$exprs <- exprs
    run$refs <- attr(exprs, "srcref")
    run$lines <- lines
    run$file <- file
    run$i <- 0L
    run$pieces <- character()
    run$failure <- NULL
    state$run <- run
    run
}

nextPiece <- function(run) {
    piece <- run$pieces[[1L]]
    run$pieces <- run$pieces[-1L]
    c("feed", piece)
}

# After an expression that ended well: what R shows when a top-level call
# returns, and what the listing learns of an assignment.
afterExpression <- function(run) {
    restoreSource()
    tryCatch(showWarnings(), error = returnNull, interrupt = returnNull)
    assignment <- NULL
    tryCatch(assignment <- assignmentOf(run$exprs[[run$i]]), error = returnNull)
    if (!is.null(assignment)) tryCatch(keepLineage(assignment), error = returnNull)
    invisible()
}

finishRun <- function(run) {
    restoreSource()
    state$run <- NULL
    state$topRef <- NULL
    if (!is.null(run$capture)) return(finishCapturedRun(run))
    tryCatch(showWarnings(), error = returnNull, interrupt = returnNull)
    tryCatch(reportPlots(), error = returnNull, interrupt = returnNull)
    tryCatch(emitState(), error = returnNull)
    failure <- run$failure
    if (identical(failure, "interrupted") || identical(failure, "stopped")) emit("interrupted")
    else emit("done", ok = u(is.null(failure)))
    invisible()
}

# The next thing R's loop reads in a run: a piece of the next expression,
# or, once the run has ended, nothing of it (NULL).
advanceRun <- function(run) {
    if (run$i > 0L) {
        if (!is.null(run$failure)) return(NULL)
        afterExpression(run)
    }
    repeat {
        run$i <- run$i + 1L
        if (run$i > length(run$exprs)) return(NULL)
        ref <- if (run$i <= length(run$refs)) run$refs[[run$i]] else NULL
        state$topRef <- ref
        expr <- run$exprs[[run$i]]
        # A script with breakpoints is sourced by the kernel's source(), so
        # that its top-level lines stop too: R's loop reads the user's call
        # as it is, which finds the kernel's function under base's name.
        script <- stoppingSource(expr)
        if (!is.null(script)) sourceStandIn(stoppingSourceOf(script))
        run$pieces <- if (is.null(ref)) paste0(deparse(expr), "\n") else feedOf(ref, run$lines, run$file, run$sent)
        return(nextPiece(run))
    }
}

isBrowserPrompt <- function(prompt) grepl("^Browse\\[[0-9]+\\]> $", prompt)

# The frame shown where R reads a line at `prompt` from the user: the
# browser's at its level, the continuation frame where R asks for the rest
# of a line, R's own prompt text otherwise.
shownPrompt <- function(prompt, browsing) {
    if (isBrowserPrompt(prompt)) return(browserPrompt(sub("^Browse\\[([0-9]+)\\]> $", "\\1", prompt)))
    # The browser asks with its own prompt or with the continuation prompt.
    if (browsing || (identical(prompt, getOption("continue")) && !identical(prompt, getOption("prompt"))))
        return(continuationPrompt)
    prompt
}

# Where the browser stands, told before its prompt: the place a
# breakpoint's or an error's stop announced, else R's own source reference
# of the expression it is paused at, which the prompt's reader is called
# under. Told again only once R has moved on, so that a command typed at
# the prompt keeps the place.
tellPaused <- function(ref) {
    announced <- state$stopAnnounced
    state$stopAnnounced <- NULL
    if (!is.null(announced)) {
        state$pausedRef <- ref
        emit("paused", file = u(announced$file), line = u(announced$line))
        return(invisible())
    }
    if (!inherits(ref, "srcref") || identical(ref, state$pausedRef)) return(invisible())
    state$pausedRef <- ref
    file <- srcfilePath(attr(ref, "srcfile"))
    emit("paused", file = u(if (is.null(file)) "" else file), line = u(as.integer(ref[[1L]])))
    invisible()
}

# What R's loop reads next at `prompt` (see console.c): c("feed", text) or
# c("read", the prompt to show while standard input is read).
consoleRead <- function(prompt) {
    # Only R's loop at the top level is the kernel's to feed: the browser's
    # prompts, and the rest of a line typed at one, are read as they are.
    browsing <- isBrowserPrompt(prompt)
    if (browsing || identical(prompt, getOption("prompt"))) state$browsing <- browsing
    if (browsing) {
        # What is typed at the browser's prompt shows its errors as R does.
        restoreErrorMessages()
        tryCatch(tellPaused(attr(sys.call(), "srcref")), error = returnNull)
        return(c("read", shownPrompt(prompt, TRUE)))
    }
    if (sys.nframe() > 1L || isTRUE(state$browsing)) return(c("read", shownPrompt(prompt, isTRUE(state$browsing))))
    restoreErrorMessages()
    state$stopAnnounced <- NULL
    state$pausedRef <- NULL
    run <- state$run
    if (!is.null(run)) {
        if (length(run$pieces)) {
            # R asks for the rest of the expression, unless its loop started
            # over in the middle of reading it: an interrupt.
            fresh <- identical(prompt, getOption("prompt")) && !identical(prompt, getOption("continue"))
            if (!fresh) return(nextPiece(run))
            run$pieces <- character()
            if (is.null(run$failure)) run$failure <- "interrupted"
        }
        next_ <- advanceRun(run)
        if (!is.null(next_)) return(next_)
        finishRun(run)
    }
    # Raw input that R found unfinished goes on under the user's prompt.
    if (identical(prompt, getOption("continue")) && !identical(prompt, getOption("prompt")))
        return(c("read", continuationPrompt))
    c("read", readyPrompt)
}

# A line R's loop read at `prompt`: the application's own calls at the top
# level are run here (TRUE), where they leave R's .Last.value and task
# callbacks alone; anything else is R's to read. At a browser prompt R
# reads them too, in the frame browsed, and keeps a step ("s") from
# stepping into them.
consoleTake <- function(line, prompt) {
    browsing <- isBrowserPrompt(prompt)
    if (browsing) {
        # Q ends the run where it stands.
        run <- state$run
        command <- trimws(line)
        if (!is.null(run) && identical(command, "Q") && is.null(run$failure))
            run$failure <- "stopped"
        if (identical(command, "where") && isTRUE(state$errorBrowsing)) {
            n <- sys.nframe() - 1L
            calls <- sys.calls()[seq_len(n)]
            functions <- lapply(seq_len(n), sys.function)
            tryCatch(printErrorWhere(calls, functions), error = returnNull)
            return(TRUE)
        }
        return(FALSE)
    }
    if (!startsWith(line, ".vesk$")) return(FALSE)
    tryCatch({
        exprs <- parse(text = line, keep.source = FALSE)
        for (expr in exprs) eval(expr, globalenv())
    }, error = function(e) {
        cat("Error in the kernel's call: ", conditionMessage(e), "\n", sep = "", file = stderr())
    })
    TRUE
}

# Running code reads a line from the console (readline(), scan(), menu(),
# the graphics engine's "Hit <Return> to see next plot:"): the window asks
# for it. Several lines when the reader goes on until an empty line or
# the end (readLines() and scan() without a count of one).
inputKind <- function() {
    for (i in rev(seq_len(sys.nframe()))) {
        fun <- sys.function(i)
        if (identical(fun, base::readLines)) {
            n <- get0("n", envir = sys.frame(i), inherits = FALSE)
            return(if (identical(suppressWarnings(as.integer(n)), 1L)) "line" else "lines")
        }
        if (identical(fun, base::scan)) {
            frame <- sys.frame(i)
            one <- function(name) identical(suppressWarnings(as.integer(get0(name, envir = frame, inherits = FALSE))), 1L)
            return(if (one("n") || one("nlines") || one("nmax")) "line" else "lines")
        }
    }
    "line"
}
inputStarted <- function() {
    kind <- tryCatch(inputKind(), error = function(e) "line")
    emit("input", kind = u(kind))
}
inputEnded <- function() emit("input_done")

# Code a request hands to R's loop (the user's start-up code), read at
# the top level as the user's code is: what it prints and says is kept,
# without colour, for the request's one reply, which goes once it has run.
startCapturedRun <- function(id, code) {
    lines <- strsplit(code, "\n", fixed = TRUE)[[1L]]
    exprs <- parse(text = code, srcfile = srcfilecopy("", lines), keep.source = TRUE)
    # Its text is read once the connection is closed, which keeps a last
    # line without a line feed too.
    captured <- new.env(parent = baseenv())
    capture <- eval(quote(textConnection("text", "w", local = TRUE)), captured)
    run <- startRun(id, exprs, lines, NULL)
    run$captured <- captured
    run$capture <- capture
    run$plain <- options(plainOptions)
    run$sinks <- sink.number()
    sink(capture)
    invisible()
}
finishCapturedRun <- function(run) {
    while (sink.number() > run$sinks) sink()
    close(run$capture)
    text <- run$captured$text
    # The user's settings come back, unless the code changed them.
    restoreColour(run$plain)
    failure <- run$failure
    if (is.null(failure)) emit("response", id = u(run$id), result = list(output = u(textOf(text))))
    else if (identical(failure, "error")) emit("response", id = u(run$id), error = u(run$captureError))
    else emit("response", id = u(run$id), error = u("The start-up code was interrupted."))
    invisible()
}

# "started" tells the session that R is running the call, so that an
# interrupt sent from now on reaches the code.
runCode <- function(id, code, file, line, sent = FALSE) {
    line <- suppressWarnings(as.integer(line))
    if (length(line) != 1L || is.na(line) || line < 1L) line <- 1L
    # Blank lines in front make R's source references count from `line`.
    padded <- paste0(strrep("\n", line - 1L), code)
    name <- if (is.null(file)) "" else as.character(file)
    lines <- strsplit(padded, "\n", fixed = TRUE)[[1L]]
    emit("started")
    exprs <- tryCatch(
        parse(text = padded, srcfile = srcfilecopy(name, lines), keep.source = TRUE),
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
    startRun(id, exprs, lines, if (is.null(file)) NULL else name, isTRUE(sent))
    invisible()
}

vesk$exec <- function(id, code, file = NULL, line = 1L, sent = FALSE) {
    runCode(id, code, file, line, sent)
    invisible()
}

readFileText <- function(path) {
    text <- readChar(path, file.info(path)$size, useBytes = TRUE)
    Encoding(text) <- "UTF-8"
    text
}

# The file was made for this one call: it is read and removed.
vesk$execFile <- function(id, path, file = NULL, line = 1L, sent = FALSE) {
    code <- tryCatch(readFileText(path), error = function(e) e)
    unlink(path)
    if (inherits(code, "error")) {
        emit("started")
        emit("error", text = u(paste("The code could not be read:", conditionMessage(code))),
             call = NULL, traceback = list(), parse = u(FALSE))
        emit("done", ok = u(FALSE))
        return(invisible())
    }
    runCode(id, code, file, line, sent)
    invisible()
}

# A call of our own too long for one input line, carried in a file.
vesk$evalFile <- function(path) {
    code <- readFileText(path)
    unlink(path)
    eval(parse(text = code, keep.source = FALSE)[[1L]], globalenv())
    invisible()
}
