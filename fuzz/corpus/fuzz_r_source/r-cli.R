# Writes the cli samples of this folder (R 4.2 with the cli package):
#   Rscript r-cli.R > r-cli-stdout.txt 2> r-cli-stderr.txt
# r-cli-error-stderr.txt is the same run with `cli::` left out before
# col_red, which makes cli report a coloured error with a backtrace.
options(cli.num_colors = 256, crayon.enabled = TRUE, cli.dynamic = TRUE, cli.progress_show_after = 0,
        cli.hyperlink = TRUE, cli.unicode = TRUE)
cli::cli_h1("Fitting models")
cli::cli_alert_success("Loaded {.val 3} files")
cli::cli_alert_warning("Column {.field x} has {.strong NA} values")
cli::cli_alert_info("See {.href [the docs](https://example.org/docs)}")
cli::cli_ul(c("one", "two"))
cli::cli_text("Bright {.emph italic} and {cli::col_red('red')} text")
f <- function() {
  cli::cli_progress_bar("Working", total = 20, clear = FALSE)
  for (i in 1:20) { cli::cli_progress_update(force = TRUE) }
}
f()
cat(cli::col_br_blue(cli::bg_yellow("bright on yellow")), "\n")
cat(cli::make_ansi_style("orange")("orange 256"), "\n")
cat(cli::make_ansi_style("#1e90ff")("rgb"), "\n")
