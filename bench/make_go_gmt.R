# Writes the Gene Ontology Biological Process terms as a GMT gene-set file, from Debian's
# r-bioc-org.hs.eg.db (human genes and their GO annotation) and r-bioc-go.db (term names):
#
#   Rscript bench/make_go_gmt.R OUT.gmt [entrez|symbol] [MIN MAX]
#
# One line per BP term: the GO id, the term's name, then its genes: those annotated to the term or
# to any term below it (org.Hs.egGO2ALLEGS, every evidence code), as Entrez gene ids (default) or
# gene symbols.  Terms with fewer than MIN (default 5) or more than MAX (default 2000) genes are left
# out.  Terms and genes are sorted, so the same packages give the same file.
args <- commandArgs(trailingOnly = TRUE)
if (!(length(args) %in% c(1, 2, 4))) stop("usage: Rscript make_go_gmt.R OUT.gmt [entrez|symbol] [MIN MAX]")
ids <- if (length(args) >= 2) args[2] else "entrez"
if (!(ids %in% c("entrez", "symbol"))) stop("the id type is 'entrez' or 'symbol'")
lo <- if (length(args) == 4) as.integer(args[3]) else 5L
hi <- if (length(args) == 4) as.integer(args[4]) else 2000L
if (is.na(lo) || is.na(hi) || lo < 1 || hi < lo) stop("MIN and MAX are whole numbers, 1 <= MIN <= MAX")
suppressPackageStartupMessages({ library(AnnotationDbi); library(org.Hs.eg.db); library(GO.db) })

links <- toTable(org.Hs.egGO2ALLEGS)
links <- unique(links[links$Ontology == "BP", c("gene_id", "go_id")])
if (ids == "symbol") {
  symbols <- toTable(org.Hs.egSYMBOL)
  links$gene_id <- symbols$symbol[match(links$gene_id, symbols$gene_id)]
  links <- unique(links[!is.na(links$gene_id), ])
}
genes <- split(links$gene_id, links$go_id)
sizes <- lengths(genes)
genes <- genes[sizes >= lo & sizes <= hi]
terms <- sort(names(genes))
names_of <- Term(GOTERM[terms])
out <- file(args[1], "w")
cat("# GO Biological Process from org.Hs.eg.db ", as.character(packageVersion("org.Hs.eg.db")),
    " and GO.db ", as.character(packageVersion("GO.db")), "; ids: ", ids, "\n", sep = "", file = out)
ordered <- function(g) if (ids == "entrez") as.character(sort(as.integer(g))) else sort(g, method = "radix")
lines <- vapply(terms, function(t) paste(c(t, names_of[[t]], ordered(genes[[t]])), collapse = "\t"), "")
writeLines(lines, out)
close(out)
cat(length(terms), "terms written to", args[1], "\n")
