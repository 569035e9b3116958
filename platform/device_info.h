// What the files of a folder are written to: the mount holding the folder (its point, file
// system type and options), the block device under the file system and the disk that device
// is on through partitions, device mapper, RAID and loop devices, with the disk's model, a
// hash of its serial number, sector sizes, rotation and queue scheduler; for a network file
// system its server and protocol version. A disk figure is read against these.
//
// A value the system does not give is left unknown (an empty text, 0, -1), never guessed.
#pragma once

constexpr int device_path_size = 4096;  // a Linux path
constexpr int device_name_size = 256;   // a device node, a model, a server's name

struct DeviceInfo {
  bool found;                               // a mount holds the folder; else all is unknown
  char mount_point[device_path_size];
  char fs_type[64];                         // "ext4", "nfs4", "tmpfs"
  char mount_options[1024];                 // the mount's and the file system's, as findmnt shows
  char source[device_path_size];            // the mount's source: "/dev/vda1", "srv:/export"
  char block_device[device_name_size];      // "/dev/vda1"
  char disk[device_name_size];              // "/dev/vda"; a loop device is its own disk
  char backing_file[device_path_size];      // of a loop device
  char model[device_name_size];
  char serial_sha256[65];                   // 64 hex digits; the serial itself is never kept
  int logical_sector_bytes;                 // 0: unknown
  int physical_sector_bytes;                // 0: unknown
  int rotational;                           // 1, 0; -1: unknown
  char scheduler[32];                       // the active one: "mq-deadline", "none"
  char nfs_server[device_name_size];        // nfs, nfs4, cifs
  char nfs_version[16];                     // "4.2", "3.1.1" (the mount's vers=)
  char kind[16];                            // "block", "tmpfs", "overlay", "network", "other"
};

// Fills *info for the file system holding `folder` (the innermost mount over it). False, with
// found false and every value unknown, when the folder cannot be resolved or no mount holds it.
bool device_info_query(const char* folder, DeviceInfo* info);

// Test seam: a folder standing in for the system's root, holding proc/self/mountinfo and sys/
// (class/block, dev/block). The folder asked about is then a path of that system, taken as
// given, and device nodes are named from the kernel's names. Null or empty: the live system.
void device_info_set_root(const char* root);
