// The roots of /sys and /proc, the real ones unless a test set its own.
#include "platform/machine_roots.h"

namespace {
std::string sys_root, proc_root;  // empty: the real ones
}

std::string sys_path(const char* path) { return (sys_root.empty() ? "/sys" : sys_root) + path; }
std::string proc_path(const char* path) {
  return (proc_root.empty() ? "/proc" : proc_root) + path;
}
bool sys_root_faked() { return !sys_root.empty(); }
void set_machine_roots(const char* sys, const char* proc) {
  sys_root = sys ? sys : "";
  proc_root = proc ? proc : "";
}
