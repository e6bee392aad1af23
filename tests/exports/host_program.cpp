// The host program of host_program.c, compiled as C++.
#include "host_program.c"
