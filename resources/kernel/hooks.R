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

# Calls `original` with the arguments the caller of the wrapper in `env`
# supplied, as promises of the wrapper (nothing is evaluated twice).
# Defaults are left out: passed on, they would no longer count as
# missing to the original.
forward <- function(original, env) {
    args <- list()
    for (name in names(formals(original))) {
        if (name == "...") {
            args <- c(args, list(quote(...)))
        } else if (!eval(call("missing", as.name(name)), env)) {
            args[[name]] <- as.name(name)
        }
    }
    eval(as.call(c(list(original), args)), env)
}

inputStarted <- function(kind) emit("input", kind = u(kind))
inputEnded <- function() emit("input_done")
isConsole <- function(con) {
    if (is.character(con)) return(length(con) == 1L && (con == "stdin" || con == ""))
    inherits(con, "connection") && identical(summary(con)$description, "stdin")
}

hook("base", "readline", function(original) function(prompt = "") {
    inputStarted("line")
    on.exit(inputEnded())
    original(prompt)
})

hook("base", "readLines", function(original) {
    wrapper <- function() NULL
    formals(wrapper) <- formals(original)
    body(wrapper) <- bquote({
        # Only supplied arguments are looked at: evaluating a default
        # here would make it count as given to the original.
        if (missing(con) || .(isConsole)(con)) {
            .(inputStarted)(if (!missing(n) && identical(as.integer(n), 1L)) "line" else "lines")
            on.exit(.(inputEnded)())
        }
        .(forward)(.(original), environment())
    })
    wrapper
})

hook("base", "scan", function(original) {
    wrapper <- function() NULL
    formals(wrapper) <- formals(original)
    body(wrapper) <- bquote({
        if (missing(file) || .(isConsole)(file)) {
            single <- (!missing(n) && identical(as.integer(n), 1L)) ||
                (!missing(nlines) && identical(as.integer(nlines), 1L)) ||
                (!missing(nmax) && identical(as.integer(nmax), 1L))
            .(inputStarted)(if (single) "line" else "lines")
            on.exit(.(inputEnded)())
        }
        .(forward)(.(original), environment())
    })
    wrapper
})

# menu() reads its selection in C code, not through readline().
hook("utils", "menu", function(original) function(choices, graphics = FALSE, title = NULL) {
    inputStarted("line")
    on.exit(inputEnded())
    original(choices, graphics, title)
})

quitHook <- function(original) function(save = "default", status = 0, runLast = TRUE) {
    emit("quit")
    original(save, status, runLast)
}
hook("base", "q", quitHook)
hook("base", "quit", quitHook)

# The listing never reads an active binding, so it must hear of new ones.
hook("base", "makeActiveBinding", function(original) function(sym, fun, env) {
    listing$activeChanged <- TRUE
    original(sym, fun, env)
})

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
    browser = function(url) {
        emit("browse", url = u(url))
        invisible()
    },
    viewer = function(url, height = NULL) {
        emit("viewer", url = u(url))
        invisible()
    }
)
# The console redraws a line at a carriage return as a terminal does,
# though R writes to a pipe: cli's progress bars and status lines, and
# testthat's reporters (which ask cli), update their line in place. A
# start-up file's own choice stands.
if (is.null(getOption("cli.dynamic"))) options(cli.dynamic = TRUE)

# The prompts a start-up file chose are the user's.
kernelPrompts()

lockEnvironment(vesk)
home <- attach(NULL, name = "vesk:kernel", warn.conflicts = FALSE)
assign(".vesk", vesk, envir = home)

emit("ready", version = u(R.version.string), pid = u(Sys.getpid()))
invisible()
