# ---- Requests --------------------------------------------------------

# What R prints or says for the window rather than for the console (a
# hover card, an inspection, a note, an error's words) goes without the
# colour that cli, crayon and the packages built on them give the
# console, which would arrive as escape codes, and without lines redrawn
# over each other. The user's settings come back afterwards, unless the
# code itself changed them (start-up code may).
plainOptions <- list(cli.num_colors = 1L, crayon.enabled = FALSE, cli.dynamic = FALSE)
withoutColour <- function(expr) {
    old <- options(plainOptions)
    on.exit(restoreColour(old))
    expr
}
# `old` as options(plainOptions) returned it.
restoreColour <- function(old) {
    untouched <- vapply(names(old), function(name) identical(getOption(name), plainOptions[[name]]), NA)
    options(old[untouched])
}

# Exactly one "response" per request, before R prompts again. Warnings
# and messages are kept out of the console; errors become the reply's
# "error" in R's own words, without colour. Work left to a background
# job makes the reply "pending", with a ticket to resume `rerun` by once
# it is done.
answer <- function(id, expr, rerun = NULL) withoutColour({
    failure <- NULL
    job <- NULL
    result <- tryCatch(
        withCallingHandlers(expr,
            warning = function(w) invokeRestart("muffleWarning"),
            message = function(m) invokeRestart("muffleMessage")),
        veskPending = function(p) {
            job <<- p$job
            NULL
        },
        error = function(e) {
            failure <<- conditionMessage(e)
            NULL
        })
    if (!is.null(job) && is.function(rerun))
        emit("response", id = u(id), pending = u(ticketFor(job, rerun)), pid = u(jobPid(job)))
    else if (!is.null(job)) emit("response", id = u(id), error = u("This request cannot wait for background work."))
    else if (is.null(failure)) emit("response", id = u(id), result = result)
    else emit("response", id = u(id), error = u(failure))
    invisible()
})

# A request is a function of its arguments after the identifier.
request <- function(name, fun) {
    vesk[[name]] <- function(id, ...) {
        args <- list(...)
        rerun <- function() do.call(fun, args)
        answer(id, rerun(), rerun)
    }
}

configureOptions <- function(mirror, digits) {
    if (is.character(mirror) && length(mirror) == 1L && nzchar(mirror))
        options(repos = c(CRAN = mirror))
    digits <- suppressWarnings(as.integer(digits))
    if (length(digits) == 1L && !is.na(digits)) options(digits = max(1L, min(22L, digits)))
    invisible()
}
# The reply carries what the start-up code printed; the code runs at R's
# top level, as the user's code does, and the reply goes once it has run.
vesk$configure <- function(id, mirror, digits, startup = "") {
    failure <- tryCatch({
        configureOptions(mirror, digits)
        NULL
    }, error = conditionMessage)
    code <- if (is.character(startup) && length(startup) == 1L && !is.na(startup)) startup else ""
    if (is.null(failure) && nzchar(code))
        failure <- tryCatch({
            startCapturedRun(id, code)
            NULL
        }, error = conditionMessage)
    else if (is.null(failure)) emit("response", id = u(id), result = list(output = u("")))
    if (!is.null(failure)) emit("response", id = u(id), error = u(failure))
    invisible()
}

request("setWidth", function(columns) {
    columns <- suppressWarnings(as.integer(columns))
    if (length(columns) == 1L && !is.na(columns)) options(width = max(10L, min(10000L, columns)))
    NULL
})

# The size of the next drawings; the capture device keeps the size it
# was opened with, since a replay lays the page out again at any size.
request("setPlotSize", function(width, height, scale) {
    state$plot <- list(width = drawingSize(width, state$plot$width, 8000),
                       height = drawingSize(height, state$plot$height, 8000),
                       scale = drawingSize(scale, state$plot$scale, 8))
    NULL
})

# The modern style: the theme's palette, the system's sans-serif font,
# horizontal axis labels, an L-shaped box, filled points and quieter
# axes. It is set when the capture device opens, so a user's par() and
# colours given later always win; classic leaves R's defaults.
request("setTheme", function(modern, accent, palette) {
    palette <- as.character(palette)
    palette <- palette[!is.na(palette) & grepl("^#[0-9A-Fa-f]{6}$", palette)]
    state$theme <- list(modern = isTRUE(modern), accent = as.character(accent), palette = palette)
    applyThemePalette()
    NULL
})

request("setDebugOnError", function(value) {
    state$debugOnError <- isTRUE(value)
    NULL
})

