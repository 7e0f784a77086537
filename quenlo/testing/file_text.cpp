/*
 * Loops over pread with an offset of its own, since a writer may share the descriptor's position,
 * and stops at end of file or an error.
 */
#include "testing/file_text.hpp"

#include <unistd.h>

namespace quenlo::testing {

std::string fileText(std::FILE* f) {
  std::string all;
  char buf[4096];
  ssize_t n;
  off_t offset = 0;
  while ((n = pread(fileno(f), buf, sizeof buf, offset)) > 0) {
    all.append(buf, static_cast<std::size_t>(n));
    offset += n;
  }
  return all;
}

}  // namespace quenlo::testing
