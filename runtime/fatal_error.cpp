/*
 * Turns errors and the normal end into exceptions, so neither returns.
 */
#include "runtime/fatal_error.hpp"

namespace kx590 {

void fatal_error(int number) { throw RunTimeError{number}; }

void end_program() { throw ProgramEnd{ProgramEnd::How::normal}; }

}  // namespace kx590
