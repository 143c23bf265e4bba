#pragma once
// Marker values, bounds and tolerances of vandrel, each with its meaning.
// A marker is a value no real parameter, similarity or weight takes: a
// caller passes it to ask for a default that is only known later.  Values
// are part of the program's results (files are compared bit for bit): a
// change here changes outputs.

namespace vandrel {

// ---- Threshold parameters (adopt, reject, merge) and edge floors

// FP runs pass this for the adopt, reject and merge thresholds: each is
// replaced by the mates' mean weight of the model in use.
constexpr double kMatesMeanMarker = -3000000.0;
// The threshold is replaced by the kernels' own weight statistics.
constexpr double kKernelStatsMarker = -2000000.0;
// The threshold is replaced by the midpoint of the two weight means.
constexpr double kMidMeansMarker = -1000000.0;
// A similarity threshold or edge floor below every value: every stored
// pair is an edge.
constexpr double kAllEdges = -1000000.0;
// An edge floor asking for the widest floor (kBelowAnyWeight).
constexpr double kWidestFloorMarker = -1000000.0;

// ---- "Not given"

// The parameters file gave no homogeneity.
constexpr double kNoHomogeneity = -10000000.0;
// Keep every similarity value (no threshold on the values read).
constexpr double kKeepAllValues = -10000000.0;
// RaiseWeightThreshold: use the threshold the model's prior gives.
constexpr double kPriorWeightThreshold = -10000000.0;
// Adoption threshold chosen by the executer from the model.
constexpr double kAutoAdoptTh = -9999999.0;

// ---- Bounds beyond every weight and similarity

// Below every edge weight, similarity and score: the widest edge floor, a
// merge threshold every pair passes, the start of a search for a maximum.
constexpr double kBelowAnyWeight = -100000000.0;
// Above every edge weight, similarity and score: the start of a search for
// a minimum, the score of a kernel with a single member.
constexpr double kAboveAnyWeight = 100000000.0;
// Largest label Hao-Orlin gives a vertex (more than any vertex count).
constexpr int kLabelBound = 100000000;
// Start values of the smallest and largest similarity of a data set
// (smallest starts above, largest below every similarity).
constexpr double kSimRangeStart = 1000000.0;
// A similarity threshold that keeps every pair (more pairs asked for than
// there are).
constexpr double kThresholdKeepingAll = -1000000.0;
// Start of EM's search for the least squared error.
constexpr double kLargeSquaredError = 1000000.0;

// ---- Tolerances

// Hao-Orlin: a residual capacity at most this is treated as saturated.
constexpr double kResidualEps = 1e-7;

}  // namespace vandrel
