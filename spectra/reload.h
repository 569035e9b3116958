// Reading the log back: the entries are found by their title lines and shown one at a time, with
// "Search for another graph?" between them. An entry the tables cannot hold (headers missing,
// passes outside 1 to 12, a size not in the ladder, a memory field out of range, a cell that is
// not a number of seven characters, a row running past its cells) is skipped and changes
// nothing; it still counts in the entry numbers.
#pragma once

#include <cstddef>

// Reads the log file_name (relative to the current folder) and shows its entries. wanted_entry
// 0 asks the person at the desktop after each entry; a batch gives the entry it wants and the
// question is answered Yes until that entry, then No. 1 when the file was read, 0 when it could
// not be ("Cannot open graph log file") or the build refused an entry of a later version.
int reload_graph(const char* file_name, int wanted_entry = 0);
// The same on a log already in memory (the fuzz target's way in); file_name is for the texts.
int reload_text(const char* text, size_t length, const char* file_name, int wanted_entry);

extern int shown_entry;  // the number of the entry the last reload left on screen, 0 none
