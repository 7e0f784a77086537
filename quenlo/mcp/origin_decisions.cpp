// Decides Origin fields for the WHATWG comparison: one field a line on standard input, in
// hexadecimal (a field may hold any byte), and "1" (admitted) or "0" a line on standard output.
#include <iostream>
#include <string>

#include "mcp/transport_rules.hpp"

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::string origin;
    for (std::size_t i = 0; i + 1 < line.size(); i += 2) {
      origin.push_back(static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16)));
    }
    std::cout << (quenlo::mcp::isAllowedOrigin(std::string_view(origin)) ? '1' : '0') << '\n';
  }
  return 0;
}
