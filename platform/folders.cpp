// The folders side of the files seam: free disk space, the device under a folder, the current
// folder. None of it passes through the failure seam; the programs read these to report them.
#include "platform/files.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

bool disk_free_space(const char* folder, DiskSpace* space) {
  struct statvfs info;
  if (statvfs(folder, &info) != 0) return false;
  space->free_to_caller = uint64_t(info.f_bavail) * info.f_frsize;
  space->total = uint64_t(info.f_blocks) * info.f_frsize;
  space->free_total = uint64_t(info.f_bfree) * info.f_frsize;
  return true;
}

bool disk_device_name(const char* folder, char* buffer, int size) {
  struct stat info;
  if (size <= 0 || stat(folder, &info) != 0) return false;
  // The mount whose device number matches names the device; fall back to major:minor.
  char name[256];
  snprintf(name, sizeof name, "%u-%u", major(info.st_dev), minor(info.st_dev));
  FILE* mounts = fopen("/proc/self/mountinfo", "r");
  if (mounts) {
    char line[1024];
    char wanted[32];
    snprintf(wanted, sizeof wanted, "%u:%u", major(info.st_dev), minor(info.st_dev));
    while (fgets(line, sizeof line, mounts)) {
      char id[32], source[256];
      if (sscanf(line, "%*s %*s %31s", id) != 1 || strcmp(id, wanted) != 0) continue;
      const char* dash = strstr(line, " - ");
      if (dash && sscanf(dash + 3, "%*s %255s", source) == 1) {
        const char* slash = strrchr(source, '/');
        snprintf(name, sizeof name, "%s", slash ? slash + 1 : source);
      }
      break;
    }
    fclose(mounts);
  }
  for (char* c = name; *c; ++c) {
    if (*c == ' ' || *c == ':') *c = '_';  // one word, and the colon is ours
  }
  int written = snprintf(buffer, size_t(size), "%s:", name);
  return written > 0 && written < size;
}

int current_folder(char* buffer, int size) {
  if (size <= 0 || !getcwd(buffer, size_t(size))) {
    if (size > 0) buffer[0] = 0;
    return 0;
  }
  return int(strlen(buffer));
}

bool set_current_folder(const char* path) { return chdir(path) == 0; }

void folder_with_separator(char* folder, int size) {
  size_t length = strlen(folder);
  if (length == 0 || folder[length - 1] == '/') return;
  if (int(length) + 1 < size) {
    folder[length] = '/';
    folder[length + 1] = 0;
  }
}
