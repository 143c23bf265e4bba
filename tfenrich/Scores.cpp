// The enrichment score of a TF and a target set: the data both tests read.
#include "tfenrich/Scores.h"

#include "tfenrich/SetFiles.h"

namespace tfenrich {

// After a reset canScore returns false until setData is called again.
void EnrichmentScore::reset() {
  tfs_ = nullptr;
  promoters_ = nullptr;
  targetSets_ = nullptr;
  fingerprints_ = nullptr;
}

// Only the pointers are kept, so the caller must keep the four objects alive while scoring. The
// call always returns true.
bool EnrichmentScore::setData(const NamedIdSet* tfs, const NamedIdSet* promoters,
                              const TargetSets* targetSets,
                              const FingerprintMatrix* fingerprints) {
  tfs_ = tfs;
  promoters_ = promoters;
  targetSets_ = targetSets;
  fingerprints_ = fingerprints;
  return true;
}

// Returns false when any data is missing, an index is out of range, or the target set is empty;
// for example, a set of size 0 gives false.
bool EnrichmentScore::canScore(int setIndex, int tfId) const {
  if (tfs_ == nullptr || promoters_ == nullptr || targetSets_ == nullptr ||
      fingerprints_ == nullptr) {
    return false;
  }
  if (setIndex < 0 || setIndex >= targetSets_->count()) return false;
  if (tfId < 0 || tfId >= tfs_->count()) return false;
  return targetSets_->size(setIndex) > 0;
}

}  // namespace tfenrich
