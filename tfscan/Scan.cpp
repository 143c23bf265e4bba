/*
 * Builds a fingerprints file for tfenrich. It reads promoter sequences and motifs, checks them
 * against tfenrich's limits, derives a strand-symmetric background, and appends
 * dinucleotide-shuffled copies of each promoter, which it can also write as FASTA. Each motif gets
 * a scanner with the threshold for the requested p-value. After a header, promoters are handled in
 * blocks of 256: threads fill one record line each for their share of the block, and the lines are
 * then written in promoter order, so the file does not depend on the thread count. valueWord and
 * geneInformation format the fields of each record.
 */
#include "tfscan/Scan.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "tfscan/Error.h"
#include "tfscan/Scanner.h"
#include "tfscan/Shuffle.h"

namespace tfscan {

// Positions {5,120} with length 300 give "5,120/300"; no positions give "-/300".
std::string valueWord(const std::vector<int>& positions, int effectiveLength, long tss, bool& truncated) {
  truncated = false;
  const std::string tail = "/" + std::to_string(effectiveLength);
  if (positions.empty()) return "-" + tail;
  std::string word;
  for (int p : positions) {
    if (!word.empty()) word += ',';
    word += std::to_string(p);
  }
  // The limit counts the "/length" tail as well as the positions.
  if (word.size() + tail.size() <= kMaxValueWord) return word + tail;
  // Keep the hits nearest the TSS that fit, listed in position order.
  truncated = true;
  std::vector<int> order(positions);
  // The sort is stable, so hits at equal distance from the TSS keep their position order and the
  // earlier one is kept first.
  std::stable_sort(order.begin(), order.end(), [tss](int a, int b) { return std::labs(a - tss) < std::labs(b - tss); });
  // Hits are taken in distance order until the first one that does not fit; no later, shorter one
  // is tried after that.
  std::size_t room = kMaxValueWord - tail.size(), used = 0, keep = 0;
  for (; keep < order.size(); ++keep) {
    std::size_t add = std::to_string(order[keep]).size() + (keep ? 1 : 0);
    if (used + add > room) break;
    used += add;
  }
  order.resize(keep);
  std::sort(order.begin(), order.end());
  word.clear();
  for (int p : order) {
    if (!word.empty()) word += ',';
    word += std::to_string(p);
  }
  return word + tail;
}

// Length 1000 with tss 801 gives UpstreamEnd=800. Every other region has start 0 and end -1.
std::string geneInformation(long length, long tss) {
  // Only the upstream part is known: bases 1 .. tss-1.  The other regions
  // are left empty (start after end), so they hold no hit.
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "LLid=- orgDBsym=- TranscriptId=- chr=- Location=0 Strand=1 GeneLength=%ld nExons=0 "
                "UpstreamStart=1 UpstreamEnd=%ld Exon1Start=0 Exon1End=-1 Intron1Start=0 Intron1End=-1 "
                "Exon2Start=0 Exon2End=-1 Intron2Start=0 Intron2End=-1 CdsStart=0 CdsEnd=-1",
                length, tss - 1);
  return buf;
}

namespace {

// The shuffle seed of a copy depends only on the run seed, the sequence index and the copy number,
// so a copy comes out the same whatever order copies are made in. The first draw is discarded and
// the second is returned.
std::uint64_t mix(std::uint64_t seed, std::uint64_t a, std::uint64_t b) {
  Random r(seed ^ (a * 0x9E3779B97F4A7C15ull) ^ (b * 0xC2B2AE3D27D4EB4Full));
  r.next();
  return r.next();
}

// source points into the sequences vector of runScan, which is not resized after promoters are
// built, so the pointers stay valid for the scan.
struct Promoter {
  const Sequence* source;
  std::string name;
  std::vector<std::uint8_t> shuffled;  // empty for an original sequence
  const std::vector<std::uint8_t>& bases() const { return shuffled.empty() ? source->bases : shuffled; }
};

// Thresholds are stored in score units of 1/100 bit, so 1234 is written as "12.34".
std::string formatThreshold(int threshold) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", threshold / kScoreScale);
  return buf;
}

}  // namespace

