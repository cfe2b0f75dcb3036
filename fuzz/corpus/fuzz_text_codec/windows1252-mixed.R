# “quoted” €
y <- 2
z <- 3