x <- r"-(a ( ] "quote"
)-" ; y <- 'multi
line' ; `odd
name` <- function(a = c(1,
  2), ...) {
    if (a) { b } else
        c  # comment "x
  z <- a %>%
    f() |>
    g(\(x) x + 1L, 0x1Fp2, 1e-3i)
}
