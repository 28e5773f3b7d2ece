#include "runtime/run_program.hpp"

int main() { return 0; }
