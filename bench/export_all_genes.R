# Writes the ALL leukemia set (Bioconductor data package ALL, 12,625 probes x 128 samples) as a
# matrix of genes named by gene symbol, and its samples' B/T lineage, for reports with sample groups
# and GO enrichment:
#
#   Rscript bench/export_all_genes.R OUT_MATRIX.tsv OUT_SAMPLES.tsv [TOP]
#
# Probes are named by gene through their GenBank accessions: the HG-U95Av2 probe -> accession table
# shipped with r-bioc-annotationdbi (extdata/hgu95av2_ID), then org.Hs.eg.db's accession -> Entrez
# gene -> symbol maps.  A gene measured by several probes keeps its probe of largest variance; probes
# without a gene are left out.  With TOP, only the TOP genes of largest variance are written.
# OUT_SAMPLES.tsv: sample, lineage (B or T, the first letter of the phenotype column BT), BT.
args <- commandArgs(trailingOnly = TRUE)
if (!(length(args) %in% c(2, 3))) stop("usage: Rscript export_all_genes.R OUT_MATRIX.tsv OUT_SAMPLES.tsv [TOP]")
suppressPackageStartupMessages({ library(Biobase); library(ALL); library(AnnotationDbi); library(org.Hs.eg.db) })
data(ALL)
m <- exprs(ALL)
ids <- read.table(system.file("extdata", "hgu95av2_ID", package = "AnnotationDbi"), sep = "\t",
                  col.names = c("probe", "acc"), colClasses = "character")
acc <- toTable(org.Hs.egACCNUM)
sym <- toTable(org.Hs.egSYMBOL)
eg <- acc$gene_id[match(ids$acc, acc$accession)]
gene <- sym$symbol[match(eg, sym$gene_id)]
probe_gene <- setNames(gene, ids$probe)[rownames(m)]
keep <- !is.na(probe_gene)
m <- m[keep, ]
probe_gene <- probe_gene[keep]
v <- apply(m, 1, var)
best <- order(probe_gene, -v)
best <- best[!duplicated(probe_gene[best])]
m <- m[best, ]
rownames(m) <- probe_gene[best]
if (length(args) == 3) {
  top <- as.integer(args[3])
  m <- m[order(-apply(m, 1, var))[seq_len(min(top, nrow(m)))], ]
}
m <- m[order(rownames(m)), ]
out <- file(args[1], "w")
cat("gene\t", paste(colnames(m), collapse = "\t"), "\n", sep = "", file = out)
writeLines(paste(rownames(m), apply(m, 1, function(r) paste(sprintf("%.6g", r), collapse = "\t")), sep = "\t"), out)
close(out)
bt <- as.character(pData(ALL)$BT)
write.table(data.frame(sample = colnames(m), lineage = substr(bt, 1, 1), BT = bt), args[2], sep = "\t",
            quote = FALSE, row.names = FALSE)
cat(nrow(m), "genes of", length(keep), "probes;", ncol(m), "samples\n")
