# ---- Drawing pages ----

withLimits <- function(record, xlim, ylim) {
    names <- vapply(record[[1L]], entryName, "")
    windows <- which(names == "C_plot_window")
    if (length(windows) != 1L) return(record)
    # R lays the axes out again on replay.
    if (!is.null(xlim)) record[[1L]][[windows]][[2L]][[2L]] <- as.numeric(xlim)
    if (!is.null(ylim)) record[[1L]][[windows]][[2L]][[3L]] <- as.numeric(ylim)
    record
}

limitsOf <- function(x) {
    x <- finite(x)
    if (length(x) != 2L || !all(is.finite(x))) NULL else x
}
drawingSize <- function(x, fallback, limit) {
    x <- finite(x)
    if (length(x) != 1L || !is.finite(x) || x <= 0) fallback else min(x, limit)
}

dropFiles <- function(files) {
    if (length(files)) unlink(files)
    invisible()
}

# Replays `record` onto a new cairo PNG `file` of width × height points
# at the scale. A cairo device only warns of why it could not write, and
# a full disk leaves an empty file: either is an error that says so. The
# file is removed again when anything stops the replay; `after` runs on
# the device before it closes.
replayToPng <- function(record, file, width, height, scale, after = function() NULL) {
    previous <- grDevices::dev.cur()
    device <- NA_integer_
    done <- FALSE
    on.exit({
        if (!is.na(device) && device %in% grDevices::dev.list()) grDevices::dev.off(device)
        if (previous != 1L && previous %in% grDevices::dev.list()) grDevices::dev.set(previous)
        if (!done) unlink(file)
    })
    warned <- character()
    result <- withCallingHandlers({
        grDevices::png(file, width = max(1, round(width * scale)), height = max(1, round(height * scale)),
                       res = 72 * scale, type = "cairo", bg = "white")
        device <- grDevices::dev.cur()
        state$plotDrawings <- state$plotDrawings + 1L
        grDevices::replayPlot(record)
        value <- after()
        grDevices::dev.off(device)
        device <- NA_integer_
        value
    }, warning = function(w) {
        warned <<- c(warned, conditionMessage(w))
        invokeRestart("muffleWarning")
    })
    size <- suppressWarnings(file.size(file))
    # A write a full disk stopped ends before the image's last chunk.
    complete <- !is.na(size) && size >= 12 && identical(local({
        con <- file(file, "rb")
        on.exit(close(con))
        seek(con, size - 12)
        readBin(con, "raw", 12L)
    }), as.raw(c(0, 0, 0, 0, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82)))
    if (length(warned) || !complete) {
        why <- if (length(warned)) paste(unique(warned), collapse = "\n")
               else if (is.na(size) || size == 0) "nothing was written" else "the file was cut short"
        stop(sprintf("The picture could not be written into R's temporary folder \u201c%s\u201d (%s): the folder may be full or not writable.",
                     dirname(file), why), call. = FALSE)
    }
    done <- TRUE
    result
}

# The page replayed onto a new PNG of width × height points at the
# scale.
drawPage <- function(page, width, height, scale, xlim = NULL, ylim = NULL) {
    page <- suppressWarnings(as.integer(page))
    key <- pageKey(page)
    record <- if (length(page) == 1L && !is.na(page)) plots$records[[key]] else NULL
    if (is.null(record)) stop(sprintf("There is no plot %s.", paste(page, collapse = ", ")), call. = FALSE)
    if (!is.null(xlim) || !is.null(ylim)) record <- withLimits(record, xlim, ylim)
    width <- drawingSize(width, state$plot$width, 8000)
    height <- drawingSize(height, state$plot$height, 8000)
    scale <- drawingSize(scale, state$plot$scale, 8)
    drawing <- orElse(plots$drawings[[key]], 0L) + 1L
    plots$drawings[[key]] <- drawing
    file <- file.path(plotFolder(), sprintf("page-%d-%d.png", page, drawing))
    info <- replayToPng(record, file, width, height, scale, function() plotGeometry(record, key))
    files <- c(plots$files[[key]], file)
    if (length(files) > plotFilesKept) {
        dropFiles(utils::head(files, -plotFilesKept))
        files <- utils::tail(files, plotFilesKept)
    }
    plots$files[[key]] <- files
    list(file = file, info = info)
}

# Thumbnails: each page drawn small for the strip and the console, as
# many as are in view at a time. A page with many shapes takes as long to
# replay small as large (a recording of this size takes about a tenth of
# a second), so such pages are only named as heavy here and drawn, when
# asked again with `background`, in a forked R while the user's R stays
# free.
thumbnailHeavyBytes <- 2.5e5

drawThumbnails <- function(pages, width, height, scale) {
    lapply(pages, function(page) {
        record <- plots$records[[pageKey(page)]]
        if (is.null(record)) return(list(page = page, error = sprintf("There is no plot %d.", page)))
        file <- tempfile(sprintf("thumbnail-%d-", page), tmpdir = plotFolder(), fileext = ".png")
        tryCatch({
            replayToPng(record, file, width, height, scale)
            list(page = page, file = file)
        }, error = function(e) list(page = page, error = conditionMessage(e)))
    })
}

forgetPage <- function(key) {
    dropFiles(plots$files[[key]])
    dropFiles(plots$thumbnails[[key]])
    for (field in c("records", "reported", "kinds", "files", "drawings", "thumbnails")) {
        kept <- plots[[field]]
        kept[[key]] <- NULL
        plots[[field]] <- kept
    }
    invisible()
}

