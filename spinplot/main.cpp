// spinplot: disk write/read graph benchmark.
#include "spinplot/shell.h"

int main(int argc, char** argv) { return spinplot_main(argc, argv); }
