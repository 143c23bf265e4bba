# GO Biological Process over-representation per cluster:
#   Rscript go_enrich.R CLUSTERS.tsv IDMAP.tsv OUT.tsv
# CLUSTERS.tsv: id, cluster (0 = unassigned) of every analyzed gene (header line;
# lines starting with # are skipped).  IDMAP.tsv: the set's id in the first
# column and ENTREZID (as export_sets.R writes), or none ("-") when the ids are
# Entrez ids.
# Universe: the analyzed genes with a GO BP annotation (org.Hs.eg.db, with the
# annotations of descendant terms, GO.db for the ontology); terms with 10 to 500
# universe genes; clusters of at least 10 genes; hypergeometric upper tail;
# Benjamini-Hochberg over all cluster x term tests of the clustering.
# OUT.tsv: cluster, size, annotated, best term, its FDR, terms at FDR < 0.05.
args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 3) stop("usage: Rscript go_enrich.R CLUSTERS.tsv IDMAP.tsv OUT.tsv")
suppressPackageStartupMessages({ library(AnnotationDbi); library(org.Hs.eg.db); library(GO.db) })
cl <- read.delim(args[1], comment.char = "#", colClasses = c("character", "integer"))
names(cl) <- c("id", "cluster")
if (args[2] == "-") {
  cl$entrez <- cl$id
} else {
  map <- read.delim(args[2], colClasses = "character")
  cl$entrez <- map$ENTREZID[match(cl$id, map[[1]])]
}
cl <- cl[!is.na(cl$entrez) & !duplicated(cl$entrez), ]
go2genes <- as.list(org.Hs.egGO2ALLEGS)
bp <- AnnotationDbi::select(GO.db, keys = names(go2genes), columns = "ONTOLOGY", keytype = "GOID")
go2genes <- go2genes[bp$GOID[bp$ONTOLOGY == "BP"]]
go2genes <- lapply(go2genes, function(g) intersect(unique(g), cl$entrez))
universe <- unique(unlist(go2genes))
cl <- cl[cl$entrez %in% universe, ]
go2genes <- lapply(go2genes, function(g) intersect(g, cl$entrez))
sizes <- vapply(go2genes, length, 1L)
go2genes <- go2genes[sizes >= 10 & sizes <= 500]
N <- nrow(cl)
clusters <- sort(unique(cl$cluster[cl$cluster > 0]))
clusters <- clusters[vapply(clusters, function(k) sum(cl$cluster == k) >= 10, TRUE)]
rows <- list(); p <- c(); owner <- c(); term <- c()
for (k in clusters) {
  members <- cl$entrez[cl$cluster == k]
  hits <- vapply(go2genes, function(g) sum(g %in% members), 1L)
  m <- vapply(go2genes, length, 1L)
  pk <- phyper(hits - 1, m, N - m, length(members), lower.tail = FALSE)
  p <- c(p, pk); owner <- c(owner, rep(k, length(pk))); term <- c(term, names(go2genes))
}
fdr <- p.adjust(p, method = "BH")
out <- data.frame(cluster = integer(), annotated = integer(), best_term = character(), fdr = numeric(),
                  terms_fdr05 = integer())
for (k in clusters) {
  sel <- owner == k
  b <- which.min(fdr[sel])
  out[nrow(out) + 1, ] <- list(k, sum(cl$cluster == k), term[sel][b], fdr[sel][b], sum(fdr[sel] < 0.05))
}
write.table(out, args[3], sep = "\t", quote = FALSE, row.names = FALSE)
