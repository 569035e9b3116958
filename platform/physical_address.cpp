// Physical addresses from the pagemap, and the EDAC controller and module that hold them.
#include "platform/physical_address.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/machine_roots.h"

namespace {

constexpr uint64_t page_present = uint64_t(1) << 63;
constexpr uint64_t page_swapped = uint64_t(1) << 62;
constexpr uint64_t frame_mask = (uint64_t(1) << 55) - 1;  // bits 0-54

std::string first_line(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line;
}

long long memory_total_mb() {
  std::ifstream in(proc_path("/meminfo"));
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, 9, "MemTotal:") == 0) return atoll(line.c_str() + 9) / 1024;
  return -1;
}

bool numbered_folder(const std::string& name, const char* prefix) {
  const size_t n = strlen(prefix);
  return name.size() > n && name.compare(0, n, prefix) == 0 &&
         name.find_first_not_of("0123456789", n) == std::string::npos;
}

// The one controller and its one memory unit, when that is all EDAC lists and it holds all the
// memory the system has.
void edac_place(PhysicalPlace* place) {
  place->edac_known = false;
  std::error_code ec;
  struct Unit {
    std::string controller;
    std::filesystem::path folder;
  };
  std::vector<Unit> units;
  int controllers = 0;
  for (const auto& mc : std::filesystem::directory_iterator(sys_path("/devices/system/edac/mc"), ec)) {
    if (!numbered_folder(mc.path().filename().string(), "mc")) continue;
    ++controllers;
    // Modules (dimmN), or ranks (rankN) where the driver counts those, or the old csrowN.
    for (const char* kind : {"dimm", "rank", "csrow"}) {
      const size_t before = units.size();
      std::error_code ec2;
      for (const auto& unit : std::filesystem::directory_iterator(mc.path(), ec2))
        if (numbered_folder(unit.path().filename().string(), kind))
          units.push_back({mc.path().filename().string(), unit.path()});
      if (units.size() > before) break;
    }
  }
  if (controllers != 1 || units.size() != 1) return;
  const Unit& u = units[0];
  std::string size = first_line(u.folder / "size");  // MB
  if (size.empty()) size = first_line(u.folder / "size_mb");
  const long long total = memory_total_mb();
  if (size.empty() || total <= 0 || atoll(size.c_str()) < total) return;
  std::string label = first_line(u.folder / "dimm_label");
  if (label.empty()) label = first_line(u.folder / "ch0_dimm_label");
  if (label.empty()) label = u.folder.filename().string();
  snprintf(place->controller, sizeof place->controller, "%s", u.controller.c_str());
  snprintf(place->rank, sizeof place->rank, "%s", label.c_str());
  place->edac_known = true;
}

}  // namespace

void physical_place(const void* address, PhysicalPlace* place) {
  place->known = false;
  place->address = 0;
  place->why[0] = 0;
  place->controller[0] = place->rank[0] = 0;
  place->edac_known = false;
  const std::string path = proc_path("/self/pagemap");
  const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
  const uint64_t virtual_address = reinterpret_cast<uintptr_t>(address);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    snprintf(place->why, sizeof place->why, "cannot read %s: %s", path.c_str(), strerror(errno));
    return;
  }
  uint64_t entry = 0;
  const ssize_t got = pread(fd, &entry, sizeof entry, off_t(virtual_address / page * sizeof entry));
  const int read_errno = errno;
  close(fd);
  if (got != ssize_t(sizeof entry)) {
    snprintf(place->why, sizeof place->why, "cannot read %s: %s", path.c_str(),
             got < 0 ? strerror(read_errno) : "short read");
    return;
  }
  if (!(entry & page_present)) {
    snprintf(place->why, sizeof place->why, "the page is %s",
             entry & page_swapped ? "swapped out" : "not in memory");
    return;
  }
  const uint64_t frame = entry & frame_mask;
  if (frame == 0) {
    // The kernel hides frame numbers from processes without CAP_SYS_ADMIN.
    snprintf(place->why, sizeof place->why,
             "/proc/self/pagemap gives frame numbers only with CAP_SYS_ADMIN (run as root)");
    return;
  }
  place->known = true;
  place->address = frame * page + virtual_address % page;
  edac_place(place);
}
