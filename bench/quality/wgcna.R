# WGCNA modules of a matrix as its tutorial builds them (soft power from
# pickSoftThreshold, blockwiseModules with minModuleSize 30, mergeCutHeight 0.25):
#   Rscript wgcna.R MATRIX.tsv OUT.tsv
# MATRIX.tsv: first column the gene id, one column per sample (the values
# clustered, after vandrel-run's preprocessing).  OUT.tsv: id, module (0 = grey,
# unassigned); then "#seconds", "#cpu" (wall and CPU seconds of power choice and
# modules) and "#power" lines.
args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 2) stop("usage: Rscript wgcna.R MATRIX.tsv OUT.tsv")
suppressPackageStartupMessages(library(WGCNA))
options(stringsAsFactors = FALSE)
m <- as.matrix(read.delim(args[1], row.names = 1, check.names = FALSE))
datExpr <- t(m)
allowWGCNAThreads()
cpu <- function() sum(proc.time()[c("user.self", "sys.self", "user.child", "sys.child")], na.rm = TRUE)
t0 <- proc.time()[["elapsed"]]
c0 <- cpu()
powers <- c(1:10, seq(12, 20, 2))
sft <- pickSoftThreshold(datExpr, powerVector = powers, verbose = 0)
power <- sft$powerEstimate
if (is.na(power)) {
  # The WGCNA FAQ's choice for an unsigned network when no power reaches scale-free fit.
  n <- nrow(datExpr)
  power <- if (n < 20) 9 else if (n < 30) 8 else if (n < 40) 7 else 6
}
net <- blockwiseModules(datExpr, power = power, TOMType = "unsigned", minModuleSize = 30,
                        reassignThreshold = 0, mergeCutHeight = 0.25, numericLabels = TRUE,
                        pamRespectsDendro = FALSE, saveTOMs = FALSE, verbose = 0)
seconds <- proc.time()[["elapsed"]] - t0
cpu_seconds <- cpu() - c0
out <- file(args[2], "w")
writeLines(c("id\tmodule", paste(colnames(datExpr), net$colors, sep = "\t"),
             sprintf("#seconds\t%.2f", seconds), sprintf("#cpu\t%.2f", cpu_seconds),
             sprintf("#power\t%d", power)), out)
close(out)
