# ---- Hover cards -----------------------------------------------------

# What R knows about a name under the pointer. It runs while the user
# works, so nothing here evaluates the token or the qualifier as code,
# reads an active binding, or loads or attaches a package.

squished <- function(text) gsub("^ +| +$", "", gsub("[[:space:]]+", " ", paste(text, collapse = " ")))

# The text of an Rd element with its markup dropped.
rdText <- function(x) {
    if (is.character(x)) return(paste(x, collapse = ""))
    if (is.list(x)) return(paste(vapply(x, rdText, ""), collapse = ""))
    ""
}

# The title, package and first paragraph of a topic's help page; NULL
# without one. Only the help database is read.
helpFacts <- function(topic, package = NULL) {
    found <- NULL
    tryCatch(found <- suppressWarnings(do.call(utils::help, list(topic = topic, package = package,
                                                               help_type = "text"))),
             error = returnNull)
    paths <- as.character(found)
    if (!length(paths)) return(NULL)
    rd <- NULL
    tryCatch(rd <- utils:::.getHelpFile(paths[[1L]]), error = returnNull)
    if (is.null(rd)) return(NULL)
    tags <- vapply(rd, function(e) as.character(attr(e, "Rd_tag"))[1L], "")
    description <- ""
    at <- which(tags == "\\description")
    if (length(at)) {
        paragraphs <- strsplit(rdText(rd[[at[1L]]]), "\n[[:space:]]*\n")[[1L]]
        paragraphs <- squished(paragraphs[grepl("[^[:space:]]", paragraphs)][1L])
        if (length(paragraphs) && !is.na(paragraphs)) description <- paragraphs
    }
    list(title = squished(tools:::.Rd_get_metadata(rd, "title")),
         package = basename(dirname(dirname(paths[[1L]]))),
         description = capped(description, 600L))
}

# name(arguments) as the signature request shows it.
signatureText <- function(name, f) {
    f <- args(f)
    if (!is.function(f)) return(NULL)
    arguments <- formals(f)
    labels <- names(arguments)
    pieces <- character(length(arguments))
    for (i in seq_along(arguments)) {
        shown <- if (grepl("^[A-Za-z.][A-Za-z0-9._]*$", labels[i]) || labels[i] == "...") labels[i]
                 else paste0("`", labels[i], "`")
        pieces[i] <- if (is.symbol(arguments[[i]]) && !nzchar(as.character(arguments[[i]]))) shown
                     else paste0(shown, " = ", paste(deparse(arguments[[i]], width.cutoff = 500L), collapse = " "))
    }
    paste0(name, "(", paste(pieces, collapse = ", "), ")")
}

hoverSubtitle <- function(x) {
    first <- class(x)[1L]
    d <- dim(x)
    if (length(d)) paste(first, "\u00b7", paste(d, collapse = " \u00d7 "))
    else if (is.atomic(x) || is.list(x)) paste(first, "\u00b7", length(x))
    else first
}

# The printed head: 12 lines of at most 100 characters.
hoverPreview <- function(x) {
    old <- options(width = 100L)
    on.exit(options(old))
    text <- printed(print(utils::head(x)))
    lines <- utils::head(strsplit(text, "\n", fixed = TRUE)[[1L]], 12L)
    long <- nchar(lines) > 100L
    lines[long] <- paste0(substr(lines[long], 1L, 99L), "\u2026")
    paste(lines, collapse = "\n")
}

# The help page of the first of the object's classes that has one, as
# list(topic, package); NULL when none has. S4 classes are documented
# as "name-class". Two classes at most: each topic that is not there costs
# a search of every attached package's help.
classHelp <- function(x) {
    for (cls in utils::head(class(x), 2L)) {
        for (topic in c(cls, paste0(cls, "-class"))) {
            found <- NULL
            tryCatch(found <- suppressWarnings(do.call(utils::help, list(topic = topic, help_type = "text"))),
                     error = returnNull)
            paths <- as.character(found)
            if (length(paths)) return(list(topic = topic, package = basename(dirname(dirname(paths[[1L]])))))
        }
    }
    NULL
}

objectCard <- function(name, x) {
    card <- list(kind = u("object"), title = u(name), subtitle = u(hoverSubtitle(x)))
    # What the data viewer cannot show opens its class's help page instead.
    if (!showsAsTable(x)) {
        card$table <- u(FALSE)
        help <- classHelp(x)
        if (!is.null(help)) {
            card$classTopic <- u(help$topic)
            card$classPackage <- u(help$package)
        }
    }
    preview <- hoverPreview(x)
    if (nzchar(preview)) card$preview <- u(preview)
    summary <- ""
    tryCatch(summary <- summaryText(x), error = returnNull)
    if (nzchar(summary)) card$summary <- u(summary)
    card
}

