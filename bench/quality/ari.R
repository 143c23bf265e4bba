# Adjusted Rand index (mclust) between pairs of clusterings:
#   Rscript ari.R A1.tsv B1.tsv [A2.tsv B2.tsv ...]
# Each file: id, cluster (0 = unassigned; header line; # lines skipped). The ids
# of A and B are matched; unassigned genes count as singletons.  Prints one ARI
# per pair.
suppressPackageStartupMessages(library(mclust))
args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 2 || length(args) %% 2) stop("usage: Rscript ari.R A1.tsv B1.tsv ...")
labels <- function(path) {
  t <- read.delim(path, comment.char = "#", colClasses = c("character", "integer"))[, 1:2]
  names(t) <- c("id", "cluster")
  solo <- t$cluster == 0
  t$cluster[solo] <- -seq_len(sum(solo))
  setNames(t$cluster, t$id)
}
for (i in seq(1, length(args), 2)) {
  a <- labels(args[i]); b <- labels(args[i + 1])
  ids <- union(names(a), names(b))
  fill <- function(x) { y <- x[ids]; miss <- is.na(y); y[miss] <- -(1e7 + seq_len(sum(miss))); y }
  cat(sprintf("%.4f\n", adjustedRandIndex(fill(a), fill(b))))
}
