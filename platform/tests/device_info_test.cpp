// The device under a folder through a stand-in system: a mount table and a sysfs tree of
// block devices written to a temporary folder, as the kernel lays them out (device folders
// under sys/devices, partitions inside their disk's folder, links in sys/class/block and
// sys/dev/block, a stacked device's members in its slaves folder). The tree holds a RAID set
// (md0 over sda1 and sdb1) with a partition on it, a device mapper target over a partition,
// a virtio disk, a loop device, network, memory and overlay mounts.
#include "platform/device_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
  ASSERT_TRUE(out.good()) << path;
}

// A serial number page as a SCSI or ATA disk gives it: 4-byte header, the serial padded.
std::string unit_serial_page(const std::string& serial) {
  const std::string padded = "    " + serial;
  return std::string("\0\x80\0", 3) + char(padded.size()) + padded;
}

struct FakeSystem {
  fs::path root;

  FakeSystem() {
    char name[] = "/tmp/device_tree_XXXXXX";
    EXPECT_NE(mkdtemp(name), nullptr);
    root = name;
  }
  ~FakeSystem() {
    device_info_set_root(nullptr);
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // A block device at `where` under sys/devices ("pci0000:00/.../block/sda/sda1"), numbered
  // `number`, with the links the kernel makes for it.
  fs::path device(const std::string& where, const std::string& number) {
    const fs::path folder = root / "sys/devices" / where;
    const std::string name = folder.filename();
    write_file(folder / "dev", number + "\n");
    fs::create_directories(root / "sys/class/block");
    fs::create_directories(root / "sys/dev/block");
    fs::create_directory_symlink("../../devices/" + where, root / "sys/class/block" / name);
    fs::create_directory_symlink("../../devices/" + where, root / "sys/dev/block" / number);
    return folder;
  }
  void queue(const fs::path& folder, int logical, int physical, int rotational,
             const std::string& scheduler) {
    write_file(folder / "queue/logical_block_size", std::to_string(logical) + "\n");
    write_file(folder / "queue/physical_block_size", std::to_string(physical) + "\n");
    write_file(folder / "queue/rotational", std::to_string(rotational) + "\n");
    write_file(folder / "queue/scheduler", scheduler + "\n");
  }
  void member(const fs::path& holder, const std::string& name) {
    fs::create_directories(holder / "slaves");
    fs::create_directory_symlink(root / "sys/class/block" / name, holder / "slaves" / name);
  }
};

const char mountinfo[] =
    "21 1 8:3 / / rw,relatime shared:1 - ext4 /dev/sda3 rw,errors=remount-ro\n"
    "22 21 259:1 / /srv/raid rw,noatime shared:2 - ext4 /dev/md0p1 rw,stripe=256\n"
    "23 21 253:0 / /srv/crypt rw,relatime - xfs /dev/mapper/vault rw,attr2,inode64\n"
    "24 21 252:16 / /srv/fast rw,relatime - ext4 /dev/vdb rw\n"
    "25 21 7:0 / /mnt/image rw,relatime - ext4 /dev/loop0 rw\n"
    "26 21 0:50 / /mnt/nfs rw,relatime - nfs4 fileserver.example:/export/home "
    "rw,vers=4.2,rsize=1048576,wsize=1048576,hard,proto=tcp,addr=192.0.2.7\n"
    "27 21 0:51 / /mnt/smb rw,relatime - cifs //nas.example/share rw,vers=3.1.1,cache=strict\n"
    "28 21 0:52 / /mnt/v6 rw,relatime - nfs [fd00::2]:/data rw,vers=3,proto=tcp6\n"
    "29 21 0:30 / /tmp rw,nosuid,nodev - tmpfs tmpfs rw,size=1024k\n"
    "30 21 0:53 / /var/lib/box/merged rw,relatime - overlay overlay "
    "rw,lowerdir=/l,upperdir=/u,workdir=/w\n"
    "31 21 0:31 / /mnt/stack rw - tmpfs tmpfs rw\n"
    "32 31 252:16 / /mnt/stack rw,relatime - ext4 /dev/vdb rw\n";

const char sda_serial[] = "WD-WCC7K1234567";
const char sdb_serial[] = "WD-WCC7K7654321";
const char vdb_serial[] = "BTWL1234567X";
const char sda_hash[] = "b9be27d5a473a294d1a7efb87432a445ecca996d90884e098173c809cd62c493";
const char vdb_hash[] = "a7140ba528f4b6021c7cae85821eceeb711db3d48af803a7d67cedfc8dc639e8";

void make_tree(FakeSystem& s) {
  write_file(s.root / "proc/self/mountinfo", mountinfo);
  const std::string sata = "pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/";
  const std::string sata2 = "pci0000:00/0000:00:1f.2/ata2/host1/target1:0:0/1:0:0:0/block/";
  const fs::path sda = s.device(sata + "sda", "8:0");
  s.queue(sda, 512, 4096, 1, "mq-deadline kyber [bfq] none");
  write_file(sda / "device/model", "WDC WD40EFRX-68N32N0\n");
  write_file(sda / "device/vpd_pg80", unit_serial_page(sda_serial));
  for (int p = 1; p <= 3; ++p)
    write_file(s.device(sata + "sda/sda" + std::to_string(p), "8:" + std::to_string(p)) /
                   "partition",
               std::to_string(p) + "\n");
  const fs::path sdb = s.device(sata2 + "sdb", "8:16");
  s.queue(sdb, 512, 4096, 1, "mq-deadline kyber [bfq] none");
  write_file(sdb / "device/vpd_pg80", unit_serial_page(sdb_serial));
  write_file(s.device(sata2 + "sdb/sdb1", "8:17") / "partition", "1\n");

  const fs::path md0 = s.device("virtual/block/md0", "9:0");
  s.queue(md0, 512, 4096, 1, "none");
  s.member(md0, "sda1");
  s.member(md0, "sdb1");
  write_file(s.device("virtual/block/md0/md0p1", "259:1") / "partition", "1\n");

  const fs::path dm0 = s.device("virtual/block/dm-0", "253:0");
  s.queue(dm0, 4096, 4096, 1, "none");
  write_file(dm0 / "dm/name", "vault\n");
  s.member(dm0, "sda2");

  const fs::path vdb = s.device("pci0000:00/0000:00:05.0/virtio3/block/vdb", "252:16");
  s.queue(vdb, 512, 512, 0, "[none] mq-deadline");
  write_file(vdb / "serial", vdb_serial);

  const fs::path loop0 = s.device("virtual/block/loop0", "7:0");
  s.queue(loop0, 4096, 4096, 0, "[none] mq-deadline");
  write_file(loop0 / "loop/backing_file", "/var/images/disk.img\n");
}

struct Expected {
  const char* folder;
  const char* mount_point;
  const char* fs_type;
  const char* block_device;
  const char* disk;
  int logical, physical, rotational;
  const char* scheduler;
  const char* model;
  const char* serial_sha256;
  const char* backing_file;
  const char* nfs_server;
  const char* nfs_version;
  const char* kind;
};

const Expected cases[] = {
    // Through a partition of a RAID set: the set is the disk, since no one member holds the data.
    {"/srv/raid/data", "/srv/raid", "ext4", "/dev/md0p1", "/dev/md0", 512, 4096, 1, "none", "",
     "", "", "", "", "block"},
    // Through a device mapper target over a partition, down to the disk; its own sector size.
    {"/srv/crypt", "/srv/crypt", "xfs", "/dev/dm-0", "/dev/sda", 4096, 4096, 1, "bfq",
     "WDC WD40EFRX-68N32N0", sda_hash, "", "", "", "block"},
    {"/home/user/bench", "/", "ext4", "/dev/sda3", "/dev/sda", 512, 4096, 1, "bfq",
     "WDC WD40EFRX-68N32N0", sda_hash, "", "", "", "block"},
    // A mount point matches whole names only.
    {"/srv/raidX", "/", "ext4", "/dev/sda3", "/dev/sda", 512, 4096, 1, "bfq",
     "WDC WD40EFRX-68N32N0", sda_hash, "", "", "", "block"},
    {"/srv/fast/", "/srv/fast", "ext4", "/dev/vdb", "/dev/vdb", 512, 512, 0, "none", "", vdb_hash,
     "", "", "", "block"},
    {"/mnt/image/run", "/mnt/image", "ext4", "/dev/loop0", "/dev/loop0", 4096, 4096, 0, "none", "",
     "", "/var/images/disk.img", "", "", "block"},
    {"/mnt/nfs/a/b", "/mnt/nfs", "nfs4", "", "", 0, 0, -1, "", "", "", "", "fileserver.example",
     "4.2", "network"},
    {"/mnt/smb", "/mnt/smb", "cifs", "", "", 0, 0, -1, "", "", "", "", "nas.example", "3.1.1",
     "network"},
    {"/mnt/v6", "/mnt/v6", "nfs", "", "", 0, 0, -1, "", "", "", "", "fd00::2", "3", "network"},
    {"/tmp/x", "/tmp", "tmpfs", "", "", 0, 0, -1, "", "", "", "", "", "", "tmpfs"},
    {"/var/lib/box/merged/etc", "/var/lib/box/merged", "overlay", "", "", 0, 0, -1, "", "", "", "",
     "", "", "overlay"},
    // Of two mounts on one folder, the later one covers the earlier.
    {"/mnt/stack", "/mnt/stack", "ext4", "/dev/vdb", "/dev/vdb", 512, 512, 0, "none", "",
     vdb_hash, "", "", "", "block"},
};

// Whether `text` occurs anywhere in the record's bytes.
bool record_holds(const DeviceInfo& info, const char* text) {
  return memmem(&info, sizeof info, text, strlen(text)) != nullptr;
}

TEST(DeviceInfo, AStandInSystemGivesEachFoldersMountDeviceAndDisk) {
  FakeSystem system;
  make_tree(system);
  device_info_set_root(system.root.c_str());
  for (const Expected& e : cases) {
    SCOPED_TRACE(e.folder);
    DeviceInfo info;
    ASSERT_TRUE(device_info_query(e.folder, &info));
    EXPECT_STREQ(info.mount_point, e.mount_point);
    EXPECT_STREQ(info.fs_type, e.fs_type);
    EXPECT_STREQ(info.block_device, e.block_device);
    EXPECT_STREQ(info.disk, e.disk);
    EXPECT_EQ(info.logical_sector_bytes, e.logical);
    EXPECT_EQ(info.physical_sector_bytes, e.physical);
    EXPECT_EQ(info.rotational, e.rotational);
    EXPECT_STREQ(info.scheduler, e.scheduler);
    EXPECT_STREQ(info.model, e.model);
    EXPECT_STREQ(info.serial_sha256, e.serial_sha256);
    EXPECT_STREQ(info.backing_file, e.backing_file);
    EXPECT_STREQ(info.nfs_server, e.nfs_server);
    EXPECT_STREQ(info.nfs_version, e.nfs_version);
    EXPECT_STREQ(info.kind, e.kind);
    for (const char* serial : {sda_serial, sdb_serial, vdb_serial})
      EXPECT_FALSE(record_holds(info, serial)) << serial;
  }
}

TEST(DeviceInfo, TheMountsOptionsAreTheMountsAndTheFileSystems) {
  FakeSystem system;
  make_tree(system);
  device_info_set_root(system.root.c_str());
  DeviceInfo info;
  ASSERT_TRUE(device_info_query("/srv/raid", &info));
  EXPECT_STREQ(info.mount_options, "rw,noatime,stripe=256");
  EXPECT_STREQ(info.source, "/dev/md0p1");
}

// What cannot be found stays unknown: a table without the folder's mount, a device number
// sysfs does not know, a disk without queue attributes, no table at all.
TEST(DeviceInfo, WhatCannotBeFoundIsUnknownNeverGuessed) {
  FakeSystem system;
  write_file(system.root / "proc/self/mountinfo",
             "21 1 8:48 / /data rw - ext4 /dev/sdd rw\n"
             "22 1 8:64 / /bare rw - ext4 /dev/sde rw\n");
  system.device("pci0000:00/block/sde", "8:64");
  device_info_set_root(system.root.c_str());
  DeviceInfo info;
  EXPECT_FALSE(device_info_query("/elsewhere", &info));
  EXPECT_FALSE(info.found);
  EXPECT_STREQ(info.kind, "");
  EXPECT_EQ(info.rotational, -1);

  ASSERT_TRUE(device_info_query("/data/x", &info));
  EXPECT_STREQ(info.fs_type, "ext4");
  EXPECT_STREQ(info.kind, "other");
  EXPECT_STREQ(info.block_device, "");
  EXPECT_STREQ(info.disk, "");

  ASSERT_TRUE(device_info_query("/bare", &info));
  EXPECT_STREQ(info.kind, "block");
  EXPECT_STREQ(info.disk, "/dev/sde");
  EXPECT_EQ(info.logical_sector_bytes, 0);
  EXPECT_EQ(info.physical_sector_bytes, 0);
  EXPECT_EQ(info.rotational, -1);
  EXPECT_STREQ(info.scheduler, "");
  EXPECT_STREQ(info.model, "");
  EXPECT_STREQ(info.serial_sha256, "");

  fs::remove(system.root / "proc/self/mountinfo");
  EXPECT_FALSE(device_info_query("/data", &info));
  EXPECT_FALSE(device_info_query("relative/folder", &info));
}

// A damaged table or damaged attributes are read as far as they make sense, never past their
// ends: lines without their fields, a bracket never closed, a serial page longer than its file.
TEST(DeviceInfo, DamagedTablesAndAttributesAreRefusedWithoutACrash) {
  const std::string long_line = "21 1 8:0 / /" + std::string(70000, 'a') + " rw - ext4 /dev/sda rw\n";
  const char* const tables[] = {
      "", "\n\n", "garbage\n", "21 1 8:0\n", "21 1 8:0 / / rw -\n", "\x01\xff - - -\n",
      "21 1 0:40 / / rw - nfs4 : rw,vers=\n", "21 1 0:40 / / rw - cifs // rw,vers\n",
      "21 1 0:40 / / rw - nfs [fd00::2 rw\n"};
  FakeSystem system;
  device_info_set_root(system.root.c_str());
  DeviceInfo info;
  for (const char* table : tables) {
    write_file(system.root / "proc/self/mountinfo", table);
    if (device_info_query("/x", &info)) {
      EXPECT_EQ(strnlen(info.nfs_server, sizeof info.nfs_server), strlen(info.nfs_server));
      EXPECT_STREQ(info.nfs_version, "");
    }
  }
  write_file(system.root / "proc/self/mountinfo", long_line);
  device_info_query("/x", &info);

  write_file(system.root / "proc/self/mountinfo", "21 1 8:0 / / rw - ext4 /dev/sda rw\n");
  const fs::path sda = system.device("pci0000:00/block/sda", "8:0");
  const struct {
    const char* scheduler;
    const char* active;
  } schedulers[] = {{"none [mq-deadline", ""}, {"[] none", ""}, {"", ""}, {"a b", ""},
                    {"[kyber]", "kyber"}, {"bfq", "bfq"}};
  for (const auto& c : schedulers) {
    write_file(sda / "queue/scheduler", c.scheduler);
    write_file(sda / "queue/logical_block_size", "4096x");
    write_file(sda / "queue/rotational", "2");
    write_file(sda / "device/vpd_pg80", std::string("\0\x80\0\xff  SHORT", 12));
    ASSERT_TRUE(device_info_query("/x", &info));
    EXPECT_STREQ(info.scheduler, c.active) << c.scheduler;
    EXPECT_EQ(info.logical_sector_bytes, 0);
    EXPECT_EQ(info.rotational, -1);
    EXPECT_EQ(strlen(info.serial_sha256), 64u);  // of "SHORT", what the page holds
  }
}

}  // namespace
