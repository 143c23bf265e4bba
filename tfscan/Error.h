#pragma once
// The one failure type of the scanner: a message that names the file and,
// where there is one, the line.  main() prints it and exits with status 1.
#include <stdexcept>
#include <string>

namespace tfscan {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
  Error(const std::string& path, long line, const std::string& message)
      : std::runtime_error(line > 0 ? path + ", line " + std::to_string(line) + ": " + message
                                    : path + ": " + message) {}
};

}  // namespace tfscan
