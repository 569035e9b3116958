// lanex: SSE/SSE2 memory reading speed test.
#include "lanex/shell.h"

int main(int argc, char** argv) { return lanex_main(argc, argv); }
