// The tests' figures and the page cache: a read pass through the cache starts with no page of
// its file there, pages the system keeps make the notice say the figures went through the
// cache, and on a disk with 4096-byte sectors (a loop device, root only) a whole run reads its
// 1 KB and 2 KB blocks from the device.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/testing/batch_run.h"
#include "platform/testing/page_cache.h"
#include "spinplot/engine.h"
#include "spinplot/result_log.h"
#include "spinplot/tests/test_support.h"

namespace {

class SpinplotPageCache : public SpinplotTest {
 protected:
  void SetUp() override {
    SpinplotTest::SetUp();
    run_variables.files = 1;
    run_variables.file_mb = 1;
    ASSERT_TRUE(allocate_data_buffer(1 << 20));
    fill_serial_numbers(data_buffer, (1 << 20) / 4, 0);
    files_test_refuse_direct(true);  // the fallback on any file system
    ASSERT_TRUE(write_test_file(0, 0)) << error_text;  // 1 KB blocks
  }
  std::string notice() {
    char line[256];
    cache_notice_line(line, sizeof line);
    return line;
  }
};

TEST_F(SpinplotPageCache, AReadPassThroughTheCacheStartsWithNoPageOfItsFileThere) {
  EXPECT_EQ(resident_pages("Test000.tst"), 0);  // each write dropped what it touched
  FileHandle reader;
  ASSERT_TRUE(file_open_existing(&reader, "Test000.tst", 0));  // another reader, cached
  uint32_t done = 0;
  ASSERT_TRUE(file_read(&reader, data_buffer, 1 << 20, &done));
  ASSERT_TRUE(file_close(&reader));
  ASSERT_GT(resident_pages("Test000.tst"), 0);

  FileHandle file;
  ASSERT_TRUE(file_open_existing(&file, "Test000.tst", file_no_cache | file_sequential));
  drop_before_reading(&file, 1024);
  EXPECT_EQ(resident_pages("Test000.tst"), 0);
  ASSERT_TRUE(file_close(&file));

  ASSERT_TRUE(read_test_file(0, 0)) << error_text;
  EXPECT_EQ(resident_pages("Test000.tst"), 0);
  EXPECT_FALSE(cache_record.pages_kept);
  EXPECT_EQ(notice(),
            "  Linux edition: O_DIRECT refused; every transfer went through the page cache, "
            "synced and dropped");
}

TEST_F(SpinplotPageCache, PagesTheSystemKeepsMakeTheNoticeSayTheFiguresWentThroughTheCache) {
  // Another program maps the test file and uses its pages while the run reads it.
  const int fd = open("Test000.tst", O_RDONLY);
  void* map = mmap(nullptr, 1 << 20, PROT_READ, MAP_SHARED, fd, 0);
  ASSERT_NE(map, MAP_FAILED);
  unsigned sum = 0;
  for (int at = 0; at < 1 << 20; at += 4096) sum += static_cast<volatile unsigned char*>(map)[at];
  ASSERT_TRUE(read_test_file(0, 0)) << error_text << sum;
  munmap(map, 1 << 20);
  close(fd);
  EXPECT_TRUE(cache_record.pages_kept);
  EXPECT_EQ(notice(),
            "  Linux edition: O_DIRECT refused; every transfer went through the page cache, "
            "which kept pages it was asked to drop");
  char graph[64];
  cache_graph_text(graph, sizeof graph);
  EXPECT_STREQ(graph, "Through Page Cache");
}

// The most pages of `path` seen resident while `running` holds, looked at every millisecond.
struct ResidencyWatch {
  std::atomic<bool> running{true};
  std::atomic<long> most{0};
  std::thread thread;
  explicit ResidencyWatch(const std::string& path)
      : thread([this, path] {
          while (running) {
            const long pages = resident_pages(path);
            if (pages > most) most = pages;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  ~ResidencyWatch() {
    running = false;
    thread.join();
  }
};

TEST(SpinplotOnALargeSectorDisk, AWholeRunReadsItsSmallBlocksFromTheDevice) {
  SectorLoopDevice disk;
  std::string why;
  if (!disk.make(std::filesystem::current_path().string(), 128, &why)) GTEST_SKIP() << why;
  const std::string folder = disk.mount_point + "/run";
  std::filesystem::create_directory(folder);
  ProgramLaunch launch;
  launch.program = SPINPLOT_PROGRAM;
  launch.args = {"A", "F", "1", "M", "8"};
  launch.env = {"SPINPLOT_TEST_SHORT_RUN=1"};
  launch.folder = folder;
  launch.timeout = 500;
  ProgramRun run;
  long most_resident = 0;
  {
    ResidencyWatch watch(folder + "/Test000.tst");
    run = run_program(launch);
    most_resident = watch.most;
  }
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string log = file_text(folder + "/Spinplot.txt");
  EXPECT_NE(log.find("\n  Linux edition: O_DIRECT refused for blocks up to 2 KB; those went "
                     "through the page cache, synced and dropped\n\n"),
            std::string::npos)
      << log;
  // At most the page of the transfer under way, never the file filling the cache.
  EXPECT_LE(most_resident, 2);
  EXPECT_FALSE(std::filesystem::exists(folder + "/Test000.tst"));
}

}  // namespace
