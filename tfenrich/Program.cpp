// The run order of tfenrich, from the command line to "Done.".
#include "tfenrich/Program.h"

#include <cstdio>
#include <string>

#include "tfenrich/Enrichment.h"
#include "tfenrich/Fingerprints.h"
#include "tfenrich/Flags.h"
#include "tfenrich/Location.h"
#include "tfenrich/Random.h"
#include "tfenrich/SetFiles.h"
#include "tfenrich/Streams.h"
#include "tfenrich/StringHash.h"
#include "tfenrich/TargetSets.h"

namespace tfenrich {

namespace {

// Holds the redirected stream files and gives the streams of the run's
// start (standard output and error in the program) back when the run ends,
// whichever way it ends.
class Redirection {
 public:
  // Keeps the streams current at construction so the destructor can put them back; runProgram
  // builds this object first, so every return path restores them.
  Redirection() : startMsg_(msgStream()), startErr_(errStream()) {}
  // Flushing comes before restoring and closing, so buffered text reaches the redirected files
  // first. The error file is closed only when it is not the message file, so a shared file is
  // closed once.
  ~Redirection() {
    std::fflush(msgStream());
    std::fflush(errStream());
    setMsgStream(startMsg_);
    setErrStream(startErr_);
    if (errFile_ != nullptr && errFile_ != msgFile_) std::fclose(errFile_);
    if (msgFile_ != nullptr) std::fclose(msgFile_);
  }
  // A copy would close the same files a second time in its own destructor.
  Redirection(const Redirection&) = delete;
  Redirection& operator=(const Redirection&) = delete;

  // On a failed open msgFile_ stays null, so the destructor closes nothing and the message stream
  // is left as it was.
  bool redirectMessages(const std::string& path) {
    msgFile_ = std::fopen(path.c_str(), "w");
    if (msgFile_ == nullptr) return false;
    msgPath_ = path;
    setMsgStream(msgFile_);
    return true;
  }
  // The same path as the message stream shares its file instead of
  // truncating it a second time.
  bool redirectErrors(const std::string& path) {
    // Sharing depends on redirectMessages having run first, as runProgram does. The match is on
    // the path text only.
    errFile_ = (msgFile_ != nullptr && path == msgPath_) ? msgFile_ : std::fopen(path.c_str(), "w");
    if (errFile_ == nullptr) return false;
    setErrStream(errFile_);
    return true;
  }

