// Page residency and a 4096-byte-sector loop device for the tests; see page_cache.h.
#include "platform/testing/page_cache.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Output and exit status of a shell command, its error stream joined to its output.
std::string command_output(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) {
    *status = -1;
    return out;
  }
  char chunk[512];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, got);
  *status = pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Makes text one shell word. An inner quote closes the string, adds an escaped quote and opens it
// again: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// "/dev/loop3" gives "loop3", the name /sys/block uses.
std::string device_name(const std::string& device) {
  const size_t slash = device.rfind('/');
  return slash == std::string::npos ? device : device.substr(slash + 1);
}

}  // namespace

long resident_pages(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  long count = -1;
  if (fstat(fd, &info) == 0) {
    count = 0;
    const size_t size = size_t(info.st_size);
    const long page = sysconf(_SC_PAGESIZE);
    // mmap refuses a length of 0, so an empty file is not mapped and counts 0 pages.
    void* map = size ? mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0) : nullptr;
    if (size && map == MAP_FAILED) {
      count = -1;
    } else if (size) {
      // Rounded up, as mincore fills one byte per page: 5000 bytes with 4096-byte pages need 2.
      std::vector<unsigned char> pages((size + size_t(page) - 1) / size_t(page));
      if (mincore(map, size, pages.data()) != 0) count = -1;
      // The lowest bit says whether the page is resident; mincore leaves the others without a
      // fixed meaning.
      for (size_t i = 0; count >= 0 && i < pages.size(); ++i) count += pages[i] & 1;
      munmap(map, size);
    }
  }
  close(fd);
  return count;
}

// Each member is set as its step is reached, which tells take_down what to undo when a later step
// fails.
bool SectorLoopDevice::make(const std::string& folder, int mb, std::string* why) {
  if (geteuid() != 0) {
    *why = "needs root: it makes, formats and mounts a loop device";
    return false;
  }
  int status = 0;
  command_output("command -v losetup && command -v mkfs.ext4", &status);
  if (status != 0) {
    *why = "losetup or mkfs.ext4 is not installed";
    return false;
  }
  image = folder + "/sector4096.img";
  const int fd = open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // ftruncate gives the image its size without writing the blocks.
  if (fd < 0 || ftruncate(fd, off_t(mb) * 1048576) != 0) {
    if (fd >= 0) close(fd);
    *why = "cannot make the image " + image;
    take_down();
    return false;
  }
  close(fd);
  const std::string made =
      command_output("losetup --sector-size 4096 --direct-io=on -f --show " + quoted(image), &status);
  // --show prints the new device's path. Error text is joined to the output, so the prefix is
  // checked as well as the status.
  if (status != 0 || made.rfind("/dev/loop", 0) != 0) {
    *why = "losetup could not make a loop device: " + made;
    take_down();
    return false;
  }
  device = made;
  std::ifstream sector("/sys/block/" + device_name(device) + "/queue/logical_block_size");
  int sector_bytes = 0;
  sector >> sector_bytes;
  // A size that could not be read stays 0 and fails here too.
  if (sector_bytes != 4096) {
    *why = device + " has " + std::to_string(sector_bytes) + "-byte sectors, not 4096";
    take_down();
    return false;
  }
  const std::string formatted = command_output("mkfs.ext4 -q -F " + quoted(device), &status);
  // Set before the mount is tried, so a failure still gets the folder removed.
  mount_point = folder + "/sector4096";
  mkdir(mount_point.c_str(), 0755);
  if (status != 0 || mount(device.c_str(), mount_point.c_str(), "ext4", 0, nullptr) != 0) {
    *why = "cannot format or mount " + device + ": " + formatted;
    take_down();
    return false;
  }
  return true;
}

void SectorLoopDevice::take_down() {
  // Undone in the reverse order of make, since the mount holds the device and the device holds the
  // image. Clearing each name makes a second call do nothing.
  if (!mount_point.empty()) {
    // A busy file system refuses a plain unmount; MNT_DETACH takes it out of the tree now and
    // finishes once it is no longer in use.
    if (umount2(mount_point.c_str(), 0) != 0) umount2(mount_point.c_str(), MNT_DETACH);
    rmdir(mount_point.c_str());
    mount_point.clear();
  }
  if (!device.empty()) {
    int status = 0;
    command_output("losetup -d " + quoted(device), &status);
    device.clear();
  }
  if (!image.empty()) {
    unlink(image.c_str());
    image.clear();
  }
}

uint64_t SectorLoopDevice::bytes_read() const {
  // The third field of the statistics counts 512-byte sectors read, whatever the sector size.
  std::ifstream stat("/sys/block/" + device_name(device) + "/stat");
  // Statistics that cannot be read give 0. A third field of 16 gives 8192 bytes.
  uint64_t reads = 0, merged = 0, sectors = 0;
  stat >> reads >> merged >> sectors;
  return sectors * 512;
}
