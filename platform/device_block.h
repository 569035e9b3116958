// The block side of a folder's device, from sysfs under a root (the live system's is ""):
// inside the platform layer only, for device_info.cpp and its tests.
#pragma once

#include <string>

struct DeviceInfo;

// From the mount's device number, or from its source when the number names no block device
// (btrfs and other file systems with anonymous numbers), the block device, its disk and the
// disk's attributes into *info. False when no block device was found. `live`: the root is the
// running system's, whose device nodes can be looked up.
bool fill_block_device(const std::string& root, bool live, unsigned number_major,
                       unsigned number_minor, const char* source, DeviceInfo* info);

// The active scheduler of a queue's scheduler attribute: the bracketed name of
// "none [mq-deadline] kyber", or the only one listed. False when there is none.
bool active_scheduler(const char* attribute, char* out, int size);
