// mediarun: the disk, CD, DVD and network file write and read speed test.
#include "mediarun/shell.h"

int main(int argc, char** argv) { return mediarun_main(argc, argv); }
