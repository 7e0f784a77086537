// vantrel: exercises the time service on this machine and prints a short report.
#include <iostream>

#include "exercise.hpp"

int main() {
  const std::string serverURL = "http://localhost:8080";
  vantrel::testHealthCheck(serverURL, std::cout);
  vantrel::testGetCurrentTime(serverURL, "", std::cout);
  vantrel::testGetCurrentTime(serverURL, vantrel::kDateTimeLayout, std::cout);
  vantrel::testSubscribeTimeStream(serverURL, std::cout);
  std::cout.flush();
  return 0;
}
