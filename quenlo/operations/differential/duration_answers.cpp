// Reads ISO 8601 durations for the comparison with Temporal, which reads no durations in words:
// one a line on standard input, in hexadecimal (a line may hold any byte), and the duration in
// Temporal's form or "-" a line on standard output.
#include <iostream>
#include <string>

#include "operations/duration.hpp"

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::string text;
    for (std::size_t i = 0; i + 1 < line.size(); i += 2) {
      text.push_back(static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16)));
    }
    auto duration = quenlo::readIsoDuration(text);
    std::cout << (duration ? quenlo::durationText(*duration) : "-") << '\n';
  }
  return 0;
}
