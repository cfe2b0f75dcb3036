# Vesk's kernel: sourced into R when a session starts. It frames R's prompts
# and writes JSON events on standard output, hands the code the application
# sends to R's own read-eval-print loop, and answers its named requests.
# Everything lives in the environment `.vesk`, outside the global
# environment so that clearing the workspace leaves it alone, and without
# a place of its own on the search path. Every function returns invisibly.
#
# The build joins this folder's files, in the order `src/VeskCore/CMakeLists.txt`
# lists them, into one `local({ ... })`: they share its variables, so a file
# uses what an earlier one defined. This one makes the kernel's state.

# R compiles a closure the second time it runs, and its first compile
# loads the compiler itself: with the JIT on, reading the kernel took
# three times as long as R's own start. The user's level comes back
# once the kernel is ready; its functions compile when next used.
jitLevel <- compiler::enableJIT(0L)
on.exit(compiler::enableJIT(jitLevel))
token <- Sys.getenv("VESK_KERNEL_TOKEN")
# Child processes of R have no business with the token.
Sys.unsetenv("VESK_KERNEL_TOKEN")
if (!nzchar(token))
    stop("Vesk's kernel needs the session token in VESK_KERNEL_TOKEN.")
# Until its console is installed the kernel writes through R's own standard
# output. "loading" tells the application that R's own start-up (its
# profile files, .First) is over: a start that stalls from here on is the
# kernel's, not the user's start-up code's.
emitBeforeConsole <- function(type) {
    cat("\036", token, "{\"type\":\"", type, "\"}\037", sep = "")
    flush(stdout())
}
emitBeforeConsole("loading")
# The kernel's native library (src/VeskCore/R/kernel.c). Its console
# (console.c) is the reader through which R's loop reads the user's code,
# and the writer of frames.
kernelLibrary <- Sys.getenv("VESK_KERNEL_LIBRARY")
Sys.unsetenv("VESK_KERNEL_LIBRARY")
if (!nzchar(kernelLibrary))
    stop("Vesk's kernel needs its native library in VESK_KERNEL_LIBRARY.")
kernelDLL <- dyn.load(kernelLibrary)
consoleWatchCrash <- getNativeSymbolInfo("watchCrash", kernelDLL)
consoleInstall <- getNativeSymbolInfo("install", kernelDLL)
consoleWrite <- getNativeSymbolInfo("writeFrame", kernelDLL)
# What makes the R processes the kernel forks end with it (forks.c).
forkGuardRoutine <- getNativeSymbolInfo("guardFork", kernelDLL)
forkEndRoutine <- getNativeSymbolInfo("endFork", kernelDLL)
# The data pages' writers of JSON (Data/pages.c).
pageCellsRoutine <- getNativeSymbolInfo("pageCells", kernelDLL)
pageDoublesRoutine <- getNativeSymbolInfo("pageDoubles", kernelDLL)
pageFactorRoutine <- getNativeSymbolInfo("pageFactor", kernelDLL)
pageDatesRoutine <- getNativeSymbolInfo("pageDates", kernelDLL)
pageFrameRoutine <- getNativeSymbolInfo("pageFrame", kernelDLL)
pageCountsRoutine <- getNativeSymbolInfo("pageCounts", kernelDLL)

# Lookups from kernel code go to base R only, never to the user's objects.
vesk <- new.env(parent = baseenv())
state <- new.env(parent = emptyenv())
# The frame of the kernel's source() of a script with breakpoints; NA
# when none runs.
state$sourceFrame <- NA_integer_
state$topRef <- NULL
# The run in progress (an environment, see the running section) or NULL.
state$run <- NULL
state$debugOnError <- FALSE
state$views <- 0L
# The text the user passed to View(), by snapshot key.
state$viewLabels <- new.env(parent = emptyenv())
state$plot <- list(width = 504, height = 504, scale = 2)
state$theme <- list(modern = TRUE, accent = "#007AFF", palette = character())
vesk$views <- new.env(parent = emptyenv())
# Functions the kernel puts into R's options and hooks, which R's tools
# serialize with them (save(op <- options()), a cluster's workers): each
# carries nothing of the kernel's, neither its state (the plots' records)
# nor the session token, only a call that finds the kernel's own function
# in `.vesk$callbacks` when it runs. Its arguments are the function's.
vesk$callbacks <- new.env(parent = emptyenv())
detached <- function(name, fun) {
    assign(name, fun, envir = vesk$callbacks)
    formal <- names(formals(fun))
    args <- lapply(formal, as.name)
    names(args) <- ifelse(formal == "...", "", formal)
    kernel <- quote(get(".vesk", envir = as.environment("Autoloads"), inherits = FALSE)$callbacks)
    stub <- fun
    body(stub) <- as.call(c(list(call("$", kernel, as.name(name))), args))
    environment(stub) <- baseenv()
    stub
}
vesk$state <- state
# R's last value before the kernel was read, given back as the value of
# the line that read it.
state$startValue <- get0(".Last.value", envir = baseenv(), inherits = FALSE)
vesk$startValue <- function() {
    value <- state$startValue
    state$startValue <- NULL
    invisible(value)
}
