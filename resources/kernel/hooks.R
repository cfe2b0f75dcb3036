# ---- Hooks into R ----------------------------------------------------

replaceBinding <- function(name, value, env) {
    if (!exists(name, envir = env, inherits = FALSE)) return(invisible())
    locked <- bindingIsLocked(name, env)
    if (locked) unlockBinding(name, env)
    assign(name, value, envir = env)
    if (locked) lockBinding(name, env)
    invisible()
}
hook <- function(package, name, make) {
    ns <- asNamespace(package)
    original <- get(name, envir = ns, inherits = FALSE)
    replacement <- make(original)
    replaceBinding(name, replacement, ns)
    attached <- paste0("package:", package)
    if (attached %in% search()) replaceBinding(name, replacement, as.environment(attached))
    if (package == "base") replaceBinding(name, replacement, baseenv())
}

# A base function that first tells the kernel something, then does what
# it always did: a copy of the original with `before` in front of its
# body, in the original's environment. It is the function the user calls,
# so what it signals names the user's call and its frames are the user's.
prelude <- function(original, before) {
    changed <- original
    body(changed) <- as.call(list(as.name("{"), before, body(original)))
    changed
}

quitting <- function() emit("quit")
quitHook <- function(original) prelude(original, as.call(list(detached("quitting", quitting))))
hook("base", "q", quitHook)
hook("base", "quit", quitHook)

# The listing never reads an active binding, so it must hear of new ones.
markActive <- function() listing$activeChanged <- TRUE
hook("base", "makeActiveBinding", function(original) prelude(original, as.call(list(detached("markActive", markActive)))))

hook("utils", "View", function(original) function(x, title) {
    expr <- substitute(x)
    text <- paste(deparse(expr, width.cutoff = 500L), collapse = " ")
    # A computed value, or one that is not the global environment's, is
    # kept, so the view shows what was asked for; a view reads names
    # from the global environment only.
    if (!is.name(expr) || !exists(text, envir = globalenv(), inherits = FALSE)) {
        state$views <- state$views + 1L
        key <- paste0("view", state$views)
        assign(key, x, envir = vesk$views)
        assign(key, text, envir = state$viewLabels)
        text <- paste0(".vesk$views[[\"", key, "\"]]")
    }
    if (missing(title)) title <- paste(deparse(expr, width.cutoff = 500L), collapse = " ")
    emit("view", expr = u(text), title = u(as.character(title)))
    invisible()
})

hook("utils", "file.edit", function(original) function(..., title = file, editor = getOption("editor"),
                                                       fileEncoding = "") {
    file <- c(...)
    for (path in file) {
        path <- path.expand(path)
        if (!file.exists(path)) {
            folder <- dirname(path)
            if (!dir.exists(folder)) {
                message("The folder \u201c", folder, "\u201d does not exist, so \u201c", basename(path),
                        "\u201d was not made or opened.")
                next
            }
            if (!suppressWarnings(file.create(path))) {
                message("\u201c", path, "\u201d could not be made, so it was not opened.")
                next
            }
        }
        emit("open_file", path = u(normalizePath(path, mustWork = FALSE)))
    }
    invisible()
})

options(
    # ?topic and help() answer through the browser option below, which
    # the window shows in its help pane.
    help_type = "html",
    browser = detached("browser", function(url) {
        emit("browse", url = u(url))
        invisible()
    }),
    viewer = detached("viewer", function(url, height = NULL) {
        emit("viewer", url = u(url))
        invisible()
    })
)
# The console redraws a line at a carriage return as a terminal does,
# though R writes to a pipe: cli's progress bars and status lines, and
# testthat's reporters (which ask cli), update their line in place. A
# start-up file's own choice stands.
if (is.null(getOption("cli.dynamic"))) options(cli.dynamic = TRUE)

lockEnvironment(vesk)
# Reached from anywhere R looks names up, without a place of its own on the
# search path: R's own Autoloads environment holds it.
assign(".vesk", vesk, envir = as.environment("Autoloads"))

# From here on R's loop reads through the console: the user's code at the
# top level, the application's calls run by the kernel. The handlers are
# R's global ones, installed while no handler of anybody's is on the stack.
kernelHandlers <- list(error = onError, warning = onWarning, message = onMessage, interrupt = onInterrupt)
addGlobalHandlers <- globalCallingHandlers
addGlobalHandlers(kernelHandlers)
# The user's code may remove every global handler (globalCallingHandlers(NULL))
# or add its own: the kernel's are put back as soon as they are gone, at
# the place R would take the user's call from, where no handler is on the stack.
keepKernelHandlers <- function() {
    installed <- addGlobalHandlers()
    gone <- vapply(seq_along(kernelHandlers), function(i) {
        same <- installed[names(installed) == names(kernelHandlers)[[i]]]
        !any(vapply(same, identical, NA, kernelHandlers[[i]]))
    }, NA)
    if (any(gone)) addGlobalHandlers(kernelHandlers[gone])
    invisible()
}
hook("base", "globalCallingHandlers",
     function(original) prelude(original, as.call(list(quote(on.exit),
                                                        as.call(list(detached("keepKernelHandlers", keepKernelHandlers))),
                                                        add = TRUE))))
# The frame the console writes when R's own crash handler asks what to do.
.Call(consoleInstall, list(consoleRead, consoleTake, inputStarted, inputEnded), eventFrame("crashed"), readyPrompt)

# R under a memory limit (ulimit -v) that the kernel leaves too little of
# would fail later at random places, its C stack unable to grow ("segfault
# from C stack overflow"): it stops here instead, saying why. R needs room
# for its C stack to reach its own limit, and some for its heap.
checkMemoryLimit <- function() {
    bytes <- function(lines, key, field) {
        line <- grep(key, lines, value = TRUE)
        if (length(line) != 1L) return(NA_real_)
        suppressWarnings(as.numeric(strsplit(trimws(sub(key, "", line)), "[ \t]+")[[1L]][[field]]))
    }
    limit <- bytes(tryCatch(readLines("/proc/self/limits"), error = function(e) character()), "^Max address space", 1L)
    if (is.na(limit)) return(invisible())
    status <- readLines("/proc/self/status")
    used <- bytes(status, "^VmSize:", 1L) * 1024
    stack <- Cstack_info()[["size"]]
    stackLeft <- if (is.na(stack)) 8 * 2^20 else max(0, stack - bytes(status, "^VmStk:", 1L) * 1024)
    left <- limit - used
    if (!is.na(left) && left < stackLeft + 8 * 2^20)
        stop(sprintf("only %.0f MB of R\u2019s %.0f MB memory limit is left", max(0, left) / 2^20, limit / 2^20),
             call. = FALSE)
    invisible()
}
checkMemoryLimit()

emit("ready", version = u(R.version.string), pid = u(Sys.getpid()))
invisible()
