// The block device under a file system and the disk it is on, from sysfs: a partition's disk
// is the folder above it in the device tree; a stacked device (device mapper, RAID) with one
// member is followed down to that member; one with several members (a RAID set, a volume over
// several disks) is itself the disk, because no single disk holds the data. See device_block.h.
#include "platform/device_block.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <blkid/blkid.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/device_info.h"

namespace {

constexpr int max_stack_depth = 16;  // device mapper over RAID over ...; a loop in sysfs ends here

// Up to size - 1 bytes of a file, spaces and line ends trimmed at both ends. False when the
// file cannot be read or holds nothing but spaces.
bool read_attribute(const std::string& path, char* out, size_t size) {
  out[0] = 0;
  FILE* file = fopen(path.c_str(), "re");
  if (!file) return false;
  const size_t got = fread(out, 1, size - 1, file);
  fclose(file);
  out[got] = 0;
  size_t end = got;
  while (end > 0 && isspace(static_cast<unsigned char>(out[end - 1]))) --end;
  out[end] = 0;
  size_t begin = 0;
  while (out[begin] && isspace(static_cast<unsigned char>(out[begin]))) ++begin;
  memmove(out, out + begin, end - begin + 1);
  return out[0] != 0;
}

int read_number(const std::string& path) {
  char text[32];
  if (!read_attribute(path, text, sizeof text)) return -1;
  char* end = nullptr;
  const long value = strtol(text, &end, 10);
  return end != text && *end == 0 && value >= 0 && value <= INT_MAX ? int(value) : -1;
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string base_name(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct Sysfs {
  std::string root;
  bool live;

  std::string block(const std::string& name) const { return root + "/sys/class/block/" + name; }

  // The kernel's name of the block device numbered major:minor ("vda1", "dm-0"); empty if none.
  std::string name_of(unsigned number_major, unsigned number_minor) const {
    char link[64];
    snprintf(link, sizeof link, "/sys/dev/block/%u:%u", number_major, number_minor);
    char target[PATH_MAX];
    const ssize_t length = readlink((root + link).c_str(), target, sizeof target - 1);
    if (length <= 0) return "";
    target[length] = 0;
    const std::string name = base_name(target);
    return exists(block(name) + "/dev") ? name : "";
  }

  // The disk a partition belongs to: the device folder above the partition's.
  std::string partition_disk(const std::string& name) const {
    if (!exists(block(name) + "/partition")) return "";
    char* real = realpath(block(name).c_str(), nullptr);
    if (!real) return "";
    std::string folder = real;
    free(real);
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos || slash == 0) return "";
    folder.resize(slash);
    return exists(folder + "/dev") ? base_name(folder) : "";
  }

  std::vector<std::string> members(const std::string& name) const {
    std::vector<std::string> names;
    DIR* folder = opendir((block(name) + "/slaves").c_str());
    if (!folder) return names;
    while (const dirent* entry = readdir(folder)) {
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    }
    closedir(folder);
    return names;
  }

  // The device node of a block device. On the live system it is looked up (libblkid finds the
  // node of the device number); under a stand-in root it is named after the kernel's name, as
  // udev names it ('!' in a kernel name stands for '/').
  std::string node(const std::string& name) const {
    std::string named = "/dev/" + name;
    for (char& c : named) c = c == '!' ? '/' : c;
    if (!live) return named;
    char number[32];
    unsigned number_major = 0, number_minor = 0;
    if (!read_attribute(block(name) + "/dev", number, sizeof number) ||
        sscanf(number, "%u:%u", &number_major, &number_minor) != 2)
      return "";
    const dev_t device = makedev(number_major, number_minor);
    if (char* found = blkid_devno_to_devname(device)) {
      std::string path = found;
      free(found);
      return path;
    }
    struct stat info;
    return stat(named.c_str(), &info) == 0 && S_ISBLK(info.st_mode) && info.st_rdev == device
               ? named
               : "";
  }
};

void copy_text(char* out, size_t size, const std::string& text) {
  snprintf(out, size, "%s", text.c_str());
}

// The serial as the disk reports it: a block attribute (virtio, NVMe through its controller,
// MMC), or the unit serial number page of a SCSI or ATA disk (a 4-byte header, then the serial).
bool disk_serial(const Sysfs& sys, const std::string& disk, char* out, size_t size) {
  const std::string folder = sys.block(disk);
  if (read_attribute(folder + "/serial", out, size) ||
      read_attribute(folder + "/device/serial", out, size))
    return true;
  unsigned char page[260];
  FILE* file = fopen((folder + "/device/vpd_pg80").c_str(), "re");
  if (!file) return false;
  const size_t got = fread(page, 1, sizeof page, file);
  fclose(file);
  if (got < 4) return false;
  size_t length = page[3];
  if (length > got - 4) length = got - 4;
  if (length > size - 1) length = size - 1;
  size_t begin = 4, end = 4 + length;
  while (begin < end && (page[begin] == ' ' || page[begin] == 0)) ++begin;
  while (end > begin && (page[end - 1] == ' ' || page[end - 1] == 0)) --end;
  memcpy(out, page + begin, end - begin);
  out[end - begin] = 0;
  return out[0] != 0;
}

// The serial's SHA-256 in hex: the same disk is recognised across runs and machines' results,
// and the serial itself never leaves the machine.
void hash_serial(const char* serial, char* out, size_t size) {
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray(serial), QCryptographicHash::Sha256).toHex();
  snprintf(out, size, "%s", digest.constData());
}

}  // namespace

