#!/usr/bin/env bash
# ThreadSanitizer run of the tests that start threads: the all-pairs pass
# (ForEachSimilarityRow, RunOrderedBlocks and the similarity data built on
# several threads), the ordered task scheduler and the executer's threaded
# kernel finding, plus whole runs of a ThreadSanitizer build of vandrel on
# 1 to 8 threads.  Builds only those test programs, in ./build-tsan.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-tsan}
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANDREL_TSAN=ON -DVANDREL_TESTS=ON >/dev/null
cmake --build "$build" -j"$jobs" --target vandrel tfenrich vandrel_data_tests vandrel_engine_tests vandrel_e2e_tests
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
threaded='ForEachSimilarityRow|RunOrderedBlocks|SIMnFPDataThreads|SimilarityThreads|OrderedTasks|ExecuterThreads|SameOutputsOnAnyThreadCount'
ctest --test-dir "$build" --output-on-failure -j"$jobs" -R "$threaded"
