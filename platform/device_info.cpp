// The mount holding a folder, read with libmount from the mount table the kernel gives this
// process (/proc/self/mountinfo), and what kind of storage it is; the block side is in
// device_block.cpp. See device_info.h.
#include "platform/device_info.h"

#include <libmount/libmount.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/device_block.h"

namespace {

std::string root_prefix;  // "" : the live system

// The innermost mount over `path`: the last mounted on the path itself or the nearest folder
// above it. Matched as text, as the table lists targets, so a stand-in table needs no such
// folders on this machine.
libmnt_fs* innermost_mount(libmnt_table* table, std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  for (;;) {
    if (libmnt_fs* fs = mnt_table_find_target(table, path.c_str(), MNT_ITER_BACKWARD)) return fs;
    if (path == "/") return nullptr;
    const size_t slash = path.rfind('/');
    path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
  }
}

void copy_text(char* out, size_t size, const char* text) { snprintf(out, size, "%s", text ? text : ""); }

bool one_of(const char* text, const char* const* names) {
  for (; *names; ++names) {
    if (strcmp(text, *names) == 0) return true;
  }
  return false;
}

const char* const server_types[] = {"nfs", "nfs4", "cifs", "smb3", nullptr};

// The server of an NFS source ("server:/export", "[fe80::1]:/export") or an SMB one
// ("//server/share").
void source_server(const char* source, char* out, size_t size) {
  out[0] = 0;
  const char* begin = source;
  const char* end = nullptr;
  if (strncmp(source, "//", 2) == 0) {
    begin = source + 2;
    end = strchr(begin, '/');
    if (!end) end = begin + strlen(begin);
  } else if (source[0] == '[') {
    begin = source + 1;
    end = strchr(begin, ']');
  } else {
    end = strchr(source, ':');
  }
  if (end && end > begin) snprintf(out, size, "%.*s", int(end - begin), begin);
}

void network_details(libmnt_fs* fs, DeviceInfo* info) {
  if (!one_of(info->fs_type, server_types)) return;
  source_server(info->source, info->nfs_server, sizeof info->nfs_server);
  // The kernel lists the version it agreed on with the server among the mount's options.
  for (const char* name : {"vers", "nfsvers"}) {
    char* value = nullptr;
    size_t length = 0;
    if (mnt_fs_get_option(fs, name, &value, &length) == 0 && value && length > 0 &&
        length < sizeof info->nfs_version) {
      snprintf(info->nfs_version, sizeof info->nfs_version, "%.*s", int(length), value);
      return;
    }
  }
}

}  // namespace

void device_info_set_root(const char* root) { root_prefix = root ? root : ""; }

bool device_info_query(const char* folder, DeviceInfo* info) {
  memset(info, 0, sizeof *info);
  info->rotational = -1;
  const bool live = root_prefix.empty();
  std::string path;
  if (live) {
    char* real = realpath(folder, nullptr);
    if (!real) return false;
    path = real;
    free(real);
  } else {
    path = folder ? folder : "";
  }
  if (path.empty() || path[0] != '/') return false;

  libmnt_table* table = mnt_new_table();
  if (!table) return false;
  const std::string mountinfo = root_prefix + "/proc/self/mountinfo";
  libmnt_fs* fs = mnt_table_parse_file(table, mountinfo.c_str()) == 0
                      ? innermost_mount(table, path)
                      : nullptr;
  if (fs) {
    info->found = true;
    copy_text(info->mount_point, sizeof info->mount_point, mnt_fs_get_target(fs));
    copy_text(info->fs_type, sizeof info->fs_type, mnt_fs_get_fstype(fs));
    copy_text(info->mount_options, sizeof info->mount_options, mnt_fs_get_options(fs));
    copy_text(info->source, sizeof info->source, mnt_fs_get_source(fs));
    const dev_t number = mnt_fs_get_devno(fs);
    const char* kind = "other";
    if (strcmp(info->fs_type, "tmpfs") == 0) {
      kind = "tmpfs";
    } else if (strcmp(info->fs_type, "overlay") == 0) {
      kind = "overlay";
    } else if (mnt_fs_is_netfs(fs)) {
      kind = "network";
      network_details(fs, info);
    } else if (fill_block_device(root_prefix, live, major(number), minor(number), info->source,
                                 info)) {
      kind = "block";
    }
    copy_text(info->kind, sizeof info->kind, kind);
  }
  mnt_unref_table(table);
  return info->found;
}
