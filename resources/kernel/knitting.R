# ---- Knitting --------------------------------------------------------

# An R Markdown document is rendered as rmarkdown::render(input) renders
# it in a fresh R: in the global environment, where the methods its
# chunks define are found by the packages' generics too, and with R's own
# graphics, not the console's plot theme. It is rendered in a forked R,
# which sees the session's objects as they are and leaves the session as
# it was: what the document defines, attaches or sets goes with the fork,
# which ends with the session (forks.c). The report is written into a
# folder of its own beside it and moved into place only when the render
# succeeded and no write failed, so a full disk never turns a good report
# into a cut one; rmarkdown's intermediates go into this R's temporary
# folder, where no relative path of the document mirrors into the project.

# The words R and rmarkdown use for a write that did not reach the disk.
writeFailure <- paste("no space left", "write error", "error writing", "problem writing",
                      "problem closing connection", "file too large", "disk quota", sep = "|")

# In the fork: list(output, warnings, writeErrors, failure), where
# failure is the printed form of the error that stopped the render.
renderInFork <- function(input, work) {
    # The report is no terminal: no colours and no lines drawn over, and
    # R's own width, as a plain R renders it, not the console's columns.
    options(c(plainOptions, width = 80L))
    plainGraphics()
    scratch <- tempfile("knit-")
    on.exit(unlink(scratch, recursive = TRUE, force = TRUE))
    warnings <- list()
    writeErrors <- character()
    failure <- NULL
    output <- tryCatch(
        withCallingHandlers(
            rmarkdown::render(input, output_dir = work, intermediates_dir = file.path(scratch, "document"),
                              envir = globalenv(), quiet = TRUE),
            warning = function(w) {
                text <- conditionMessage(w)
                if (grepl(writeFailure, text, ignore.case = TRUE)) writeErrors <<- c(writeErrors, text)
                warnings[[length(warnings) + 1L]] <<- list(text = text, call = conditionCall(w))
                invokeRestart("muffleWarning")
            }),
        error = function(e) {
            failure <<- printedError(e)
            NULL
        })
    list(output = output, warnings = warnings, writeErrors = writeErrors, failure = failure)
}

# Waits for the fork's answer; an interrupt ends the fork.
forkOutcome <- function(child) {
    on.exit(if (is.null(answer)) endChild(child))
    answer <- NULL
    while (is.null(answer)) answer <- childAnswer(child, 0.2)
    value <- if (!is.null(answer$data)) unserialize(answer$data)
    if (inherits(value, "try-error")) NULL else value
}

# An error whose printed form was made in another R, or by the kernel:
# the calls that led to it are the kernel's, none of them the user's.
printedCondition <- function(printed) {
    printed$traceback <- list()
    structure(class = c("veskPrintedError", "error", "condition"),
              list(message = stripStyles(printed$text), call = NULL, printed = printed))
}

knitError <- function(...) stop(printedCondition(list(call = NULL, text = paste0(...))))

# Moves what the render wrote (the report, its folder of figures and
# libraries) from `work` into `folder`, each entry replacing the one of
# its name.
placeReport <- function(work, folder) {
    for (name in list.files(work, all.files = TRUE, no.. = TRUE)) {
        from <- file.path(work, name)
        to <- file.path(folder, name)
        aside <- NULL
        if (dir.exists(to)) {
            aside <- file.path(work, paste0(".replaced-", name))
            if (!file.rename(to, aside)) knitError("\u201c", name, "\u201d could not be replaced.")
        }
        if (!file.rename(from, to)) {
            if (!is.null(aside)) file.rename(aside, to)
            knitError("The report could not be moved into \u201c", folder, "\u201d.")
        }
    }
    invisible()
}

# Folders left by a knit whose R is gone (killed mid-render) are removed
# by the next knit of the document; their names hold the R's process id.
removeLeftFolders <- function(folder, prefix) {
    names <- list.files(folder, all.files = TRUE, no.. = TRUE)
    for (name in names[startsWith(names, prefix)]) {
        pid <- suppressWarnings(as.integer(sub("-.*$", "", substring(name, nchar(prefix) + 1L))))
        if (!is.na(pid) && pid != Sys.getpid() && !isTRUE(tools::pskill(pid, 0L)))
            unlink(file.path(folder, name), recursive = TRUE, force = TRUE)
    }
}

