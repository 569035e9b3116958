// Inside the platform layer: where /sys and /proc are read, so tests can stand a folder of
// their own in for either.
#pragma once

#include <string>

// "/sys" or the test's folder, with `path` ("/class/hwmon") appended.
std::string sys_path(const char* path);
std::string proc_path(const char* path);
// True while a test's folder stands for /sys.
bool sys_root_faked();
void set_machine_roots(const char* sys_root, const char* proc_root);
