// flopgrind: the SSE/SSE2 floating-point reliability test.
#include "flopgrind/shell.h"

int main(int argc, char** argv) { return flopgrind_main(argc, argv); }