request("packages", function() {
    installed <- utils::installed.packages(fields = "Title")
    installed <- installed[!duplicated(installed[, "Package"]), , drop = FALSE]
    attached <- attachedPackages()
    loaded <- loadedNamespaces()
    lapply(seq_len(nrow(installed)), function(i) {
        name <- unname(installed[i, "Package"])
        title <- unname(installed[i, "Title"])
        list(name = u(name),
             version = u(unname(installed[i, "Version"])),
             library = u(unname(installed[i, "LibPath"])),
             title = if (is.na(title)) NULL else u(gsub("\\s+", " ", title)),
             priority = u(unname(installed[i, "Priority"])),
             attached = u(name %in% attached),
             loaded = u(name %in% loaded))
    })
})

# The repository's index; a repository that cannot be read is an error,
# not an empty index.
withRepositoryWarnings <- function(expr) {
    problem <- NULL
    value <- withCallingHandlers(expr, warning = function(w) {
        problem <<- conditionMessage(w)
        invokeRestart("muffleWarning")
    })
    list(value = value, problem = problem)
}

request("available", function() {
    got <- withRepositoryWarnings(utils::available.packages())
    if (nrow(got$value) == 0L && !is.null(got$problem)) stop(got$problem, call. = FALSE)
    list(names = unname(got$value[, "Package"]))
})

request("outdated", function() {
    got <- withRepositoryWarnings(utils::old.packages())
    old <- got$value
    if (is.null(old)) {
        if (!is.null(got$problem)) stop(got$problem, call. = FALSE)
        return(list())
    }
    lapply(seq_len(nrow(old)), function(i)
        list(name = u(unname(old[i, "Package"])),
             available = u(unname(old[i, "ReposVer"])),
             installed = u(unname(old[i, "Installed"])),
             library = u(unname(old[i, "LibPath"]))))
})

# Whether a text is a plain reference to an object: a name, optionally
# qualified by a package, then $, @ and [[ ]] accesses with constant keys.
# Nothing that can call a function passes.
reserved <- c("if", "else", "repeat", "while", "function", "for", "next", "break", "in",
              "TRUE", "FALSE", "NULL", "Inf", "NaN", "NA", "NA_integer_", "NA_real_",
              "NA_character_", "NA_complex_")
isPlainReference <- function(text) {
    text <- gsub("^[[:space:]]+|[[:space:]]+$", "", text)
    if (!nzchar(text)) return(FALSE)
    ch <- strsplit(text, "")[[1L]]
    n <- length(ch)
    pos <- 1L
    at <- function(k = 0L) if (pos + k <= n) ch[[pos + k]] else ""
    isDigit <- function(c) nzchar(c) && grepl("^[0-9]$", c)
    isLetter <- function(c) nzchar(c) && grepl("^[[:alpha:]]$", c, perl = TRUE)
    space <- function() while (at() %in% c(" ", "\t")) pos <<- pos + 1L
    literal <- function(s) {
        k <- nchar(s)
        if (pos + k - 1L <= n && paste(ch[pos:(pos + k - 1L)], collapse = "") == s) {
            pos <<- pos + k
            TRUE
        } else FALSE
    }
    quoted <- function(q) {
        if (at() != q) return(FALSE)
        pos <<- pos + 1L
        start <- pos
        while (pos <= n && ch[[pos]] != q) pos <<- pos + if (ch[[pos]] == "\\") 2L else 1L
        if (pos > n) return(FALSE)
        pos <<- pos + 1L
        if (q == "`") pos - start > 1L else TRUE
    }
    name <- function() {
        if (at() == "`") return(quoted("`"))
        first <- at()
        if (!(isLetter(first) || first == ".")) return(FALSE)
        if (first == "." && isDigit(at(1L))) return(FALSE)
        start <- pos
        while (pos <= n && (isLetter(ch[[pos]]) || isDigit(ch[[pos]]) || ch[[pos]] %in% c("_", ".")))
            pos <<- pos + 1L
        !(paste(ch[start:(pos - 1L)], collapse = "") %in% reserved)
    }
    string <- function() quoted("\"") || quoted("'")
    number <- function() {
        digits <- 0L
        while (isDigit(at())) { pos <<- pos + 1L; digits <- digits + 1L }
        if (at() == ".") {
            pos <<- pos + 1L
            while (isDigit(at())) { pos <<- pos + 1L; digits <- digits + 1L }
        }
        if (digits == 0L) return(FALSE)
        if (at() %in% c("e", "E")) {
            pos <<- pos + 1L
            if (at() %in% c("+", "-")) pos <<- pos + 1L
            if (!isDigit(at())) return(FALSE)
            while (isDigit(at())) pos <<- pos + 1L
        }
        if (at() == "L") pos <<- pos + 1L
        TRUE
    }
    qualifier <- function() literal(":::") || literal("::")
    if (at() %in% c("\"", "'")) {
        if (!string()) return(FALSE)
        space()
        if (!qualifier()) return(FALSE)
        space()
        if (!(name() || string())) return(FALSE)
    } else {
        if (!name()) return(FALSE)
        mark <- pos
        space()
        if (qualifier()) {
            space()
            if (!(name() || string())) return(FALSE)
        } else {
            pos <- mark
        }
    }
    repeat {
        space()
        if (pos > n || at() == "#") return(TRUE)
        if (at() %in% c("$", "@")) {
            pos <- pos + 1L
            space()
            if (!(name() || string())) return(FALSE)
        } else if (literal("[[")) {
            repeat {
                space()
                if (!(string() || number())) return(FALSE)
                space()
                if (at() == ",") { pos <- pos + 1L; next }
                break
            }
            if (!literal("]]")) return(FALSE)
        } else {
            return(FALSE)
        }
    }
}
vesk$isPlainReference <- isPlainReference

