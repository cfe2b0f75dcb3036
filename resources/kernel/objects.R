# ---- Objects ---------------------------------------------------------

# Code that holds a user's value must give back R's reference count of
# it, or R copies the value at its next change in place. A function's
# frame gives back what it holds when the function returns, unless
# something still refers to the frame: a closure made in it, or a
# tryCatch() called from it (tryCatch keeps its caller's frame). So
# functions that take a user's value as an argument never call
# tryCatch(); the few frames that do call it hold user values only in
# variables, which they set to NULL before they return, and tryCatch()
# expressions pass results out by assignment, never as their value.
returnNull <- function(e) NULL

# May fail; describe() catches that.
summaryText <- function(x) {
    text <- if (is.data.frame(x)) {
            sprintf("%d obs. of %d variable%s", nrow(x), ncol(x), if (ncol(x) == 1L) "" else "s")
        } else if (is.function(x)) {
            sub("\\s+$", "", paste(utils::head(deparse(args(x)), -1L), collapse = " "))
        } else if (is.environment(x)) {
            "<environment>"
        } else if (is.list(x)) {
            sprintf("List of %d", length(x))
        } else if (is.atomic(x) || is.factor(x)) {
            # Of a matrix or array, the first ten along every dimension:
            # formatting whole rows of a wide matrix would take long.
            d <- dim(x)
            shown <- if (length(d) >= 2L) utils::head(x, rep(10L, length(d))) else utils::head(x, 10L)
            values <- format(shown)
            text <- paste(values, collapse = " ")
            if (length(x) > 10L) paste(text, "\u2026") else text
        } else {
            class(x)[1L]
        }
    if (length(text) != 1L || is.na(text)) text <- ""
    if (nchar(text) > 200L) paste0(substr(text, 1L, 200L), "\u2026") else text
}

# A function with our breakpoints' traces is, to the user, the function
# they defined.
untraced <- function(x) {
    if (is.function(x) && isS4(x) && inherits(x, "functionWithTrace")) attr(x, "original", exact = TRUE)
    else x
}

kindOf <- function(x) {
    if (is.data.frame(x) || is.matrix(x)) "data"
    else if (is.function(x)) "function"
    else if (is.environment(x)) "environment"
    else if (is.list(x)) "list"
    else if (is.atomic(x) || is.factor(x)) "value"
    else "other"
}

# Measuring walks every string and element, which would slow each
# prompt on large text data; such objects go without a size.
sizeOf <- function(x) {
    cells <- if (is.data.frame(x)) as.numeric(nrow(x)) * ncol(x) else as.numeric(length(x))
    if ((is.character(x) || is.recursive(x)) && !is.function(x) && !is.environment(x) && cells > 1e6)
        return(NULL)
    as.numeric(utils::object.size(x))
}

# What each object of the global environment was made from: for every
# name that a top-level assignment made, the names of the global objects
# its code read. Names only, never values (see above).
lineage <- new.env(hash = TRUE, parent = emptyenv())
# The source text of the top-level assignment that last made each name,
# for the hover card; text only, cut to 40 lines and 4000 characters.
madeBy <- new.env(hash = TRUE, parent = emptyenv())
madeByLines <- 40L
madeByChars <- 4000L
# The names the command's assignments made; their listing entries are
# sent again even when their values look the same.
state$assigned <- character()

