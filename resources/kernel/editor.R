# ---- Editor services -------------------------------------------------

# Completion comes from R's own engine in utils, the one R's console
# uses. Like the console, it evaluates the object before "$" or "@" to
# list its names and loads the namespace before "::".
completionKind <- function(text, prefix, firstOfLibrary, insideQuotes) {
    if (insideQuotes) return("file")
    if (endsWith(text, "::")) return("namespace")
    if (firstOfLibrary) return("namespace")
    if (text %in% reserved) return("keyword")
    if (grepl("(\\$|@)$", prefix)) {
        owner <- if (isPlainReference(substr(prefix, 1L, nchar(prefix) - 1L)))
            lookUp(substr(prefix, 1L, nchar(prefix) - 1L)) else NULL
        kind <- if (is.data.frame(owner)) "column" else "variable"
        owner <- NULL
        return(kind)
    }
    name <- gsub("^`|`$", "", text)
    where <- if (grepl(":::?$", prefix)) asNamespace(sub(":::?$", "", prefix)) else globalenv()
    value <- get0(name, envir = where, inherits = TRUE)
    kind <- if (is.function(value)) "function"
            else if (is.data.frame(value)) "data"
            else if (!is.null(value)) "variable"
            else if (!is.null(prefix) && nzchar(prefix)) "other"
            else if (nzchar(system.file(package = name))) "namespace"
            else "other"
    value <- NULL
    kind
}

request("complete", function(line) {
    line <- enc2utf8(as.character(line)[1L])
    # Without package names `library(st` finds nothing.
    utils::rc.settings(ipck = TRUE)
    utils:::.assignLinebuffer(line)
    utils:::.assignEnd(nchar(line))
    token <- utils:::.guessTokenFromLine()
    utils:::.completeToken()
    found <- utils:::.retrieveCompletions()
    insideQuotes <- isTRUE(utils:::isInsideQuotes())
    fguess <- utils:::.CompletionEnv[["fguess"]]
    # The first argument of library() and its kin: package names.
    firstOfLibrary <- length(fguess) == 1L && fguess %in% c("library", "require", "requireNamespace") &&
        isTRUE(utils:::getIsFirstArg())
    # The editor replaces only the name after "$", "@", "::" or ":::";
    # with the whole token the list would close at the next letter.
    prefix <- if (insideQuotes) "" else sub("^(.*(\\$|@|::))[^$@:]*$", "\\1", token)
    if (identical(prefix, token) && !grepl("(\\$|@|::)$", token)) prefix <- ""
    items <- list()
    for (text in unique(found)) {
        if (is.na(text) || !nzchar(text)) next
        if (nzchar(prefix) && startsWith(text, prefix)) text <- substring(text, nchar(prefix) + 1L)
        if (endsWith(text, "=")) {
            name <- sub("\\s*=$", "", text)
            if (name == "...") next
            items[[length(items) + 1L]] <- list(text = u(paste0(name, " = ")), kind = u("argument"))
            next
        }
        items[[length(items) + 1L]] <-
            list(text = u(text), kind = u(completionKind(text, prefix, firstOfLibrary, insideQuotes)))
    }
    list(token = u(substring(token, nchar(prefix) + 1L)), items = items)
})

# A function named by a plain or backquoted name, or by pkg::f or
# pkg:::f; the text is never evaluated.
functionNamed <- function(name) {
    parts <- regmatches(name, regexec("^(?:([A-Za-z.][A-Za-z0-9._]*)(:::?))?(`[^`]+`|[A-Za-z.][A-Za-z0-9._]*)$",
                                      name, perl = TRUE))[[1L]]
    if (length(parts) != 4L) return(NULL)
    fun <- gsub("^`|`$", "", parts[4L])
    if (!nzchar(parts[2L])) return(get0(fun, envir = globalenv(), mode = "function"))
    ns <- asNamespace(parts[2L])
    if (parts[3L] == "::") {
        if (!(fun %in% getNamespaceExports(ns))) return(NULL)
        return(getExportedValue(ns, fun))
    }
    get0(fun, envir = ns, mode = "function", inherits = FALSE)
}

request("signature", function(name) {
    name <- gsub("^[[:space:]]+|[[:space:]]+$", "", enc2utf8(as.character(name)[1L]))
    text <- signatureText(name, functionNamed(name))
    if (is.null(text)) NULL else list(signature = u(text))
})

# Each installed package's own index of help topics: far quicker than
# R's search database, which reads every package's help.
request("helpTopics", function() {
    topics <- list()
    for (library in .libPaths()) {
        for (package in list.files(library)) {
            if (!is.null(topics[[package]])) next
            index <- file.path(library, package, "help", "AnIndex")
            if (!file.exists(index)) next
            read <- scan(index, what = list("", ""), sep = "\t", quote = "", quiet = TRUE,
                         fill = TRUE, comment.char = "", encoding = "UTF-8")
            topics[[package]] <- unique(read[[1L]][nzchar(read[[1L]])])
        }
    }
    topics
})

# Where help() looks first for a topic that several packages document:
# the attached packages in search-path order, then base and recommended.
request("helpSearchOrder", function() {
    attached <- sub("^package:", "", grep("^package:", search(), value = TRUE))
    high <- tryCatch(rownames(utils::installed.packages(priority = "high", fields = NULL)),
                     error = function(e) character())
    unique(c(attached, high))
})

# R's own help server answered in this R, without its port: the help
# pane's pages. The query comes as the URL has it, encoded; R's search
# form sends spaces as "+".
helpQuery <- function(query) {
    if (is.null(query)) return(NULL)
    pieces <- strsplit(query, "&", fixed = TRUE)[[1L]]
    pieces <- pieces[nzchar(pieces)]
    decode <- function(text) utils::URLdecode(gsub("+", " ", text, fixed = TRUE))
    keys <- character(length(pieces))
    values <- character(length(pieces))
    for (i in seq_along(pieces)) {
        at <- regexpr("=", pieces[i], fixed = TRUE)
        if (at < 0L) {
            keys[i] <- decode(pieces[i])
        } else {
            keys[i] <- decode(substr(pieces[i], 1L, at - 1L))
            values[i] <- decode(substr(pieces[i], at + 1L, nchar(pieces[i])))
        }
    }
    stats::setNames(values, keys)
}

request("help", function(path, query = NULL) {
    reply <- NULL
    # Building a page may print or message ("Making 'packages.html'"),
    # which is not the console's.
    utils::capture.output(reply <- suppressMessages(tools:::httpd(path, helpQuery(query))))
    status <- reply[["status code"]]
    header <- reply[["header"]]
    answer <- list(status = u(if (is.null(status)) 200L else as.integer(status)[1L]))
    if (!is.null(header)) answer$header <- u(paste(header, collapse = "\n"))
    if (!is.null(reply[["content-type"]])) answer$contentType <- u(reply[["content-type"]][1L])
    if (!is.null(reply$file)) answer$file <- u(reply$file[1L])
    if (!is.null(reply$payload)) answer$payload <- u(paste(reply$payload, collapse = "\n"))
    answer
})

# A topic's help page as plain text; NULL when no page has it.
request("helpText", function(topic, package = NULL) {
    found <- do.call(utils::help, list(topic = topic, package = package, help_type = "text"))
    paths <- as.character(found)
    if (!length(paths)) return(NULL)
    page <- utils:::.getHelpFile(paths[[1L]])
    text <- utils::capture.output(tools::Rd2txt(page, options = list(underline_titles = FALSE)))
    u(paste(text, collapse = "\n"))
})
