// The device under real folders of this machine, against what util-linux and coreutils say of
// them (findmnt, lsblk, stat): the test's own folder, a memory file system, and an ext4 file
// system on a loop device with 4096-byte sectors (root only).
#include "platform/device_info.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testing/page_cache.h"

namespace {

namespace fs = std::filesystem;

// Standard output of a command, its last line end removed; empty when it failed.
std::string output_of(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return out;
  char chunk[512];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, got);
  if (pclose(pipe) != 0) return "";
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// One column of findmnt for the mount holding `folder`: of mounts stacked on one folder it
// lists each, the visible one last.
std::string findmnt(const char* column, const std::string& folder) {
  const std::string lines = output_of(std::string("findmnt -n -o ") + column + " -T " + quoted(folder));
  return lines.substr(lines.rfind('\n') == std::string::npos ? 0 : lines.rfind('\n') + 1);
}

std::string lsblk(const char* column, const std::string& device) {
  std::string value = output_of(std::string("lsblk -d -n -o ") + column + " " + quoted(device));
  value.erase(0, value.find_first_not_of(' '));
  return value;
}

struct TempFolder {
  std::string path;
  explicit TempFolder(const char* base) {
    std::string name = std::string(base) + "/device_live_XXXXXX";
    if (mkdtemp(name.data())) path = name;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }
};

TEST(DeviceLive, AFolderOnTheRootFileSystemAgreesWithFindmntAndLsblk) {
  if (output_of("command -v findmnt").empty()) GTEST_SKIP() << "findmnt is not installed";
  const std::string folder = fs::current_path();
  DeviceInfo info;
  ASSERT_TRUE(device_info_query(".", &info));
  EXPECT_EQ(info.mount_point, findmnt("TARGET", folder));
  EXPECT_EQ(info.mount_point, output_of("stat -c %m " + quoted(folder)));
  EXPECT_EQ(info.fs_type, findmnt("FSTYPE", folder));
  EXPECT_EQ(info.mount_options, findmnt("OPTIONS", folder));
  const std::string source = findmnt("SOURCE", folder);
  if (source.rfind("/dev/", 0) != 0) GTEST_SKIP() << "this folder's file system is on " << source;
  EXPECT_STREQ(info.kind, "block");
  EXPECT_EQ(info.block_device, source);
  ASSERT_NE(info.disk[0], 0);
  EXPECT_EQ(std::to_string(info.logical_sector_bytes), lsblk("LOG-SEC", info.disk));
  EXPECT_EQ(std::to_string(info.physical_sector_bytes), lsblk("PHY-SEC", info.disk));
  EXPECT_EQ(std::to_string(info.rotational), lsblk("ROTA", info.disk));
  EXPECT_EQ(info.scheduler, lsblk("SCHED", info.disk));
  // Where the disk reports its serial as a block attribute, the record holds its hash only.
  const std::string serial_file =
      "/sys/class/block/" + fs::path(info.disk).filename().string() + "/serial";
  const std::string serial = output_of("cat " + quoted(serial_file));
  if (!serial.empty()) {
    EXPECT_EQ(info.serial_sha256 + std::string("  -"),
              output_of("printf %s " + quoted(serial) + " | sha256sum"));
    EXPECT_EQ(memmem(&info, sizeof info, serial.data(), serial.size()), nullptr);
  }
}

// A memory file system of the test's own (root), or /dev/shm where that is one.
TEST(DeviceLive, AFolderInMemorySaysSo) {
  TempFolder made("/tmp");
  ASSERT_FALSE(made.path.empty());
  std::string folder = made.path + "/m";
  fs::create_directory(folder);
  bool mounted = geteuid() == 0 && mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m") == 0;
  std::string expected_point = folder;
  if (!mounted) {
    if (findmnt("FSTYPE", "/dev/shm") != "tmpfs")
      GTEST_SKIP() << "needs root to mount a tmpfs, and /dev/shm is no tmpfs here";
    expected_point = findmnt("TARGET", "/dev/shm");
    folder = "/dev/shm";
  }
  DeviceInfo info;
  const bool found = device_info_query(folder.c_str(), &info);
  if (mounted) {
    EXPECT_EQ(umount2(folder.c_str(), 0), 0);
  }
  ASSERT_TRUE(found);
  EXPECT_STREQ(info.kind, "tmpfs");
  EXPECT_STREQ(info.fs_type, "tmpfs");
  EXPECT_EQ(info.mount_point, expected_point);
  EXPECT_STREQ(info.block_device, "");
  EXPECT_STREQ(info.disk, "");
  EXPECT_EQ(info.logical_sector_bytes, 0);
  EXPECT_EQ(info.rotational, -1);
}

TEST(DeviceLive, AnExt4LoopDeviceWith4096ByteSectorsIsItsOwnDisk) {
  TempFolder made("/tmp");
  ASSERT_FALSE(made.path.empty());
  SectorLoopDevice loop;
  std::string why;
  if (!loop.make(made.path, 16, &why)) GTEST_SKIP() << why;
  const std::string folder = loop.mount_point + "/run";
  fs::create_directory(folder);
  DeviceInfo info;
  ASSERT_TRUE(device_info_query(folder.c_str(), &info));
  EXPECT_EQ(info.mount_point, loop.mount_point);
  EXPECT_STREQ(info.fs_type, "ext4");
  EXPECT_STREQ(info.kind, "block");
  EXPECT_EQ(info.block_device, loop.device);
  EXPECT_EQ(info.disk, loop.device);
  EXPECT_EQ(info.backing_file, loop.image);
  EXPECT_EQ(info.logical_sector_bytes, 4096);
  EXPECT_EQ(std::to_string(info.physical_sector_bytes), lsblk("PHY-SEC", loop.device));
  EXPECT_STREQ(info.model, "");
  EXPECT_STREQ(info.serial_sha256, "");
}

}  // namespace