assignmentHeads <- c("<-", "=", "<<-")
# The name an assignment's left side binds: its innermost symbol, so that
# df$z and names(df)[2] bind df.
assignTarget <- function(lhs) {
    while (is.call(lhs)) {
        if (length(lhs) < 2L) return(NULL)
        lhs <- lhs[[2L]]
    }
    if (is.symbol(lhs)) return(as.character(lhs))
    if (is.character(lhs) && length(lhs) == 1L && !is.na(lhs)) return(lhs)
    NULL
}
# The symbols an expression reads, first appearance first, without the
# members after $ and @, the arguments of :: and :::, quoted code and
# function definitions, none of which read a binding.
readNames <- function(e) {
    out <- character()
    walk <- function(e) {
        if (is.symbol(e)) {
            text <- as.character(e)
            if (nzchar(text)) out <<- c(out, text)
            return(invisible())
        }
        if (!is.call(e)) return(invisible())
        head <- e[[1L]]
        if (is.symbol(head)) {
            h <- as.character(head)
            if (h %in% c("::", ":::", "quote", "function")) return(invisible())
            if (h == "$" || h == "@") {
                if (length(e) >= 2L) walk(e[[2L]])
                return(invisible())
            }
        }
        for (i in seq_along(e)) {
            # A missing argument, as in x[, 1].
            if (identical(e[[i]], quote(expr = ))) next
            walk(e[[i]])
        }
        invisible()
    }
    walk(e)
    unique(out)
}
# For an assignment at the top level: its target and the global objects
# it reads, taken before it runs. NULL for any other expression.
assignmentOf <- function(expr) {
    if (!is.call(expr) || length(expr) != 3L || !is.symbol(expr[[1L]]) ||
        !(as.character(expr[[1L]]) %in% assignmentHeads))
        return(NULL)
    target <- assignTarget(expr[[2L]])
    if (is.null(target)) return(NULL)
    # A left side that is more than a name reads the target and its
    # index expressions.
    lhs <- if (is.call(expr[[2L]])) readNames(expr[[2L]]) else character()
    read <- unique(c(readNames(expr[[3L]]), lhs))
    # exists() reads no value, not even an active binding's.
    bound <- read[vapply(read, exists, NA, envir = globalenv(), inherits = FALSE, USE.NAMES = FALSE)]
    list(target = target, inputs = bound[bound != target], self = target %in% read)
}
# After the assignment ran: a target that read itself keeps its earlier
# inputs and adds the new ones.
keepLineage <- function(assignment) {
    target <- assignment$target
    inputs <- assignment$inputs
    if (assignment$self) inputs <- unique(c(lineage[[target]], inputs))
    if (length(inputs)) assign(target, inputs, envir = lineage)
    else if (exists(target, envir = lineage, inherits = FALSE)) rm(list = target, envir = lineage)
    code <- NULL
    tryCatch(code <- sourceText(state$topRef), error = returnNull)
    if (!is.null(code)) assign(target, code, envir = madeBy)
    else if (exists(target, envir = madeBy, inherits = FALSE)) rm(list = target, envir = madeBy)
    state$assigned <- c(state$assigned, target)
}
# The text of a source reference, cut to its first lines and characters;
# NULL without a reference or text.
sourceText <- function(ref) {
    if (is.null(ref)) return(NULL)
    lines <- as.character(ref, useSource = TRUE)
    if (length(lines) == 0L) return(NULL)
    lines <- enc2utf8(lines[seq_len(min(length(lines), madeByLines))])
    text <- paste(lines, collapse = "\n")
    if (nchar(text) > madeByChars) text <- substr(text, 1L, madeByChars)
    if (nzchar(trimws(text))) text else NULL
}
# Names that left the global environment lose their lineage and code.
forgetLineage <- function(names) {
    for (kept in list(lineage, madeBy)) {
        held <- ls(kept, all.names = TRUE, sorted = FALSE)
        gone <- held[is.na(match(held, names))]
        if (length(gone)) rm(list = gone, envir = kept)
    }
    invisible()
}
# The global names whose lineage holds `name`, in listing order.
usedByOf <- function(name) {
    held <- ls(lineage, all.names = TRUE, sorted = FALSE)
    if (length(held) == 0L) return(character())
    order <- if (length(listing$sorted)) listing$sorted else sort(held)
    order <- c(order[order %in% held], sort(held[!(held %in% order)]))
    users <- order[vapply(order, function(n) name %in% lineage[[n]], NA, USE.NAMES = FALSE)]
    as.character(users[vapply(users, exists, NA, envir = globalenv(), inherits = FALSE, USE.NAMES = FALSE)])
}
fromOf <- function(name, env) if (identical(env, globalenv())) lineage[[name]] else NULL

describe <- function(name, env) {
    if (bindingIsActive(name, env))
        return(list(name = u(name), kind = u("other"), class = character()))
    if (!exists(name, envir = env, inherits = FALSE))
        return(list(name = u(name), kind = u("other"), class = character()))
    x <- NULL
    tryCatch({
        x <- untraced(get(name, envir = env, inherits = FALSE))
        NULL
    }, error = returnNull)
    size <- NULL
    tryCatch({
        size <- sizeOf(x)
        NULL
    }, error = returnNull)
    summary <- ""
    tryCatch({
        summary <- summaryText(x)
        NULL
    }, error = returnNull)
    entry <- list(
        name = u(name),
        kind = u(kindOf(x)),
        class = as.character(class(x)),
        type = u(typeof(x)),
        size = u(size),
        length = u(as.numeric(length(x))),
        summary = u(summary)
    )
    d <- dim(x)
    if (!is.null(d)) entry$dim <- as.numeric(d)
    from <- fromOf(name, env)
    if (!is.null(from)) entry$from <- as.character(from)
    if (is.data.frame(x)) {
        # Column by column: lapply() would copy the data frame's list.
        columns <- vector("list", length(x))
        labels <- names(x)
        for (i in seq_along(columns))
            columns[[i]] <- list(name = u(labels[i]), type = u(class(.subset2(x, i))[1L]))
        entry$columns <- columns
    }
    x <- NULL
    entry
}

# A debugger frame's variables, described afresh each time.
envObjects <- function(env) {
    names <- sort(ls(env, all.names = FALSE))
    lapply(names, function(name) describe(name, env))
}

describeSafely <- function(name, env) tryCatch(toJSON(describe(name, env)), error = function(e)
    toJSON(list(name = u(name), kind = u("other"), class = character())))

attachedPackages <- function() {
    s <- search()
    sub("^package:", "", s[startsWith(s, "package:")])
}
