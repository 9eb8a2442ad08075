// Start-up baseline: the smallest dynamically linked C++ program that writes.
#include <iostream>

int main() { std::cout << "hello\n"; }