functionCard <- function(name, f, package = NULL) {
    card <- list(kind = u("function"), title = u(name))
    signature <- NULL
    tryCatch(signature <- signatureText(name, f), error = returnNull)
    if (!is.null(signature)) card$signature <- u(signature)
    if (!is.null(package)) {
        card$subtitle <- u(paste0("{", package, "}"))
        card$package <- u(package)
        facts <- helpFacts(name, package)
        if (!is.null(facts)) {
            card$helpTitle <- u(facts$title)
            if (nzchar(facts$description)) card$description <- u(facts$description)
        }
    }
    card
}

topicCard <- function(name, facts) {
    card <- list(kind = u("topic"), title = u(name), subtitle = u(paste0("{", facts$package, "}")),
                 helpTitle = u(facts$title), package = u(facts$package))
    if (nzchar(facts$description)) card$description <- u(facts$description)
    card
}

packageOf <- function(f) {
    env <- environment(f)
    if (is.null(env)) return("base")
    name <- environmentName(env)
    if (nzchar(name) && name != "R_GlobalEnv") name else NULL
}

# A column longer than this is profiled on an evenly spaced sample of
# 100,000 of its values; "n" and "missing" stay the whole column's,
# the statistics, counts and histogram are the sample's.
hoverSampleAbove <- 1e6

columnCard <- function(name, col) {
    subtitle <- if (is.double(col) && !is.object(col)) "numeric"
                else if (is.integer(col) && !is.object(col)) "integer"
                else class(col)[1L]
    n <- NROW(col)
    sampled <- n > hoverSampleAbove && is.null(dim(col))
    profile <- profileOf(name, subtitle, if (sampled) col[seq.int(1L, n, length.out = 1e5)] else col)
    if (sampled) {
        profile$n <- u(n)
        if (!is.list(col) || inherits(col, "POSIXlt"))
            profile$missing <- u(if (anyNA(col)) sum(is.na(col)) else 0L)
    }
    list(kind = u("column"), title = u(name), subtitle = u(subtitle), profile = profile)
}

# The value a qualifier names, read without calling anything: names,
# pkg::name of a loaded namespace, and $, @ and [[ ]] with constant
# keys, taken apart without S3 or S4 dispatch. NULL when it names
# nothing readable.
hoverValue <- function(expr) {
    if (is.symbol(expr)) {
        # The global environment, then the search path (data sets).
        name <- as.character(expr)
        env <- globalenv()
        while (!identical(env, emptyenv())) {
            if (exists(name, envir = env, inherits = FALSE))
                return(if (bindingIsActive(name, env)) NULL else get(name, envir = env, inherits = FALSE))
            env <- parent.env(env)
        }
        return(NULL)
    }
    if (!is.call(expr) || !is.symbol(expr[[1L]])) return(NULL)
    op <- as.character(expr[[1L]])
    key <- function(e) if (is.symbol(e)) as.character(e) else if (is.character(e) && length(e) == 1L) e
                       else if (is.numeric(e) && length(e) == 1L) e
    if (op %in% c("::", ":::")) {
        package <- as.character(expr[[2L]])
        name <- key(expr[[3L]])
        if (!is.character(name) || !isNamespaceLoaded(package)) return(NULL)
        ns <- asNamespace(package)
        if (op == "::" && !(name %in% getNamespaceExports(ns))) return(NULL)
        if (!exists(name, envir = ns, inherits = FALSE) || bindingIsActive(name, ns)) return(NULL)
        return(get(name, envir = ns, inherits = FALSE))
    }
    if (!(op %in% c("$", "@", "[[")) || length(expr) != 3L) return(NULL)
    owner <- hoverValue(expr[[2L]])
    k <- key(expr[[3L]])
    if (is.null(owner) || is.null(k)) return(NULL)
    if (op == "@") {
        if (!isS4(owner) || !is.character(k) || !(k %in% methods::slotNames(owner))) return(NULL)
        return(methods::slot(owner, k))
    }
    if (!is.list(owner) && !is.atomic(owner)) return(NULL)
    if (is.character(k) && !(k %in% names(owner))) return(NULL)
    if (is.numeric(k) && (k < 1 || k > length(owner))) return(NULL)
    .subset2(owner, k)
}

