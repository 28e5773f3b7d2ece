// The floor for one `kx590 --convert` from exec to exit: a C++ program that prints one line,
// built and linked as the program is (the same compiler, flags and libstdc++).
#include <iostream>

int main() {
    std::cout << "309.76\n";
    return 0;
}