# An object by its exact name in the global environment, else by a plain
# reference; never an arbitrary expression.
lookUp <- function(expr) {
    if (!is.character(expr) || length(expr) != 1L || is.na(expr))
        stop("The object must be named by a text.", call. = FALSE)
    if (exists(expr, envir = globalenv(), inherits = FALSE))
        return(get(expr, envir = globalenv(), inherits = FALSE))
    if (!isPlainReference(expr))
        stop(sprintf("\u201c%s\u201d is not an object name or a plain reference such as df, df$col, results[[\"model\"]] or stats::lm.", expr), call. = FALSE)
    eval(parse(text = expr, keep.source = FALSE)[[1L]], globalenv())
}

printed <- function(expr) {
    text <- tryCatch(textOf(utils::capture.output(expr)), error = function(e) "")
    capped(text)
}

request("inspect", function(expr) {
    x <- lookUp(expr)
    list(class = as.character(class(x)),
         str = u(printed(utils::str(x, max.level = 2L, list.len = 50L))),
         summaryText = u(printed(print(summary(x)))),
         head = u(if (is.data.frame(x) || is.matrix(x) || is.atomic(x) || is.list(x))
                      printed(print(utils::head(x))) else ""))
})

# Parses each region of the code on its own (R stops at a region's first
# problem) and reports the problem with its line in the whole code. The
# code arrives inline or, when long, in a UTF-8 file.
request("parseCheck", function(code, starts, ends, file = NULL) {
    if (!is.null(file)) {
        file <- as.character(file)[1L]
        bytes <- readBin(file, "raw", n = max(0, file.info(file)$size, na.rm = TRUE))
        code <- rawToChar(bytes[bytes != as.raw(0L)])
    }
    code <- enc2utf8(as.character(code)[1L])
    Encoding(code) <- "UTF-8"
    # The editor's line breaks: LF, CR LF and a lone CR, which R's
    # parser would refuse.
    lines <- strsplit(code, "\r\n|\r|\n", perl = TRUE)[[1L]]
    starts <- suppressWarnings(as.integer(starts))
    ends <- suppressWarnings(as.integer(ends))
    count <- min(length(starts), length(ends))
    parseProblem <- function(region) tryCatch({
        suppressWarnings(parse(text = region, keep.source = FALSE, encoding = "UTF-8"))
        NULL
    }, error = function(e) strsplit(conditionMessage(e), "\n", fixed = TRUE)[[1L]][1L])
    issues <- list()
    for (i in seq_len(count)) {
        from <- starts[i]
        to <- ends[i]
        if (is.na(from) || is.na(to) || from < 1L || to < from) next
        region <- lines[from:to]
        region[is.na(region)] <- ""
        problem <- parseProblem(region)
        if (is.null(problem) || is.na(problem)) next
        located <- regmatches(problem, regexec("^<text>:([0-9]+):([0-9]+): (.*)$", problem))[[1L]]
        if (length(located) == 4L) {
            line <- from + as.integer(located[2L]) - 1L
            column <- as.integer(located[3L])
            message <- located[4L]
        } else {
            # Problems inside a string literal come without a position:
            # the line is the last of the shortest start of the region
            # that already fails the same way.
            low <- 1L
            high <- length(region)
            while (low < high) {
                middle <- (low + high) %/% 2L
                if (identical(parseProblem(region[seq_len(middle)]), problem)) high <- middle
                else low <- middle + 1L
            }
            line <- from + high - 1L
            column <- 0L
            message <- problem
        }
        issues[[length(issues) + 1L]] <- list(line = u(line), column = u(column), message = u(message),
                                              from = u(from), to = u(to))
    }
    issues
})
