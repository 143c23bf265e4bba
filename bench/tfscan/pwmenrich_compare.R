# PWMEnrich on the Tinman enhancers, with a background made from the given
# shuffled sequences.  Rscript pwmenrich_compare.R SHUFFLED.fa OUT.tsv
suppressPackageStartupMessages({
  library(PWMEnrich)
  library(Biostrings)
})
args <- commandArgs(trailingOnly = TRUE)
extdata <- system.file("extdata", package = "PWMEnrich")
seqs <- readDNAStringSet(file.path(extdata, "tinman-early-top20.fa"))
shuffled <- readDNAStringSet(args[1])
motifs <- readMotifs(file.path(extdata, "jaspar-insecta.jaspar"), remove.acc = FALSE)
registerCoresPWMEnrich(1)
bg <- makeBackground(motifs, bg.seq = shuffled, type = "logn", verbose = FALSE)
res <- motifEnrichment(seqs, bg, verbose = FALSE)
report <- groupReport(res)
out <- data.frame(rank = seq_along(report$id), id = report$id, target = report$target,
                  raw_score = report$raw.score, p_value = report$p.value)
write.table(out, args[2], sep = "\t", quote = FALSE, row.names = FALSE)
