// The device's JSON object (every name present, unknown values null) and its summary line for
// each kind of storage.
#include "common/device_record.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "common/json_record.h"
#include "common/shell.h"

namespace {

// Builds sample device descriptions and checks both ways they are written out: as one line of text
// and as the "device" object of a JSON record. The samples are layered, starting from the
// all-unknown one or from the partition and overwriting what differs, so a change to a base also
// changes what the later samples must print. The JSON test writes its records to a real file in
// the working folder and reads them back, which needs the identity and the output file set before
// the first record is begun.
DeviceInfo unknown() {
  DeviceInfo info;
  memset(&info, 0, sizeof info);
  // Zero already means non-rotational, so the cleared struct would claim a known answer; -1 is the
  // value that becomes null in JSON.
  info.rotational = -1;
  return info;
}

DeviceInfo partition() {
  DeviceInfo info = unknown();
  info.found = true;
  snprintf(info.mount_point, sizeof info.mount_point, "/");
  snprintf(info.fs_type, sizeof info.fs_type, "ext4");
  snprintf(info.mount_options, sizeof info.mount_options, "rw,relatime");
  snprintf(info.source, sizeof info.source, "/dev/vda1");
  snprintf(info.block_device, sizeof info.block_device, "/dev/vda1");
  snprintf(info.disk, sizeof info.disk, "/dev/vda");
  // Pads 7 with zeros to 64 characters, the length of a SHA-256 in hex; the JSON test expects the
  // same 63 zeros and a 7.
  snprintf(info.serial_sha256, sizeof info.serial_sha256, "%064d", 7);
  info.logical_sector_bytes = 512;
  info.physical_sector_bytes = 512;
  info.rotational = 0;
  snprintf(info.scheduler, sizeof info.scheduler, "mq-deadline");
  snprintf(info.kind, sizeof info.kind, "block");
  return info;
}

// Takes the file system, source and serial hash from the partition. Block device and disk are the
// same here, so the summary line has no "on ..." part, unlike the partition's.
DeviceInfo loop_device() {
  DeviceInfo info = partition();
  snprintf(info.mount_point, sizeof info.mount_point, "/mnt/image");
  snprintf(info.block_device, sizeof info.block_device, "/dev/loop3");
  snprintf(info.disk, sizeof info.disk, "/dev/loop3");
  snprintf(info.backing_file, sizeof info.backing_file, "/var/disk.img");
  info.logical_sector_bytes = info.physical_sector_bytes = 4096;
  snprintf(info.scheduler, sizeof info.scheduler, "none");
  return info;
}

// Block device and disk stay empty and the sector sizes 0, so the summary line names the source
// instead and the JSON has nulls there.
DeviceInfo network() {
  DeviceInfo info = unknown();
  info.found = true;
  snprintf(info.mount_point, sizeof info.mount_point, "/mnt/nfs");
  snprintf(info.fs_type, sizeof info.fs_type, "nfs4");
  snprintf(info.source, sizeof info.source, "fs1:/export");
  snprintf(info.nfs_server, sizeof info.nfs_server, "fs1");
  snprintf(info.nfs_version, sizeof info.nfs_version, "4.2");
  snprintf(info.kind, sizeof info.kind, "network");
  return info;
}

DeviceInfo memory() {
  DeviceInfo info = unknown();
  info.found = true;
  snprintf(info.mount_point, sizeof info.mount_point, "/dev/shm");
  snprintf(info.fs_type, sizeof info.fs_type, "tmpfs");
  snprintf(info.source, sizeof info.source, "tmpfs");
  snprintf(info.kind, sizeof info.kind, "tmpfs");
  return info;
}

TEST(DeviceRecord, TheSummaryLineNamesWhatIsKnown) {
  const struct {
    DeviceInfo info;
    const char* line;
  } cases[] = {
      {partition(),
       "Device /dev/vda1 on /dev/vda (ext4, /, 512/512-byte sectors, non-rotational, "
       "mq-deadline)"},
      {loop_device(),
       "Device /dev/loop3 (ext4, /mnt/image, 4096/4096-byte sectors, non-rotational, none, "
       "backed by /var/disk.img)"},
      {network(), "Device fs1:/export (nfs4, /mnt/nfs, server fs1, version 4.2)"},
      {memory(), "Device tmpfs (tmpfs, /dev/shm, in memory, no disk)"},
      {unknown(), "Device of the test folder not found"},
  };
  for (const auto& c : cases) {
    char line[512];
    device_summary_text(c.info, line, sizeof line);
    EXPECT_STREQ(line, c.line);
  }
  // Cut to the buffer, never past it.
  char small[24];
  // 24 bytes hold 23 characters and the terminator, which ends the text right after "ext4".
  device_summary_text(loop_device(), small, sizeof small);
  EXPECT_STREQ(small, "Device /dev/loop3 (ext4");
}

TEST(DeviceRecord, TheJsonObjectHasEveryNameWithNullForWhatIsUnknown) {
  shell_set_identity("tester", "Version 9");
  const char* name = "device_record_test.jsonl";
  std::remove(name);
  json_set_file(name);
  // The order matters: the lines read back below are taken by position as partition, network and
  // unknown.
  for (const DeviceInfo& info : {partition(), network(), unknown()}) {
    JsonRecord* record = json_begin("result");
    ASSERT_NE(record, nullptr);
    json_device(record, info);
    ASSERT_TRUE(json_write(&record));
  }
  json_set_file(nullptr);
  std::ifstream in(name);
  std::string lines[3];
  for (std::string& line : lines) ASSERT_TRUE(std::getline(in, line));
  std::remove(name);
  // Compares the whole object, so a name added to or dropped from the record fails here until this
  // list is changed too. Rotational 0 must come out as false, not null.
  const nlohmann::json block = nlohmann::json::parse(lines[0])["device"];
  EXPECT_EQ(block, nlohmann::json::parse(R"({
      "mount_point": "/", "fs_type": "ext4", "mount_options": "rw,relatime",
      "block_device": "/dev/vda1", "disk": "/dev/vda", "backing_file": null, "model": null,
      "serial_sha256": ")" + std::string(63, '0') + R"(7",
      "logical_sector_bytes": 512, "physical_sector_bytes": 512, "rotational": false,
      "scheduler": "mq-deadline", "nfs_server": null, "nfs_version": null, "kind": "block"})"));
  const nlohmann::json net = nlohmann::json::parse(lines[1])["device"];
  EXPECT_EQ(net["nfs_server"], "fs1");
  EXPECT_EQ(net["nfs_version"], "4.2");
  EXPECT_TRUE(net["rotational"].is_null());
  EXPECT_TRUE(net["logical_sector_bytes"].is_null());
  EXPECT_TRUE(net["block_device"].is_null());
  const nlohmann::json none = nlohmann::json::parse(lines[2])["device"];
  // Without the size check an empty object would pass the loop below, as there would be no value
  // to look at.
  EXPECT_EQ(none.size(), block.size());
  for (const auto& [key, value] : none.items()) EXPECT_TRUE(value.is_null()) << key;
}

}  // namespace
