#pragma once
// The one error type of vandrel.  Every failure the program reports is a
// vandrel::Error whose what() is the failure's fixed text, naming the method
// that failed ("CFingerprint::operator[] - index is out of scope").  The
// program entry catches std::exception: an Error and anything the standard
// library throws end the run the same way.
//
// Running out of memory is turned into an Error once, by the method the
// message names, around the allocations it makes (catch std::bad_alloc,
// throw Error("<method> - memory problem")); callers let it pass.
#include <stdexcept>

namespace vandrel {

class Error : public std::runtime_error {
 public:
  explicit Error(const char* message) : std::runtime_error(message) {}
};

}  // namespace vandrel
