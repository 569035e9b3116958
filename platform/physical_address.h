// Where a word of this process lies in physical memory: the frame of its page from
// /proc/self/pagemap (frame numbers are given to CAP_SYS_ADMIN only; others read zeros), and
// the memory controller and module holding it where EDAC can tell.
#pragma once

#include <cstdint>

struct PhysicalPlace {
  bool known;
  uint64_t address;       // when known
  char why[160];          // when not known: why not ("... needs CAP_SYS_ADMIN")
  // EDAC's sysfs names controllers and their modules or ranks but gives no address ranges; a
  // place is named only when it is certain: one controller with one module that holds all of
  // the system's memory.
  bool edac_known;
  char controller[64];    // "mc0"
  char rank[128];         // the module's label, else its folder ("dimm0", "rank0", "csrow0")
};

// Reads the page's entry now; call it outside timed spans.
void physical_place(const void* address, PhysicalPlace* place);

// ---- test seam: sensors_test_roots (platform/sensors.h) sets the /proc and /sys read here, so
// a test gives a pagemap file and an EDAC tree of its own.
