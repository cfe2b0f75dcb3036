# ---- Plots -----------------------------------------------------------

# R draws the user's plots on a capture device that draws nowhere and
# keeps its display list: a cairo PNG cannot be read while it is open,
# and R 4.2 has no other way to read a device's drawing. Every page is
# kept as its recording, and every image is a replay of it onto a PNG
# of the plot pane's size, a new file for each drawing.
plots <- new.env(parent = emptyenv())
plots$device <- NA_integer_
# The page on the capture device now; none before its first frame.
plots$current <- NA_integer_
# Page numbers count up for the process and are never reused, so a late
# reply for a removed page never lands on a new one.
plots$counter <- 0L
plots$records <- list()
# The recording each page last had when it was reported.
plots$reported <- list()
# Histogram or bar chart, seen when the page's first frame began.
plots$kinds <- list()
plots$files <- list()
# The file of each page's latest thumbnail.
plots$thumbnails <- list()
plots$drawings <- list()
plots$started <- integer()
plots$fresh <- FALSE
plots$folder <- NULL
# Pages replayed onto a PNG since R started: each costs what R's own
# drawing of the page costs.
state$plotDrawings <- 0L
# Drawings kept per page: the latest, which the application takes
# whenever it hears of it, and the one before it, which it may still be
# showing until then.
plotFilesKept <- 2L
pointLimit <- 10000L

pageKey <- function(page) paste0("p", page)
orElse <- function(x, y) if (is.null(x)) y else x

plotFolder <- function() {
    if (is.null(plots$folder) || !dir.exists(plots$folder)) {
        plots$folder <- tempfile("vesk-plots-")
        dir.create(plots$folder, mode = "0700")
    }
    plots$folder
}

# pdf(NULL) writes no file; a file device has a "filepath".
isCapture <- function(dev) names(dev) == "pdf" && is.null(attr(get(".Devices", envir = baseenv())[[dev]], "filepath"))
onCapture <- function() {
    dev <- grDevices::dev.cur()
    if (is.na(plots$device) || dev != plots$device) return(FALSE)
    isCapture(dev)
}

# The palette the kernel set last; a different one is the user's, and
# stays.
plots$themePalette <- NULL
defaultPalette <- grDevices::palette()
themeWanted <- function() {
    theme <- state$theme
    if (isTRUE(theme$modern) && length(theme$palette)) theme$palette else NULL
}
applyThemePalette <- function() {
    current <- grDevices::palette()
    ours <- plots$themePalette
    mine <- identical(current, ours) || identical(current, defaultPalette)
    if (!mine) return(invisible())
    wanted <- themeWanted()
    if (is.null(wanted)) {
        if (!is.null(ours)) grDevices::palette("default")
        plots$themePalette <- NULL
    } else {
        # A single value would name one of R's palettes.
        grDevices::palette(if (length(wanted) == 1L) rep(wanted, 2L) else wanted)
        plots$themePalette <- grDevices::palette()
    }
    invisible()
}
applyThemeStyle <- function() {
    if (!isTRUE(state$theme$modern)) return(invisible())
    # Horizontal tick labels need a wider left margin and the axis
    # titles further out, or a title runs into labels like "0.0015".
    graphics::par(family = "sans", las = 1, bty = "l", pch = 19, fg = "#4D4D4D",
                  col.axis = "#4D4D4D", col.lab = "#333333", mar = c(5.1, 5.1, 4.1, 2.1),
                  mgp = c(3.6, 0.7, 0))
    invisible()
}

# pdf() would record a transparent background, which every replay
# then carries: a page is white unless the device (dev.new(bg = …)) or
# par(bg) says otherwise.
openCapture <- function(..., bg = "white") {
    size <- state$plot
    grDevices::pdf(NULL, width = size$width / 72, height = size$height / 72, bg = bg)
    # Without the display list recordPlot() holds nothing.
    grDevices::dev.control("enable")
    applyThemePalette()
    applyThemeStyle()
    plots$device <- grDevices::dev.cur()
    # The page of a closed device ended with it.
    plots$current <- NA_integer_
    invisible()
}

recordCurrent <- function() {
    if (is.na(plots$current) || !onCapture()) return(invisible())
    plots$records[[pageKey(plots$current)]] <- grDevices::recordPlot()
    invisible()
}

startPage <- function() {
    # recordPlot() still holds the page that ends here.
    recordCurrent()
    plots$counter <- plots$counter + 1L
    plots$current <- plots$counter
    plots$started <- c(plots$started, plots$current)
    plots$fresh <- TRUE
    invisible()
}

# Hooks act only while the capture device is current: a user's own
# png() or pdf() gets the user's file and nothing is reported.
captureIfNone <- function() {
    if (grDevices::dev.cur() == 1L && identical(getOption("device"), captureDevice)) openCapture()
}
beforeFrame <- function() {
    captureIfNone()
    if (onCapture() && isTRUE(graphics::par("page"))) startPage()
    invisible()
}
beforeGridPage <- function() {
    captureIfNone()
    if (onCapture()) startPage()
    invisible()
}
histogramFunction <- get("plot.histogram", envir = asNamespace("graphics"))
barplotFunction <- get("barplot.default", envir = asNamespace("graphics"))
afterFrame <- function() {
    if (!isTRUE(plots$fresh) || !onCapture()) return(invisible())
    plots$fresh <- FALSE
    kind <- NULL
    for (i in rev(seq_len(sys.nframe()))) {
        fun <- sys.function(i)
        if (identical(fun, histogramFunction)) {
            kind <- list(histogram = TRUE, horizontal = FALSE)
            break
        }
        if (identical(fun, barplotFunction)) {
            horiz <- tryCatch(isTRUE(get("horiz", envir = sys.frame(i))), error = function(e) FALSE)
            kind <- list(histogram = FALSE, horizontal = horiz)
            break
        }
    }
    plots$kinds[pageKey(plots$current)] <- list(kind)
    invisible()
}
plotHooks <- list(before.plot.new = detached("beforeFrame", beforeFrame),
                  plot.new = detached("afterFrame", afterFrame),
                  before.grid.newpage = detached("beforeGridPage", beforeGridPage))
for (hookName in names(plotHooks)) setHook(hookName, plotHooks[[hookName]])
captureDevice <- detached("openCapture", openCapture)
options(device = captureDevice)

# The device option of an R without a console, as Rscript and a plain
# render have it.
plainDevice <- function() {
    named <- Sys.getenv("R_DEFAULT_DEVICE")
    if (nzchar(named)) named else grDevices::pdf
}
# A knit's fork draws as a fresh R draws: R's palette, R's device option,
# and none of the console's capture devices (with the plot theme's par())
# or their hooks. Only capture devices are closed, which write no file:
# closing a window or a file device in a fork would act on what the
# session holds.
plainGraphics <- function() {
    grDevices::palette("default")
    devices <- grDevices::dev.list()
    for (i in rev(seq_along(devices))) if (isCapture(devices[i])) grDevices::dev.off(devices[[i]])
    for (name in names(plotHooks))
        setHook(name, Filter(function(f) !identical(f, plotHooks[[name]]), getHook(name)), "replace")
    options(device = plainDevice())
    invisible()
}