bool active_scheduler(const char* attribute, char* out, int size) {
  out[0] = 0;
  const char* open = strchr(attribute, '[');
  const char* close = open ? strchr(open, ']') : nullptr;
  if (open && close && close > open + 1) {
    snprintf(out, size_t(size), "%.*s", int(close - open - 1), open + 1);
    return true;
  }
  // A queue without a choice (a bio-based device mapper target) lists only what it uses.
  if (!open && attribute[0] && !strchr(attribute, ' ')) {
    snprintf(out, size_t(size), "%s", attribute);
    return true;
  }
  return false;
}

bool fill_block_device(const std::string& root, bool live, unsigned number_major,
                       unsigned number_minor, const char* source, DeviceInfo* info) {
  const Sysfs sys{root, live};
  std::string name = number_major != 0 ? sys.name_of(number_major, number_minor) : "";
  if (name.empty() && strncmp(source, "/dev/", 5) == 0) {
    struct stat node;
    if (live && stat(source, &node) == 0 && S_ISBLK(node.st_mode))
      name = sys.name_of(major(node.st_rdev), minor(node.st_rdev));
    if (name.empty() && exists(sys.block(base_name(source)) + "/dev")) name = base_name(source);
  }
  if (name.empty()) return false;
  copy_text(info->block_device, sizeof info->block_device, sys.node(name));

  // The queue the file system's requests enter: a partition's is its disk's.
  const std::string parent = sys.partition_disk(name);
  const std::string whole = parent.empty() ? name : parent;
  std::string disk = whole;
  for (int depth = 0; depth < max_stack_depth; ++depth) {
    const std::vector<std::string> below = sys.members(disk);
    if (below.size() != 1) break;
    const std::string member_disk = sys.partition_disk(below[0]);
    disk = member_disk.empty() ? below[0] : member_disk;
  }
  copy_text(info->disk, sizeof info->disk, sys.node(disk));

  const std::string queue = sys.block(whole) + "/queue/";
  const int logical = read_number(queue + "logical_block_size");
  const int physical = read_number(queue + "physical_block_size");
  info->logical_sector_bytes = logical > 0 ? logical : 0;
  info->physical_sector_bytes = physical > 0 ? physical : 0;
  // Rotation and scheduling are the disk's: a stacked device passes requests down to it.
  const std::string disk_folder = sys.block(disk);
  const int rotational = read_number(disk_folder + "/queue/rotational");
  info->rotational = rotational == 0 || rotational == 1 ? rotational : -1;
  char text[device_path_size];
  if (read_attribute(disk_folder + "/queue/scheduler", text, sizeof text))
    active_scheduler(text, info->scheduler, sizeof info->scheduler);
  read_attribute(disk_folder + "/loop/backing_file", info->backing_file, sizeof info->backing_file);
  read_attribute(disk_folder + "/device/model", info->model, sizeof info->model);
  char serial[device_name_size];
  if (disk_serial(sys, disk, serial, sizeof serial))
    hash_serial(serial, info->serial_sha256, sizeof info->serial_sha256);
  memset(serial, 0, sizeof serial);
  return true;
}