# After each execution: every page that started or changed during it,
# one "plot" event each. Nothing is drawn here: the application asks
# for the page it shows with renderPlot once the user's code is done,
# so a loop of plots leaves R as soon as its code ends.
reportPlots <- function() {
    recordCurrent()
    started <- plots$started
    plots$started <- integer()
    candidates <- unique(c(started, if (!is.na(plots$current)) plots$current))
    for (page in candidates) {
        key <- pageKey(page)
        record <- plots$records[[key]]
        if (is.null(record)) next
        isNew <- page %in% started
        if (!isNew && identical(record, plots$reported[[key]])) next
        plots$reported[[key]] <- record
        emit("plot", page = u(page), new = u(isNew))
    }
    invisible()
}

request("renderPlot", function(page, width, height, scale, xlim = NULL, ylim = NULL) {
    drawn <- drawPage(page, width, height, scale, limitsOf(xlim), limitsOf(ylim))
    list(file = u(drawn$file), info = drawn$info)
})

# The pages' thumbnails at width × height points and the scale: for each
# page its file, or why it has none.
request("renderThumbnails", function(pages, width, height, scale, background = FALSE) {
    pages <- unique(suppressWarnings(as.integer(pages)))
    pages <- pages[!is.na(pages)]
    width <- drawingSize(width, 480, 2000)
    height <- drawingSize(height, 300, 2000)
    scale <- drawingSize(scale, 1, 8)
    drawn <- if (isTRUE(background)) {
        inBackground(list("thumbnails", pages, width, height, scale, plots$counter),
                     function() drawThumbnails(pages, width, height, scale))
    } else {
        # Heavy pages are left to the background: drawing them here would
        # hold R.
        heavy <- vapply(pages, function(page) {
            record <- plots$records[[pageKey(page)]]
            !is.null(record) && as.numeric(utils::object.size(record)) >= thumbnailHeavyBytes
        }, NA)
        c(drawThumbnails(pages[!heavy], width, height, scale),
          lapply(pages[heavy], function(page) list(page = page, heavy = TRUE)))
    }
    list(thumbnails = lapply(drawn, function(one) {
        key <- pageKey(one$page)
        if (isTRUE(one$heavy)) return(list(page = u(one$page), heavy = u(TRUE)))
        # A page removed meanwhile keeps no file.
        if (!is.null(one$file) && is.null(plots$records[[key]])) {
            unlink(one$file)
            one$file <- NULL
            one$error <- sprintf("There is no plot %d.", one$page)
        }
        if (!is.null(one$file)) {
            dropFiles(plots$thumbnails[[key]])
            plots$thumbnails[[key]] <- one$file
        }
        if (is.null(one$file)) list(page = u(one$page), error = u(one$error))
        else list(page = u(one$page), file = u(one$file))
    }))
})

# The page replayed with its zoom onto the format's device. Every
# warning of the device goes into the error: a cairo device only warns
# of why it could not write, and a missing or empty file is a failure.
request("exportPlot", function(page, path, format, width, height, xlim = NULL, ylim = NULL, scale = 1) {
    page <- suppressWarnings(as.integer(page))
    key <- pageKey(page)
    record <- if (length(page) == 1L && !is.na(page)) plots$records[[key]] else NULL
    if (is.null(record)) stop(sprintf("There is no plot %s.", paste(page, collapse = ", ")), call. = FALSE)
    xlim <- limitsOf(xlim)
    ylim <- limitsOf(ylim)
    if (!is.null(xlim) || !is.null(ylim)) record <- withLimits(record, xlim, ylim)
    path <- as.character(path)
    format <- as.character(format)
    if (length(path) != 1L || is.na(path) || !nzchar(path)) stop("There is no file to export to.", call. = FALSE)
    if (length(format) != 1L || !(format %in% c("png", "pdf", "svg")))
        stop(sprintf("Plots cannot be exported as %s.", paste(format, collapse = ", ")), call. = FALSE)
    width <- drawingSize(width, state$plot$width, 3600)
    height <- drawingSize(height, state$plot$height, 3600)
    scale <- drawingSize(scale, 1, 10)
    warned <- character()
    collect <- function(w) {
        warned <<- c(warned, conditionMessage(w))
        invokeRestart("muffleWarning")
    }
    failed <- function(message) {
        stop(paste(unique(c(warned, message)), collapse = "\n"), call. = FALSE)
    }
    previous <- grDevices::dev.cur()
    device <- NA_integer_
    on.exit({
        if (!is.na(device) && device %in% grDevices::dev.list()) grDevices::dev.off(device)
        if (previous != 1L && previous %in% grDevices::dev.list()) grDevices::dev.set(previous)
    })
    problem <- tryCatch(withCallingHandlers({
        switch(format,
               png = grDevices::png(path, width = max(1, round(width * scale)),
                                    height = max(1, round(height * scale)), res = 72 * scale,
                                    type = "cairo", bg = "white"),
               pdf = grDevices::pdf(path, width = width / 72, height = height / 72),
               svg = grDevices::svg(path, width = width / 72, height = height / 72))
        device <- grDevices::dev.cur()
        grDevices::replayPlot(record)
        grDevices::dev.off(device)
        device <- NA_integer_
        NULL
    }, warning = collect), error = function(e) conditionMessage(e))
    if (!is.null(problem)) failed(problem)
    if (length(warned)) failed(character())
    if (!file.exists(path) || is.na(file.size(path)) || file.size(path) == 0)
        failed(sprintf("Nothing was written to '%s'.", path))
    list(file = u(path))
})

request("removePlot", function(page) {
    page <- suppressWarnings(as.integer(page))
    if (length(page) != 1L || is.na(page)) return(NULL)
    forgetPage(pageKey(page))
    if (identical(plots$current, page)) plots$current <- NA_integer_
    NULL
})

request("clearPlots", function() {
    for (key in unique(c(names(plots$records), names(plots$files), names(plots$thumbnails)))) forgetPage(key)
    plots$current <- NA_integer_
    plots$started <- integer()
    NULL
})
