# ---- Plot geometry: where the data lie in a drawing ----

entryName <- function(entry) {
    fun <- entry[[2L]][[1L]]
    if (inherits(fun, "NativeSymbolInfo")) fun$name else ""
}
entryArgs <- function(entry) as.list(entry[[2L]])[-1L]
finite <- function(x) suppressWarnings(as.numeric(x))

axisGeometry <- function(list, names, sides) {
    found <- NULL
    for (i in which(names == "C_axis")) {
        args <- entryArgs(list[[i]])
        side <- finite(args[[1L]])
        if (length(side) != 1L || !(side %in% sides)) next
        at <- finite(args[[2L]])
        labels <- args[[3L]]
        if ((is.character(labels) || is.expression(labels)) && length(at) > 0L) {
            n <- min(length(at), length(labels))
            return(list(kind = u("category"), at = at[seq_len(n)],
                        labels = as.character(labels)[seq_len(n)], discrete = u(TRUE)))
        }
        found <- list(kind = u("numeric"))
    }
    found
}

# Finite numbers as a JSON array at the 15 digits R prints at most: the
# general encoder's round trip test costs more than the point read-outs
# need, on up to 2 × 10,000 numbers for every drawing.
numbersJSON <- function(x) rawJSON(paste0("[", paste(sprintf("%.15g", x), collapse = ","), "]"))

pointGeometry <- function(list, names) {
    xs <- numeric()
    ys <- numeric()
    index <- integer()
    series <- integer()
    truncated <- FALSE
    count <- 0L
    for (i in which(names == "C_plotXY")) {
        args <- entryArgs(list[[i]])
        type <- args[[2L]]
        if (!is.character(type) || length(type) != 1L || !(type %in% c("p", "b", "o"))) next
        count <- count + 1L
        x <- finite(args[[1L]]$x)
        y <- finite(args[[1L]]$y)
        n <- min(length(x), length(y))
        keep <- which(is.finite(x[seq_len(n)]) & is.finite(y[seq_len(n)]))
        room <- pointLimit - length(xs)
        if (length(keep) > room) {
            keep <- keep[seq_len(room)]
            truncated <- TRUE
        }
        xs <- c(xs, x[keep])
        ys <- c(ys, y[keep])
        index <- c(index, keep)
        series <- c(series, rep.int(count, length(keep)))
        if (truncated) break
    }
    if (count == 0L) return(NULL)
    list(x = numbersJSON(xs), y = numbersJSON(ys), index = index, series = series, truncated = u(truncated))
}

barGeometry <- function(list, names, kind) {
    x0 <- numeric()
    y0 <- numeric()
    x1 <- numeric()
    y1 <- numeric()
    for (i in which(names == "C_rect")) {
        args <- entryArgs(list[[i]])
        sides <- lapply(args[1:4], finite)
        n <- max(lengths(sides))
        if (n == 0L || any(lengths(sides) == 0L)) next
        sides <- lapply(sides, rep_len, length.out = n)
        x0 <- c(x0, sides[[1L]])
        y0 <- c(y0, sides[[2L]])
        x1 <- c(x1, sides[[3L]])
        y1 <- c(y1, sides[[4L]])
    }
    keep <- is.finite(x0) & is.finite(y0) & is.finite(x1) & is.finite(y1)
    x0 <- x0[keep]
    y0 <- y0[keep]
    x1 <- x1[keep]
    y1 <- y1[keep]
    if (length(x0) == 0L) return(NULL)
    bars <- list(x0 = x0, x1 = x1, y0 = y0, y1 = y1)
    # The names of the bar axis at the bars' centres.
    axis <- axisGeometry(list, names, if (kind$horizontal) c(2, 4) else c(1, 3))
    if (!is.null(axis$labels)) {
        centres <- if (kind$horizontal) (y0 + y1) / 2 else (x0 + x1) / 2
        span <- max(abs(c(centres, axis$at)), 1)
        labels <- vapply(centres, function(centre) {
            gap <- abs(axis$at - centre)
            if (min(gap) <= span * 1e-6) axis$labels[which.min(gap)] else NA_character_
        }, "")
        bars$labels <- labels
    }
    bars$horizontal <- u(kind$horizontal)
    bars$histogram <- u(kind$histogram)
    bars
}

# Read from the page's display list and from par() after its replay,
# on the device that replayed it. Only a page with one base-graphics
# plot window has a geometry: several figures, overlays and grid pages
# have none.
plotGeometry <- function(record, key) {
    list <- record[[1L]]
    names <- vapply(list, entryName, "")
    windows <- which(names == "C_plot_window")
    if (length(windows) != 1L) return(NULL)
    window <- entryArgs(list[[windows]])
    # Converting "usr" would read a log axis's logarithms as data.
    region <- c(graphics::grconvertX(c(0, 1), "npc", "ndc"), graphics::grconvertY(c(0, 1), "npc", "ndc"))
    geometry <- list(
        panel = list(usr = graphics::par("usr"), region = region, xlim = finite(window[[1L]]),
                     ylim = finite(window[[2L]]), xlog = u(isTRUE(graphics::par("xlog"))),
                     ylog = u(isTRUE(graphics::par("ylog")))))
    geometry$points <- pointGeometry(list, names)
    kind <- plots$kinds[[key]]
    if (!is.null(kind)) geometry$bars <- barGeometry(list, names, kind)
    geometry$xaxis <- axisGeometry(list, names, c(1, 3))
    geometry$yaxis <- axisGeometry(list, names, c(2, 4))
    geometry$zoomable <- u(TRUE)
    geometry
}
