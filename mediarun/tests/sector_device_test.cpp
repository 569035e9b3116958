// mediarun on a disk whose sector (4096 bytes) is larger than its smallest files (2 KB): the
// small files cannot go direct and take the buffered fallback, and must still be read from
// the device, not from pages left in the cache. The disk is a loop device, made as root only.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mediarun/tests/test_support.h"
#include "platform/testing/batch_run.h"
#include "platform/testing/page_cache.h"

namespace {

TEST(MediarunOnALargeSectorDisk, SmallFilesAreReadFromTheDevice) {
  SectorLoopDevice disk;
  std::string why;
  if (!disk.make(std::filesystem::current_path().string(), 64, &why)) GTEST_SKIP() << why;
  const std::string data = disk.mount_point + "/data";
  std::filesystem::create_directory(data);
  FreshFolder start("sector_device_start");
  ProgramLaunch launch;
  launch.program = MEDIARUN_EXE;
  launch.args = {"--path=" + data, "--mb=1"};  // 1 MB large file, 520 files of 2 KB
  launch.folder = start.path;
  const uint64_t before = disk.bytes_read();
  const ProgramRun run = run_program(launch);
  const uint64_t read = disk.bytes_read() - before;
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string log = file_text(start.path + "/SpeedLog.txt");
  EXPECT_NE(log.find("page cache not bypassed for the small files: buffered, synced, dropped"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("  Writing and Reading 520 2 KB files in "), std::string::npos) << log;
  // The large file once, and every small file's sector: the cache answered none of them.
  EXPECT_GE(read, 1048576u + 520u * 4096u) << read << " bytes read from the device";
  EXPECT_TRUE(folder_names(data).empty());
  // The summary names the device under the figures: the loop device is its own disk.
  const std::string device = "\nDevice " + disk.device + " (ext4, " + disk.mount_point + ", 4096/";
  EXPECT_NE(run.out.find(device), std::string::npos) << device << "\n" << run.out;
}

}  // namespace
