#pragma once
// What the caches beside an input were computed from.
//
// The caches of an input prefix (for fingerprints <prefix>.co.sim,
// .co.distrib and .co.fpn, or .dp.*; for similarity data <prefix>.distrib)
// are described by a side file "<cache prefix>.source": a checksum of the
// input file they were computed from (its length and a 64-bit hash of its
// bytes).  The cache files themselves keep their formats.
//
// CheckCacheSource runs before any cache is read, under the input prefix's
// lock:
// - a side file that names other input content marks caches of other data:
//   the caches are removed, and the run computes them afresh as a first run
//   would;
// - when no cache is left, the side file of the input is due: the run
//   writes it with CommitCacheSource just before it writes its caches, so
//   every cache it writes is marked (and a run stopped in between leaves a
//   side file without caches, which the next run fills in);
// - caches without a side file (written by an earlier version, or supplied
//   by hand, such as a fitted model) are used as they are and left unmarked.
// A side file that cannot be written, or caches that cannot be removed,
// throw vandrel::Error("CCacheSource - problems writing file") after a line on standard
// error naming the file.  Reads the input once (O(size of the input)).
// The side file due is process-wide state of the one run of the process.
#include <string>
#include <vector>

namespace vandrel {

// `cachePrefix` + each of `cacheExtensions` are the cache files; `inputPath`
// is the file they are computed from.
void CheckCacheSource(const std::string& cachePrefix, const std::vector<std::string>& cacheExtensions,
                      const std::string& inputPath);

// Writes the side file that CheckCacheSource found due, if any.
void CommitCacheSource();

// The side file's text for the content of `inputPath` ("" when it cannot be
// read).
std::string CacheSourceText(const std::string& inputPath);

}  // namespace vandrel
