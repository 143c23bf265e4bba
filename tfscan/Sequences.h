#pragma once
// Promoter sequences from a FASTA file (plain or gzip-compressed).
#include <cstdint>
#include <string>
#include <vector>

namespace tfscan {

// Base codes: A C G T are 0 1 2 3, N is 4.
constexpr std::uint8_t kBaseN = 4;

struct Sequence {
  std::string name;
  std::vector<std::uint8_t> bases;  // codes 0..4
  // 1-based position of the transcription start site: the base at this
  // position is the TSS.  Bases.size() + 1 (the default) means the sequence
  // ends just before the TSS.
  long tss = 0;
};

// Reads every record.  Header: ">name [tss=N] [anything]".  Letters A C G T N
// in either case; anything else, an empty record, a repeated name, a missing
// header or an empty file is an Error naming the file and line.
std::vector<Sequence> readFasta(const std::string& path);

// The base code of a letter, or -1 for anything but ACGTN (either case).
int baseCode(char c);

}  // namespace tfscan