 private:
  FILE* startMsg_;
  FILE* startErr_;
  FILE* msgFile_ = nullptr;
  FILE* errFile_ = nullptr;
  // Set only after a successful open; redirectErrors compares against it.
  std::string msgPath_;
};

// Splits the test list at "," and enables the named tests.
bool enableTests(Settings& s) {
  s.hg.enabled = false;
  s.emp.enabled = false;
  std::string::size_type pos = 0;
  while (pos <= s.tests.size()) {
    std::string::size_type comma = s.tests.find(',', pos);
    if (comma == std::string::npos) comma = s.tests.size();
    const std::string item = s.tests.substr(pos, comma - pos);
    pos = comma + 1;
    if (item.empty()) continue;
    if (item == "all") {
      s.hg.enabled = true;
      s.emp.enabled = true;
    } else if (item == "hg") {
      s.hg.enabled = true;
    } else if (item == "emp") {
      s.emp.enabled = true;
    } else {
      // The first unknown name ends parsing. Tests enabled before it stay enabled, but runProgram
      // exits on the false result.
      err("ERROR: Unknown test '%s'.\n", item.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int runProgram(int argc, const char* const* argv) {
  Redirection streams;
  // argv[0] names the program in the usage text; "tfenrich" stands in when argc is 0.
  const char* program = argc > 0 ? argv[0] : "tfenrich";
  // With argc 1 only the program name was given.
  if (argc < 2) {
    err("ERROR: No command-line parameters.\n");
    err("ERROR: Problems analyzing command-line parameters.\n");
    return 1;
  }

  Settings s;
  const std::vector<FlagSpec> table = makeFlagTable(s);
  if (!parseFlags(argc - 1, argv + 1, table)) {
    err("ERROR: Problems analyzing command-line parameters.\n");
    printUsage(program);
    return 1;
  }
  // Redirection happens before the help and consistency checks, so their usage text and errors go
  // to the chosen files. Errors reported before this point go to the starting streams.
  if (s.hasStdout && !streams.redirectMessages(s.stdoutFile)) {
    err("ERROR: Can't write to stdout file '%s'.\n", s.stdoutFile.c_str());
    err("ERROR: Problems redirecting output streams.\n");
    return 1;
  }
  if (s.hasStderr && !streams.redirectErrors(s.stderrFile)) {
    err("ERROR: Can't write to stderr file '%s'.\n", s.stderrFile.c_str());
    err("ERROR: Problems redirecting output streams.\n");
    return 1;
  }
  // Asking for help ends the run with status 1, the same as a missing fingerprints or target file.
  if (s.help || s.h || s.fpFile.empty() || s.tarFile.empty()) {
    printUsage(program);
    return 1;
  }
  // This overrides any parsed test list and hg limit. It runs before the hgMaxHits check, so the
  // limit of 2 is still checked against maxHits, and before enableTests, so "hg" is what gets
  // enabled.
  if (s.halvorne) {
    s.tests = "hg";
    s.hg.limit = 2;
  }
  // hitsFrom and hitsTo must come together or not at all.
  if (s.hasHitsFrom != s.hasHitsTo) {
    err("ERROR: You may not specify only one of 'hitsFrom' and 'hitsTo'.\n");
    err("ERROR: Problems analyzing command-line parameters.\n");
    printUsage(program);
    return 1;
  }
  // An empty range would count no hit at all and report every TF as not
  // enriched: a mistake in the flags, not a result.
  if (s.hitsFrom > s.hitsTo) {
    err("ERROR: 'hitsFrom' (%d) cannot be larger than 'hitsTo' (%d).\n", s.hitsFrom, s.hitsTo);
    err("ERROR: Problems analyzing command-line parameters.\n");
    return 1;
  }
  // With halvorne set, this fails whenever maxHits is below 2.
  if (s.hg.limit > s.maxHits) {
    err("ERROR: 'hgMaxHits' (%d) cannot be larger than 'maxHits' (%d).\n", s.hg.limit,
        s.maxHits);
    err("ERROR: Problems analyzing command-line parameters.\n");
    return 1;
  }
  LocationInfo location;
  if (!setLocationInfo(location, s.hitsFrom, s.hitsTo, s.hitsRegions.c_str())) {
    err("ERROR: Problems setting location information.\n");
    return 1;
  }
  // Three spellings are accepted; any other value, the empty one included, is rejected.
  if (s.fix == "none") {
    s.bonferroni = false;
  } else if (s.fix == "bonferroni" || s.fix == "bonf") {
    s.bonferroni = true;
  } else {
    err("ERROR: Bad 'fix' value ('%s').\n", s.fix.c_str());
    err("ERROR: Problems analyzing command-line parameters.\n");
    printUsage(program);
    return 1;
  }
  if (!enableTests(s)) {
    err("ERROR: Problems analyzing command-line parameters.\n");
    return 1;
  }

  // The same constant seed is used on every run, so random draws repeat from one run to the next.
  // All argument checks are done before it.
  seedRandom(kRunSeed);
  printSettingsReport(program, s);

  StringHash pwmSet, bgSet;
  pwmSet.setCapacity(kMaxTFs);
  bgSet.setCapacity(kMaxPromoters);
  // A null filter is passed on when no set file was given; the messages below report that all PWMs
  // are used, or that the BG set comes from the fingerprints file.
  const StringHash* pwmFilter = nullptr;
  const StringHash* bgFilter = nullptr;
  if (!s.pwmFile.empty()) {
    if (!readPWMSet(s.pwmFile.c_str(), pwmSet)) {
      err("ERROR: Problems reading PWM set from file '%s'.\n", s.pwmFile.c_str());
      return 1;
    }
    // A set file that reads but yields no names is an error rather than a filter that keeps
    // nothing.
    if (pwmSet.stringCount() < 1) {
      err("ERROR: Given PWM set in file '%s' is empty?!\n", s.pwmFile.c_str());
      err("ERROR: Problems reading PWM set from file '%s'.\n", s.pwmFile.c_str());
      return 1;
    }
    msg("Read %d PWMs from '%s'.\n", pwmSet.stringCount(), s.pwmFile.c_str());
    pwmFilter = &pwmSet;
  } else {
    msg("PWMs file not supplied. All PWMs in fp's file will be used.\n");
  }
  if (!s.bgFile.empty()) {
    if (!readBGSet(s.bgFile.c_str(), bgSet)) {
      err("ERROR: Problems reading BG set from file '%s'.\n", s.bgFile.c_str());
      return 1;
    }
    if (bgSet.stringCount() < 1) {
      err("ERROR: Given BG set in file '%s' is empty?!\n", s.bgFile.c_str());
      err("ERROR: Problems reading BG set from file '%s'.\n", s.bgFile.c_str());
      return 1;
    }
    msg("Read %d BG promoters from '%s'.\n", bgSet.stringCount(), s.bgFile.c_str());
    bgFilter = &bgSet;
  } else {
    msg("BG file not supplied. BG set will be determined from fp's file.\n");
  }

  NamedIdSet tfs, promoters;
  FingerprintMatrix fingerprints;
  // This fills tfs, promoters and fingerprints. The location range and maxHits built above are
  // passed in with them.
  if (!readFingerprints(s.fpFile.c_str(), pwmFilter, bgFilter, tfs, promoters, fingerprints,
                        location, s.maxHits)) {
    err("ERROR: Problems reading fingerprints from file '%s'.\n", s.fpFile.c_str());
    return 1;
  }
  msg("Read fingerprints of %d promoters and %d TFs from file '%s'.\n", promoters.count(),
      tfs.count(), s.fpFile.c_str());
  // The BG size reported is the promoter count just read.
  msg("Effective BG set is of size %d.\n", promoters.count());
  msg("Considering up to %d hits per promoter.\n", s.maxHits);

  TargetSets targetSets;
  // Target sets are read against the promoters just loaded.
  if (!readTargetSets(s.tarFile.c_str(), promoters, targetSets)) {
    err("ERROR: Problems reading target sets from file '%s'.\n", s.tarFile.c_str());
    return 1;
  }
  msg("Read %d target-sets from file '%s'.\n", targetSets.count(), s.tarFile.c_str());
  // Each set's id and size are listed before the tests run.
  for (int i = 0; i < targetSets.count(); ++i) {
    msg("  Target-set %d has %d promoters.\n", targetSets.id(i), targetSets.size(i));
  }
  msg("\n");

  // The settings of both tests are passed by pointer, including a disabled one.
  if (!findEnrichedTFs(tfs, promoters, targetSets, fingerprints, s.pValue, s.bonferroni,
                       s.outFile, &s.hg, &s.emp)) {
    err("ERROR: Problems finding enriched TFs in target-sets.\n");
    return 1;
  }
  msg("\nDone.\n");
  return 0;
}

}  // namespace tfenrich
