// Side files that tie caches to the input they were computed from; see
// CacheSource.h.
#include "vandrel/data/CacheSource.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "vandrel/data/SimFileParsing.h"
#include "vandrel/util/AtomicFile.h"
#include "vandrel/util/Error.h"

namespace vandrel {

namespace {

const char kSuffix[] = ".source";

// The side file due: its path and text (empty when none is due).
std::string s_duePath;
std::string s_dueText;

[[noreturn]] void WriteFailure(const std::string& path) {
  std::cerr << "cannot write the cache file " << path;
  if (errno != 0) std::cerr << ": " << std::strerror(errno);
  std::cerr << std::endl;
  throw vandrel::Error("CCacheSource - problems writing file");
}

// 64-bit hash of a byte stream, eight bytes at a time (a multiply and a
// shift per word): not cryptographic, it tells one input from another.
class CHasher {
 public:
  void Add(const char* data, std::size_t n) {
    m_length += n;
    for (std::size_t i = 0; i < n; ++i) {
      m_word |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[i])) << (8 * m_fill);
      if (++m_fill == 8) Mix();
    }
  }
  std::uint64_t Value() {
    if (m_fill > 0) Mix();
    std::uint64_t h = m_hash ^ m_length;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
  }
  std::uint64_t Length() const { return m_length; }

 private:
  void Mix() {
    m_hash = (m_hash ^ m_word) * 0x100000001b3ULL;
    m_hash ^= m_hash >> 29;
    m_word = 0;
    m_fill = 0;
  }
  std::uint64_t m_hash = 0xcbf29ce484222325ULL;
  std::uint64_t m_word = 0;
  unsigned m_fill = 0;
  std::uint64_t m_length = 0;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::string CacheSourceText(const std::string& inputPath) {
  std::ifstream in(inputPath, std::ios::binary);
  if (!in) return "";
  CHasher hasher;
  std::string buffer(1 << 20, '\0');
  while (in) {
    in.read(&buffer[0], static_cast<std::streamsize>(buffer.size()));
    hasher.Add(buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return "";
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hasher.Value()));
  return "vandrel cache source 1\nbytes " + std::to_string(hasher.Length()) + "\nhash " + hex + "\n";
}

void CheckCacheSource(const std::string& cachePrefix, const std::vector<std::string>& cacheExtensions,
                      const std::string& inputPath) {
  s_duePath.clear();
  s_dueText.clear();
  const std::string sidePath = cachePrefix + kSuffix;
  const bool marked = FileExists(sidePath);
  bool anyCache = false;
  for (const std::string& ext : cacheExtensions) anyCache = anyCache || FileExists(cachePrefix + ext);
  if (!marked && anyCache) return;  // unmarked caches are used as they are

  const std::string source = CacheSourceText(inputPath);
  if (source.empty()) return;  // the input's own reader reports it
  if (marked && ReadAll(sidePath) == source) return;

  if (marked) {
    // Caches of other data: gone before anything reads them.
    for (const std::string& ext : cacheExtensions) {
      const std::string path = cachePrefix + ext;
      errno = 0;
      if (std::remove(path.c_str()) != 0 && errno != ENOENT) WriteFailure(path);
    }
  }
  s_duePath = sidePath;
  s_dueText = source;
}

void CommitCacheSource() {
  if (s_duePath.empty()) return;
  const std::string path = s_duePath;
  const std::string text = s_dueText;
  s_duePath.clear();
  s_dueText.clear();
  errno = 0;
  CAtomicFile side(path);
  if (!side.IsOpen()) WriteFailure(path);
  side.Stream() << text;
  if (!side.Commit()) WriteFailure(path);
}

}  // namespace vandrel
