# Writes the real expression sets of the quality benchmark as tab-separated
# matrices (first column the row id, then one column per sample):
#   Rscript export_sets.R OUTDIR
# all.tsv      ALL leukemia (r-bioc-all): 12,625 probes x 128 arrays, log2 RMA as shipped
# bladder.tsv  bladder cancer (r-bioc-bladderbatch): 22,283 probes x 57 arrays, log2 RMA
# hsmm.tsv     HSMM single cells (r-bioc-hsmmsinglecell): log2(FPKM + 1) of the genes
#              expressed (FPKM >= 0.1, as monocle's detectGenes) in at least 10 cells,
#              the 5,000 with the largest variance; ids are Ensembl gene ids without version
# hsmm.entrez  Ensembl id -> Entrez id of hsmm.tsv's genes (org.Hs.eg.db), for GO
# flu.tsv      influenza vaccine blood profiles (r-bioc-qusage, fluExample): 4,147 genes x
#              252 arrays, log2 as shipped; flu.entrez maps its gene symbols to Entrez ids.
#              Not among the benchmark's default sets: kept to check the defaults on a set
#              they were not chosen on (--sets flu)
args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 1) stop("usage: Rscript export_sets.R OUTDIR")
out <- args[1]
dir.create(out, showWarnings = FALSE, recursive = TRUE)
suppressPackageStartupMessages({
  library(Biobase); library(ALL); library(bladderbatch); library(HSMMSingleCell)
  library(AnnotationDbi); library(org.Hs.eg.db)
})
put <- function(m, name) {
  df <- data.frame(id = rownames(m), m, check.names = FALSE)
  write.table(df, file.path(out, name), sep = "\t", quote = FALSE, row.names = FALSE)
}
data(ALL); put(exprs(ALL), "all.tsv")
data(bladderdata); put(exprs(bladderEset), "bladder.tsv")
data(HSMM_expr_matrix)
fpkm <- as.matrix(HSMM_expr_matrix)
keep <- rowSums(fpkm >= 0.1) >= 10
x <- log2(fpkm[keep, ] + 1)
rownames(x) <- sub("\\.[0-9]+$", "", rownames(x))
x <- x[!duplicated(rownames(x)), ]
v <- apply(x, 1, var)
x <- x[order(-v)[1:5000], ]
put(x, "hsmm.tsv")
map <- suppressMessages(AnnotationDbi::select(org.Hs.eg.db, keys = rownames(x), keytype = "ENSEMBL",
                                              columns = "ENTREZID"))
map <- map[!is.na(map$ENTREZID), ]
write.table(map, file.path(out, "hsmm.entrez"), sep = "\t", quote = FALSE, row.names = FALSE)
if (requireNamespace("qusage", quietly = TRUE)) {
  suppressPackageStartupMessages(library(qusage))
  data(fluExample)
  put(eset.full, "flu.tsv")
  map <- suppressMessages(AnnotationDbi::select(org.Hs.eg.db, keys = rownames(eset.full), keytype = "SYMBOL",
                                                columns = "ENTREZID"))
  map <- map[!is.na(map$ENTREZID), ]
  write.table(map, file.path(out, "flu.entrez"), sep = "\t", quote = FALSE, row.names = FALSE)
}
