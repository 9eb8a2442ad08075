// What any C++ program of this build loads: the baseline of the loaded-object
// checks, with the same compiler, flags and runtimes as the programs.
#include <iostream>

int main() { std::cout << "hello\n"; }
