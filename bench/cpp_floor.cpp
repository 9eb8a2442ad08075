// Start-up floor of a C++ program that writes through C stdio, as lurvo does:
// libstdc++ is loaded and relocated, and no stream objects are built.
#include <cstdio>
#include <memory>
#include <string>

int main(int, char** argv) {
  // From libstdc++ itself (operator new), so the linker keeps it.
  const auto name = std::make_unique<std::string>(argv[0]);
  std::fputs(name->empty() ? "" : "\n", stdout);
}
