# Writes the expression matrix of a Bioconductor ExpressionSet as a vandrel
# fingerprint file:
#   Rscript bench/export_all.R OUT.orig [PACKAGE DATA OBJECT]
# By default the ALL leukemia set (data package ALL, data ALL, object ALL:
# 12,625 probes x 128 samples); `bench/run.sh` also exports the bladder
# cancer set with "bladderbatch bladderdata bladderEset" (22,283 x 57).
# Header "rows columns", then one line per probe: its name and its values
# with 6 significant digits.
args <- commandArgs(trailingOnly = TRUE)
if (!(length(args) %in% c(1, 4))) stop("usage: Rscript export_all.R OUT.orig [PACKAGE DATA OBJECT]")
what <- if (length(args) == 4) args[2:4] else c("ALL", "ALL", "ALL")
suppressPackageStartupMessages({ library(Biobase); library(what[1], character.only = TRUE) })
data(list = what[2], package = what[1])
m <- exprs(get(what[3]))
out <- file(args[1], "w")
cat(nrow(m), " ", ncol(m), "\n", sep = "", file = out)
lines <- paste(rownames(m), apply(m, 1, function(r) paste(sprintf("%.6g", r), collapse = " ")))
writeLines(lines, out)
close(out)
