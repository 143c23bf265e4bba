// The compiled part of the Python module vandrel (vandrel._core): one
// in-memory run over a NumPy matrix.  The Python part (vandrel/__init__.py)
// turns arrays, DataFrames and AnnData objects into this call.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "vandrel/run/InMemoryRun.h"
#include "vandrel/util/Error.h"

namespace py = pybind11;

namespace {

// One run at a time per process: a run installs its own run context.
std::mutex g_runLock;

// Row i of a 2-D matrix of T with any strides, as the floats vandrel reads.
template <class T>
vandrel::FillRow RowReader(const py::buffer_info& info, const std::vector<std::string>& ids) {
  // The returned lambda keeps only the base pointer, the two byte strides and a reference to ids,
  // so the array and ids must outlive every call of it; Cluster keeps both alive until
  // RunFingerprints returns.
  const char* base = static_cast<const char*>(info.ptr);
  const py::ssize_t rowStride = info.strides[0];
  const py::ssize_t colStride = info.strides[1];
  const py::ssize_t columns = info.shape[1];
  return [base, rowStride, colStride, columns, &ids](unsigned int i, float* row) {
    // Strides are in bytes, hence the char pointer: in a C-ordered float64 matrix of 3 columns
    // rowStride is 24 and colStride 8, so row 2 starts 48 bytes in; a transposed view works the
    // same with other strides.
    const char* p = base + static_cast<py::ssize_t>(i) * rowStride;
    for (py::ssize_t j = 0; j < columns; ++j, p += colStride) {
      const double value = static_cast<double>(*reinterpret_cast<const T*>(p));
      // The check is on the converted value, so a finite double whose converted value is not
      // finite gets the third message.
      const float read = vandrel::ValueAsRead(value);
      if (!std::isfinite(read)) {
        // The message names the row by its id and the column by its zero-based index j.
        const std::string what = std::isnan(value) ? "a missing value (NaN)"
                                 : std::isinf(value) ? "an infinite value"
                                                     : "a value beyond the range of a float";
        throw vandrel::Error(("row " + ids[i] + " holds " + what + " in column " +
                              std::to_string(j))
                                 .c_str());
      }
      row[j] = read;
    }
  };
}

py::dict ToDict(const vandrel::RunOutcome& outcome) {
  // Labels are copied one by one into a new int64 NumPy array, so Python receives an array rather
  // than a list.
  py::array_t<std::int64_t> labels(static_cast<py::ssize_t>(outcome.labels.size()));
  auto out = labels.mutable_unchecked<1>();
  for (std::size_t i = 0; i < outcome.labels.size(); ++i)
    out(static_cast<py::ssize_t>(i)) = outcome.labels[i];
  py::dict result;
  result["labels"] = labels;
  result["p_mates"] = outcome.pMates;
  result["mates_mean"] = outcome.matesMean;
  result["mates_sd"] = outcome.matesSD;
  result["non_mates_mean"] = outcome.nonMatesMean;
  result["non_mates_sd"] = outcome.nonMatesSD;
  result["similarity_threshold"] = outcome.similarityThreshold;
  result["stage_seconds"] = outcome.stageSeconds;
  return result;
}

py::dict Cluster(const std::vector<std::string>& ids, const py::array& values,
                 const std::string& similarity, py::object homogeneity, unsigned int threads,
                 const std::string& cachePrefix, bool progress) {
  // Only float64 and float32 buffers are read, through the format string below; any other dtype
  // raises rather than being converted.
  const py::buffer_info info = values.request();
  if (info.ndim != 2)
    throw vandrel::Error(("expected a 2-D matrix (genes x samples), got " +
                          std::to_string(info.ndim) + " dimension(s)")
                             .c_str());
  // Each row i needs ids[i], which the reader also uses in its error messages, so the two counts
  // must match.
  if (static_cast<std::size_t>(info.shape[0]) != ids.size())
    throw vandrel::Error(("the matrix has " + std::to_string(info.shape[0]) + " rows but " +
                          std::to_string(ids.size()) + " ids are given")
                             .c_str());
  vandrel::FillRow fill;
  if (info.format == py::format_descriptor<double>::format())
    fill = RowReader<double>(info, ids);
  else if (info.format == py::format_descriptor<float>::format())
    fill = RowReader<float>(info, ids);
  else
    throw vandrel::Error("the matrix holds neither float64 nor float32 values");

  vandrel::FingerprintRunOptions options;
  options.similarity = similarity;
  // With None the options keep their own homogeneity value.
  if (!homogeneity.is_none()) options.homogeneity = homogeneity.cast<double>();
  options.cachePrefix = cachePrefix;
  options.threads = threads;
  options.progress = progress;

  vandrel::RunOutcome outcome;
  {
    // The mutex is taken only after the GIL is released, so a caller waiting for another run does
    // not stall other Python threads; at the end of the block the mutex is freed before the GIL is
    // taken back.
    py::gil_scoped_release released;
    std::lock_guard<std::mutex> lock(g_runLock);
    outcome = vandrel::RunFingerprints(ids, static_cast<unsigned int>(info.shape[1]), fill,
                                       options);
  }
  // ToDict builds Python objects, so it runs only after the GIL is held again.
  return ToDict(outcome);
}

py::dict ClusterSimilarityFile(const std::string& prefix, unsigned int threads, bool progress) {
  vandrel::RunOutcome outcome;
  {
    py::gil_scoped_release released;
    std::lock_guard<std::mutex> lock(g_runLock);
    outcome = vandrel::RunSimilarityFile(prefix, threads, progress);
  }
  return ToDict(outcome);
}

// Writes similarity data as the program's `.sim` text: the names, then one
// "i<TAB>j<TAB>value" line per pair, each value in the shortest text that
// reads back as the same double.
void WriteSimilarityFile(const std::string& path, const std::vector<std::string>& names,
                         py::array_t<std::int64_t, py::array::c_style | py::array::forcecast> first,
                         py::array_t<std::int64_t, py::array::c_style | py::array::forcecast> second,
                         py::array_t<double, py::array::c_style | py::array::forcecast> values) {
  // forcecast with c_style gives contiguous int64 and double arrays whatever dtype was passed;
  // unchecked access does no bounds checks, hence the length test below.
  const auto i = first.unchecked<1>();
  const auto j = second.unchecked<1>();
  const auto v = values.unchecked<1>();
  if (i.shape(0) != v.shape(0) || j.shape(0) != v.shape(0))
    throw vandrel::Error("pair columns of different lengths");
  std::ofstream out(path, std::ios::binary);
  if (!out) throw vandrel::Error(("cannot write " + path).c_str());
  std::string text = "NAMES:\n";
  for (const std::string& name : names) text += name + "\n";
  text += "VALUES:\n";
  char number[64];
  for (py::ssize_t k = 0; k < v.shape(0); ++k) {
    // std::to_chars with no format gives the shortest text that reads back as the same value, e.g.
    // 0.1 as "0.1"; 64 bytes holds any int64 or double.
    text.append(number, std::to_chars(number, number + sizeof number, i(k)).ptr);
    text += '\t';
    text.append(number, std::to_chars(number, number + sizeof number, j(k)).ptr);
    text += '\t';
    text.append(number, std::to_chars(number, number + sizeof number, v(k)).ptr);
    text += '\n';
    // The text is flushed once it passes 1,048,576 bytes, so memory stays near one chunk however
    // many pairs there are.
    if (text.size() > (1u << 20)) {
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      text.clear();
    }
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // The stream state is checked after close, so a failed write or final flush raises the same
  // error.
  out.close();
  if (!out) throw vandrel::Error(("cannot write " + path).c_str());
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "vandrel's clustering run over a matrix in memory";
  // vandrel::Error reaches Python as vandrel._core.Error, a subclass of ValueError, carrying the
  // messages thrown by Cluster and RowReader.
  py::register_exception<vandrel::Error>(m, "Error", PyExc_ValueError);
  m.def("cluster_fingerprints", &Cluster, py::arg("ids"), py::arg("values"),
        py::arg("similarity"), py::arg("homogeneity"), py::arg("threads"),
        py::arg("cache_prefix"), py::arg("progress"));
  m.def("cluster_similarity_file", &ClusterSimilarityFile, py::arg("prefix"), py::arg("threads"),
        py::arg("progress"));
  m.def("write_similarity_file", &WriteSimilarityFile, py::arg("path"), py::arg("names"),
        py::arg("first"), py::arg("second"), py::arg("values"));
  // Lets Python see the same conversion RowReader applies to every value.
  m.def("value_as_read", &vandrel::ValueAsRead, py::arg("value"));
}
