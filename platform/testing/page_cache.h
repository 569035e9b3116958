// Test support for what the page cache holds: the pages of a file that are resident, and a
// disk whose logical sector is larger than the smallest block the programs transfer (a loop
// device over a file, with --sector-size 4096 and ext4 on it), made and mounted for one test
// and taken down again. Making the device needs root and losetup; a test that cannot have one
// says why and skips.
#pragma once

#include <cstdint>
#include <string>

// Pages of the file in the page cache now (mincore on a read-only mapping that is never
// touched); -1 when the file cannot be looked at. The answer is the cache's only for a file
// the caller owns or may write.
long resident_pages(const std::string& path);

struct SectorLoopDevice {
  std::string image;        // the backing file
  std::string device;       // "/dev/loop3"
  std::string mount_point;  // where its ext4 file system is mounted

  // A fresh device of `mb` MB with 4096-byte sectors, its image and mount point under
  // `folder`. False with the reason in *why when this machine cannot make one (not root, no
  // losetup, no loop devices); whatever was made by then is taken down.
  bool make(const std::string& folder, int mb, std::string* why);
  // Unmounts, detaches and removes the image; done again by the destructor, harmless twice.
  void take_down();
  ~SectorLoopDevice() { take_down(); }

  // Bytes the device has read from its backing file since it was made (its block statistics).
  uint64_t bytes_read() const;
};
