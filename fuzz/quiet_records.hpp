// For fuzz targets that run operations: their records go nowhere, so that the fuzzer's output
// stays readable and its speed is the code's, not the log's. Defines libFuzzer's initialisation
// hook: include it in the one source file of a target.
#pragma once

#include <fcntl.h>

#include "log/logger.hpp"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  static quenlo::log::Logger quiet(open("/dev/null", O_WRONLY));
  quenlo::log::setDefaultLogger(&quiet);
  return 0;
}
