// wordgrind: the 64-bit integer bus and memory reliability test.
#include "wordgrind/shell.h"

int main(int argc, char** argv) { return wordgrind_main(argc, argv); }
