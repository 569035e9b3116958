// The device's JSON object and summary line; see device_record.h.
#include "common/device_record.h"

#include <cstdio>
#include <cstring>

#include "common/json_record.h"
#include "common/summary.h"

namespace {

// The value is read only when the device is known, and an empty text counts as unknown, so the key
// is written either way and a reader never meets "".
void text_or_null(JsonRecord* record, const char* key, const char* value, bool known) {
  if (known && value[0])
    json_text(record, key, value);
  else
    json_null(record, key);
}

// Zero and negative sizes count as unknown and become null, so no record shows a sector of 0
// bytes.
void integer_or_null(JsonRecord* record, const char* key, int value, bool known) {
  if (known && value > 0)
    json_integer(record, key, value);
  else
    json_null(record, key);
}

// Appends ", part" (or "part" first) to the text between the brackets.
void add_part(char* out, size_t size, size_t* used, const char* part) {
  // Once a part has been cut off, *used is at or past size and every later part is dropped; an
  // empty part adds no stray comma.
  if (*used >= size || !part[0]) return;
  // The character before the end decides the separator, so the caller must have put at least one
  // there. After "Device sda (" used is 12: "ext4" goes in bare and makes it 16, then "/" goes in
  // as ", /" and makes it 19.
  const int n = snprintf(out + *used, size - *used, "%s%s", out[*used - 1] == '(' ? "" : ", ",
                         part);
  // snprintf returns the full length even when it cuts the text. With size 20 and used 16, a part
  // needing 10 characters leaves used at 26, which marks the buffer as full.
  if (n > 0) *used += size_t(n);
}

}  // namespace

void json_device(JsonRecord* record, const DeviceInfo& info) {
  const bool known = info.found;
  const struct {
    const char* key;
    const char* value;
  } texts[] = {
      {"device.mount_point", info.mount_point},   {"device.fs_type", info.fs_type},
      {"device.mount_options", info.mount_options}, {"device.block_device", info.block_device},
      {"device.disk", info.disk},                 {"device.backing_file", info.backing_file},
      {"device.model", info.model},               {"device.serial_sha256", info.serial_sha256},
  };
  for (const auto& t : texts) text_or_null(record, t.key, t.value, known);
  integer_or_null(record, "device.logical_sector_bytes", info.logical_sector_bytes, known);
  integer_or_null(record, "device.physical_sector_bytes", info.physical_sector_bytes, known);
  // A negative value means unknown, so it must become null and not false.
  if (known && info.rotational >= 0)
    json_flag(record, "device.rotational", info.rotational == 1);
  else
    json_null(record, "device.rotational");
  text_or_null(record, "device.scheduler", info.scheduler, known);
  text_or_null(record, "device.nfs_server", info.nfs_server, known);
  text_or_null(record, "device.nfs_version", info.nfs_version, known);
  text_or_null(record, "device.kind", info.kind, known);
}

void device_summary_text(const DeviceInfo& info, char* out, size_t size) {
  if (!info.found) {
    snprintf(out, size, "Device of the test folder not found");
    return;
  }
  const char* name = info.block_device[0] ? info.block_device
                     : info.source[0]     ? info.source
                                          : info.fs_type;
  int n = snprintf(out, size, "Device %s", name);
  // The disk is named only when it differs from the block device, so a file system on a whole disk
  // doesn't show the same name twice.
  if (info.disk[0] && strcmp(info.disk, info.block_device) != 0 && n > 0 && size_t(n) < size)
    n += snprintf(out + n, size - size_t(n), " on %s", info.disk);
  // Room is needed for the space, the bracket and the terminator; otherwise the line ends after
  // the name.
  if (n <= 0 || size_t(n) + 2 >= size) return;
  size_t used = size_t(n);
  out[used++] = ' ';
  out[used++] = '(';
  out[used] = 0;
  char part[device_path_size + 32];
  add_part(out, size, &used, info.fs_type);
  add_part(out, size, &used, info.mount_point);
  if (info.logical_sector_bytes > 0 && info.physical_sector_bytes > 0)
    snprintf(part, sizeof part, "%d/%d-byte sectors", info.logical_sector_bytes,
             info.physical_sector_bytes);
  else if (info.logical_sector_bytes > 0)
    snprintf(part, sizeof part, "%d-byte logical sectors", info.logical_sector_bytes);
  else
    part[0] = 0;
  add_part(out, size, &used, part);
  add_part(out, size, &used, info.rotational == 1   ? "rotational"
                             : info.rotational == 0 ? "non-rotational"
                                                    : "");
  add_part(out, size, &used, info.scheduler);
  snprintf(part, sizeof part, "%s%s", info.backing_file[0] ? "backed by " : "", info.backing_file);
  add_part(out, size, &used, part);
  snprintf(part, sizeof part, "%s%s", info.nfs_server[0] ? "server " : "", info.nfs_server);
  add_part(out, size, &used, part);
  snprintf(part, sizeof part, "%s%s", info.nfs_version[0] ? "version " : "", info.nfs_version);
  add_part(out, size, &used, part);
  if (strcmp(info.kind, "tmpfs") == 0) add_part(out, size, &used, "in memory, no disk");
  if (strcmp(info.kind, "overlay") == 0) add_part(out, size, &used, "layers over other folders");
  // A text that was cut off fails this test and stays without its closing bracket.
  if (used + 1 < size) {
    out[used++] = ')';
    out[used] = 0;
  }
}

void summary_device(const DeviceInfo& info) {
  char line[512];
  device_summary_text(info, line, sizeof line);
  // Passed through "%s" because a mount point or file name may hold a percent sign.
  summary_line("%s", line);
}