# The folder a knit of `input` writes into, beside it; the caller removes
# it when the knit ends.
knitFolder <- function(input) {
    folder <- dirname(input)
    prefix <- paste0(".", basename(input), "-knit-")
    removeLeftFolders(folder, prefix)
    work <- tempfile(paste0(prefix, Sys.getpid(), "-"), tmpdir = folder)
    if (!suppressWarnings(dir.create(work, mode = "0700")))
        knitError("The report could not be written: Vesk could not make a folder in \u201c", folder, "\u201d.")
    work
}

# The sentence for a render that hit a failed write: whether a report of
# the name there was stays.
cutShort <- function(why, report) {
    knitError("The report could not be written in full (", why, "). ",
              if (file.exists(report)) "The previous report is kept." else "Nothing was written.")
}

vesk$knit <- function(input) {
    input <- normalizePath(input, mustWork = FALSE)
    folder <- dirname(input)
    work <- knitFolder(input)
    on.exit(unlink(work, recursive = TRUE, force = TRUE))
    outcome <- forkOutcome(guardedFork(renderInFork(input, work)))
    if (is.null(outcome)) knitError("The R that knitted the document ended before it finished.")
    for (w in outcome$warnings) warning(simpleWarning(w$text, w$call))
    if (!is.null(outcome$failure)) stop(printedCondition(outcome$failure))
    output <- outcome$output
    if (length(outcome$writeErrors) > 0L)
        cutShort(outcome$writeErrors[[1L]],
                 if (is.character(output) && length(output) == 1L) file.path(folder, basename(output)) else "")
    if (!is.character(output) || length(output) != 1L || !file.exists(output))
        knitError("rmarkdown wrote no report.")
    placeReport(work, folder)
    browseURL(file.path(folder, basename(output)))
    invisible()
}

# Quarto renders in a process of its own (its R hears only the variable
# for colours), into a folder beside the document, and what it wrote moves
# into place as rmarkdown's report does: only when Quarto succeeded and
# printed no failed write, so a cut report never takes a good one's place.
# It is started from a forked R, so that it ends, with what it started,
# on Stop and with the session. Its messages show as it printed them, once
# it ends.
vesk$knitQuarto <- function(input, quarto) {
    input <- normalizePath(input, mustWork = FALSE)
    folder <- dirname(input)
    work <- knitFolder(input)
    on.exit(unlink(work, recursive = TRUE, force = TRUE))
    printed <- forkOutcome(guardedFork(
        suppressWarnings(system2(quarto, c("render", shQuote(input), "--output-dir", shQuote(work)),
                                 stdout = TRUE, stderr = TRUE, env = "R_CLI_NUM_COLORS=1"))))
    if (is.null(printed)) knitError("The R that ran Quarto ended before Quarto finished.")
    if (length(printed) > 0L) cat(printed, sep = "\n")
    status <- attr(printed, "status")
    stem <- tools::file_path_sans_ext(basename(input))
    written <- list.files(work, all.files = TRUE, no.. = TRUE)
    written <- written[!dir.exists(file.path(work, written)) & tools::file_path_sans_ext(written) == stem]
    report <- if ("html" %in% tools::file_ext(written)) paste0(stem, ".html") else written[1L]
    failed <- grep(writeFailure, printed, ignore.case = TRUE, value = TRUE)
    if (length(failed) > 0L)
        cutShort(trimws(gsub(work, folder, failed[[1L]], fixed = TRUE)),
                 file.path(folder, if (is.na(report)) paste0(stem, ".html") else report))
    if (!is.null(status) && status != 0L)
        knitError("Quarto stopped with exit status ", status, ". Its messages are above.")
    if (is.na(report)) knitError("Quarto wrote no report.")
    placeReport(work, folder)
    browseURL(file.path(folder, report))
    invisible()
}