hoverQualified <- function(token, qualifier) {
    value <- NULL
    if (isPlainReference(qualifier)) {
        expr <- NULL
        tryCatch(expr <- parse(text = qualifier, keep.source = FALSE)[[1L]], error = returnNull)
        if (!is.null(expr)) value <- hoverValue(expr)
    }
    if (is.list(value) && token %in% names(value)) {
        col <- .subset2(value, token)
        value <- NULL
        return(columnCard(token, col))
    }
    value <- NULL
    if (!grepl("^[A-Za-z][A-Za-z0-9.]*$", qualifier) || !nzchar(system.file(package = qualifier)))
        return(NULL)
    if (isNamespaceLoaded(qualifier)) {
        ns <- asNamespace(qualifier)
        if (exists(token, envir = ns, inherits = FALSE) && !bindingIsActive(token, ns)) {
            f <- get(token, envir = ns, inherits = FALSE)
            if (is.function(f)) return(functionCard(token, f, qualifier))
        }
    }
    facts <- helpFacts(token, qualifier)
    if (is.null(facts)) NULL else topicCard(token, facts)
}

hoverOf <- function(token, qualifier = NULL) {
    token <- enc2utf8(as.character(token)[1L])
    if (is.na(token) || !nzchar(token)) return(NULL)
    if (!is.null(qualifier)) {
        qualifier <- gsub("^[[:space:]]+|[[:space:]]+$", "", enc2utf8(as.character(qualifier)[1L]))
        if (is.na(qualifier) || !nzchar(qualifier)) qualifier <- NULL
    }
    if (!is.null(qualifier)) return(hoverQualified(token, qualifier))
    # The global environment, also while the browser is in a frame.
    if (exists(token, envir = globalenv(), inherits = FALSE)) {
        if (bindingIsActive(token, globalenv()))
            return(list(kind = u("object"), title = u(token), subtitle = u("active binding")))
        x <- get(token, envir = globalenv(), inherits = FALSE)
        card <- if (is.function(x)) functionCard(token, x) else objectCard(token, x)
        x <- NULL
        # Where it came from and what was made of it; arrays even with
        # one name.
        card$from <- as.character(lineage[[token]])
        card$usedBy <- usedByOf(token)
        code <- madeBy[[token]]
        if (!is.null(code)) card$code <- u(code)
        return(card)
    }
    f <- get0(token, envir = globalenv(), mode = "function", inherits = TRUE)
    if (is.null(f)) {
        for (ns in loadedNamespaces()) {
            env <- asNamespace(ns)
            if (exists(token, envir = env, inherits = FALSE) && !bindingIsActive(token, env)) {
                candidate <- get(token, envir = env, inherits = FALSE)
                if (is.function(candidate)) {
                    f <- candidate
                    break
                }
            }
        }
    }
    if (!is.null(f)) return(functionCard(token, f, packageOf(f)))
    if (grepl("^[A-Za-z][A-Za-z0-9.]*$", token) && nzchar(system.file(package = token))) {
        described <- utils::packageDescription(token, fields = c("Version", "Title"))
        card <- list(kind = u("package"), title = u(token))
        if (is.list(described)) {
            if (!is.null(described$Version)) card$subtitle <- u(described$Version)
            if (!is.null(described$Title)) card$description <- u(squished(described$Title))
        }
        return(card)
    }
    facts <- helpFacts(token)
    if (is.null(facts)) NULL else topicCard(token, facts)
}

request("hover", hoverOf)

# Where a function of the global environment was read from: the file
# its source reference names and the line it starts on. NULL for code
# typed at the console, for what is not a function and for names that
# are not bound there (an active binding is not run).
request("definition", function(token) {
    token <- enc2utf8(as.character(token)[1L])
    if (is.na(token) || !nzchar(token) || !exists(token, envir = globalenv(), inherits = FALSE) ||
        bindingIsActive(token, globalenv()))
        return(NULL)
    f <- get(token, envir = globalenv(), inherits = FALSE)
    ref <- if (is.function(f)) attr(f, "srcref") else NULL
    f <- NULL
    if (!inherits(ref, "srcref")) return(NULL)
    file <- srcfilePath(attr(ref, "srcfile"))
    if (is.null(file)) return(NULL)
    list(file = u(file), line = u(as.integer(ref[[1L]])))
})