ScanSummary runScan(const ScanOptions& o) {
  std::vector<Sequence> sequences = readFasta(o.promotersPath);
  std::vector<MotifCounts> motifs = readMotifTable(o.motifTablePath);
  if (motifs.empty()) throw Error("no motif to scan for");
  if (static_cast<long>(motifs.size()) > kMaxTFs)
    throw Error(std::to_string(motifs.size()) + " motifs, but tfenrich reads at most " + std::to_string(kMaxTFs));
  const long promoterCount = static_cast<long>(sequences.size()) * (1 + o.shuffles);
  if (promoterCount > kMaxPromoters)
    throw Error(o.promotersPath, 0, std::to_string(promoterCount) + " promoters with the shuffled copies, but tfenrich reads at most " +
                                        std::to_string(kMaxPromoters));

  ScanSummary summary;
  std::array<double, 4> counts = o.backgroundCounts;
  // Without given counts, only base codes below 4 are counted, so N (code 4) adds nothing.
  if (!o.backgroundGiven) {
    counts = {0, 0, 0, 0};
    for (const auto& s : sequences)
      for (auto b : s.bases)
        if (b < 4) counts[b] += 1;
  }
  summary.background = symmetricBackground(counts);

  // Promoters: the originals, then their shuffled copies.
  std::vector<Promoter> promoters;
  promoters.reserve(static_cast<std::size_t>(promoterCount));
  // The loop takes each sequence by reference, so &s points into sequences and not at a copy.
  for (const auto& s : sequences) promoters.push_back(Promoter{&s, s.name, {}});
  if (o.shuffles > 0) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < sequences.size(); ++i)
      for (int k = 1; k <= o.shuffles; ++k) {
        Random random(mix(o.seed, i, static_cast<std::uint64_t>(k)));
        promoters.push_back(Promoter{&sequences[i], sequences[i].name + "_shuf" + std::to_string(k),
                                     shuffleDinucleotides(sequences[i].bases, random)});
        if (promoters.back().name.size() > 200)
          throw Error(o.promotersPath, 0, "name of shuffled copy longer than 200 characters: " + promoters.back().name);
      }
    // The whole name list is checked, originals included, so a copy may not take the name of any
    // sequence.
    std::vector<std::string> all;
    for (const auto& p : promoters) all.push_back(p.name);
    std::sort(all.begin(), all.end());
    auto dup = std::adjacent_find(all.begin(), all.end());
    if (dup != all.end())
      throw Error(o.promotersPath, 0, "the shuffled copy '" + *dup + "' has the name of a sequence of the file");
  }

  if (!o.shuffledFastaPath.empty()) {
    static const char kLetters[] = "ACGTN";
    std::string text;
    for (const auto& p : promoters) {
      if (p.shuffled.empty()) continue;
      // A tss field is written only when the TSS is not the base just past the sequence's end; for
      // 500 bases with tss 501 none is written.
      text += '>' + p.name + (p.source->tss != static_cast<long>(p.shuffled.size()) + 1 ? " tss=" + std::to_string(p.source->tss) : "") + '\n';
      for (std::size_t k = 0; k < p.shuffled.size(); ++k) {
        text += kLetters[p.shuffled[k]];
        // Breaks a line after every 60 letters and after the last one.
        if (k % 60 == 59 || k + 1 == p.shuffled.size()) text += '\n';
      }
    }
    FILE* f = std::fopen(o.shuffledFastaPath.c_str(), "wb");
    if (!f) throw Error(o.shuffledFastaPath, 0, "cannot write");
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // The file is closed even after a short write, and both results decide the error.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) throw Error(o.shuffledFastaPath, 0, "write failed");
  }

  std::vector<MotifScanner> scanners;
  std::vector<int> widths;
  for (const auto& m : motifs) {
    ScoreMatrix matrix = logOddsMatrix(m, summary.background, o.pseudocount);
    int t = thresholdForPvalue(matrix, summary.background, o.pvalue);
    // thresholdForPvalue returns maxScore+1 for a motif that can never reach its threshold.
    if (t > matrix.maxScore()) ++summary.neverHit;
    scanners.emplace_back(matrix, t);
    widths.push_back(matrix.width());
  }
  // Clean-window counts depend only on width, so each distinct width is counted once per promoter.
  std::vector<int> distinctWidths(widths);
  std::sort(distinctWidths.begin(), distinctWidths.end());
  distinctWidths.erase(std::unique(distinctWidths.begin(), distinctWidths.end()), distinctWidths.end());

  FILE* out = std::fopen(o.outputPath.c_str(), "wb");
  if (!out) throw Error(o.outputPath, 0, "cannot write");
  // The guard closes the file if an exception leaves the function. It is released at the end so
  // the result of fclose can be checked.
  std::unique_ptr<FILE, int (*)(FILE*)> guard(out, std::fclose);
  std::string head = std::to_string(motifs.size()) + " PWMs:\n";
  for (std::size_t m = 0; m < motifs.size(); ++m)
    head += " " + motifs[m].id + " ; threshold: " + formatThreshold(scanners[m].threshold()) + " ; species: " + motifs[m].name + "\n";
  head += std::to_string(promoters.size()) + " fingerprints:\n";
  if (std::fwrite(head.data(), 1, head.size(), out) != head.size()) throw Error(o.outputPath, 0, "write failed");

  // Promoters in blocks; each block scanned by the threads, then written in order.
  const std::size_t block = 256;
  const int threads = std::max(1, o.threads);
  // Records are reused for every block. A thread writes only the record slots of its own k values,
  // and hit and truncation counts are kept per thread and summed at the end, so threads share no
  // writable slot.
  std::vector<std::string> records(block);
  std::vector<long long> hitCounts(static_cast<std::size_t>(threads));
  std::vector<int> truncated(static_cast<std::size_t>(threads));
  for (std::size_t start = 0; start < promoters.size(); start += block) {
    const std::size_t count = std::min(block, promoters.size() - start);
    auto work = [&](int t) {
      std::vector<int> hits;
      std::vector<int> clean(distinctWidths.size());
      // Thread t takes promoters t, t+threads, t+2*threads and so on within the block.
      for (std::size_t k = static_cast<std::size_t>(t); k < count; k += static_cast<std::size_t>(threads)) {
        const Promoter& p = promoters[start + k];
        const auto& bases = p.bases();
        PreparedSequence seq(bases);
        for (std::size_t w = 0; w < distinctWidths.size(); ++w) clean[w] = seq.cleanWindows(distinctWidths[w]);
        std::string& rec = records[k];
        rec.clear();
        rec += p.name;
        rec += ' ';
        rec += geneInformation(static_cast<long>(bases.size()), p.source->tss);
        for (std::size_t m = 0; m < scanners.size(); ++m) {
          hits.clear();
          scanners[m].scan(seq, hits);
          for (int& h : hits) ++h;  // 1-based positions
          hitCounts[static_cast<std::size_t>(t)] += static_cast<long long>(hits.size());
          // lower_bound always finds the width, because distinctWidths is built from widths.
          std::size_t wi = static_cast<std::size_t>(std::lower_bound(distinctWidths.begin(), distinctWidths.end(), widths[m]) - distinctWidths.begin());
          bool cut = false;
          rec += ' ';
          rec += valueWord(hits, clean[wi], p.source->tss, cut);
          if (cut) ++truncated[static_cast<std::size_t>(t)];
        }
        rec += '\n';
      }
    };
    std::vector<std::thread> pool;
    // The calling thread works as thread 0. All threads are joined before the block's records are
    // written.
    for (int t = 1; t < threads; ++t) pool.emplace_back(work, t);
    work(0);
    for (auto& th : pool) th.join();
    for (std::size_t k = 0; k < count; ++k)
      if (std::fwrite(records[k].data(), 1, records[k].size(), out) != records[k].size())
        throw Error(o.outputPath, 0, "write failed");
  }
  if (std::fclose(guard.release()) != 0) throw Error(o.outputPath, 0, "write failed");
  for (auto h : hitCounts) summary.hits += h;
  for (auto c : truncated) summary.truncatedWords += c;
  // promoters counts the sequences of the file only; the copies are counted in shuffled.
  summary.promoters = static_cast<int>(sequences.size());
  summary.shuffled = static_cast<int>(promoters.size() - sequences.size());
  summary.motifs = static_cast<int>(motifs.size());
  return summary;
}

}  // namespace tfscan
