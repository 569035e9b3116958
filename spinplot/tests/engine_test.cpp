// The four tests on 1 MB files: what the files hold, the failures each reports, the stop
// between blocks, the refusal of a planted symbolic link, and the rules behind the figures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/shell.h"
#include "common/timer.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/ui.h"
#include "spinplot/driver.h"
#include "spinplot/engine.h"
#include "spinplot/screen.h"
#include "spinplot/tests/test_support.h"

namespace {

// Writes, reads and re-reads real files of 1 or 2 MB and compares their words, the stored speeds
// and the error text with exact expectations. The fixture sets up a run of one 1 MB file, and its
// tests call make_buffer before they touch the engine, because the writes take their data from
// that buffer. Settings and outcomes pass through globals such as run_variables, results and
// cache_record, so the order of assignments matters. The last group checks the arithmetic rules on
// plain numbers, without a file.
std::vector<uint32_t> file_words(const std::string& name) {
  const std::string bytes = read_text(name);
  // The division drops a trailing partial word, so the copy stays inside the string; 1048576 bytes
  // give 262144 words.
  std::vector<uint32_t> words(bytes.size() / 4);
  memcpy(words.data(), bytes.data(), words.size() * 4);
  return words;
}

class SpinplotEngine : public SpinplotTest {
 protected:
  void SetUp() override {
    SpinplotTest::SetUp();
    run_variables.files = 1;
    run_variables.file_mb = 1;
  }
  void make_buffer() {
    // The memory option must be set before this call, since it decides the size: one MB per file
    // MB with it, a fixed 1 MB without. The cast keeps the shift in 64 bits.
    const uint64_t bytes = run_variables.memory_option ? uint64_t(run_variables.file_mb) << 20 : 1 << 20;
    ASSERT_TRUE(allocate_data_buffer(bytes));
    fill_serial_numbers(data_buffer, bytes / 4, 0);
  }
};

TEST_F(SpinplotEngine, WithoutTheMemoryOptionEveryBlockHoldsTheSameSerialNumbers) {
  make_buffer();
  ASSERT_TRUE(write_test_file(0, 2)) << error_text;  // 4 KB blocks
  const std::vector<uint32_t> words = file_words("Test000.tst");
  ASSERT_EQ(words.size(), 262144u);
  // A 4 KB block is 1024 words, so word 1023 is 1024 and word 1024 starts again at 1.
  for (size_t i = 0; i < words.size(); ++i) ASSERT_EQ(words[i], i % 1024 + 1) << i;
  EXPECT_GT(results.write_mbs[2][0], 0);
  EXPECT_TRUE(test_file_written[0]);
  delete_test_files();
  EXPECT_FALSE(std::filesystem::exists("Test000.tst"));
}

TEST_F(SpinplotEngine, WithTheMemoryOptionTheFileHoldsOneUnbrokenCount) {
  run_variables.memory_option = true;
  make_buffer();
  ASSERT_TRUE(write_test_file(0, 6)) << error_text;  // 64 KB blocks from along the buffer
  const std::vector<uint32_t> words = file_words("Test000.tst");
  ASSERT_EQ(words.size(), 262144u);
  // Word 16384 opens the second 64 KB block and must be 16385; a block taken from the buffer's
  // start again would give 1.
  for (size_t i = 0; i < words.size(); ++i) ASSERT_EQ(words[i], i + 1) << i;
  ASSERT_TRUE(read_test_file(0, 6)) << error_text;
  EXPECT_GT(results.read_mbs[6][0], 0);
  delete_test_files();
}

TEST_F(SpinplotEngine, AFileSizeRaisedInMidRunNeverReachesPastTheBuffer) {
  run_variables.memory_option = true;
  make_buffer();              // 1 MB, for the 1 MB the run began with
  run_variables.file_mb = 2;  // then the Variables dialog asked for 2
  ASSERT_TRUE(write_test_file(0, 6)) << error_text;
  ASSERT_TRUE(read_test_file(0, 6)) << error_text;
  const std::vector<uint32_t> words = file_words("Test000.tst");
  ASSERT_EQ(words.size(), 524288u);
  // Word 262144 is the first one past 1 MB, where the data has to come from the start of the
  // buffer again.
  EXPECT_EQ(words[262144], 1u);  // the second MB repeats the count
  delete_test_files();
}

TEST_F(SpinplotEngine, AFileThatWouldLeaveLessThanTenMbFreeIsNeverCreated) {
  make_buffer();
  run_variables.file_mb = 8;
  // 15 MB free less the 8 MB file leaves 7, under the limit of 10.
  free_disk_mb = 15;
  EXPECT_FALSE(write_test_file(0, 6));
  EXPECT_STREQ(error_text, " File 1 not written only     15.0MB free");
  EXPECT_FALSE(std::filesystem::exists("Test000.tst"));
  EXPECT_FALSE(test_files_exist);
}

TEST_F(SpinplotEngine, ASymbolicLinkPlantedAsTheFirstTestFileIsRefusedAndKept) {
  make_buffer();
  { std::ofstream("precious.txt") << "keep me"; }
  // The target exists and is writable, so an open that followed the link would succeed and
  // overwrite precious.txt.
  ASSERT_EQ(symlink("precious.txt", "Test000.tst"), 0);
  EXPECT_FALSE(write_test_file(0, 6));
  EXPECT_STREQ(error_text, " Cannot open write file Test000.tst");
  EXPECT_FALSE(test_file_written[0]);
  delete_test_files();  // deletes only what this program wrote
  EXPECT_TRUE(std::filesystem::is_symlink("Test000.tst"));
  EXPECT_EQ(read_text("precious.txt"), "keep me");
}

TEST_F(SpinplotEngine, AShortFileFailsTheReadWithWhatWasRead) {
  make_buffer();
  ASSERT_TRUE(write_test_file(0, 6));
  // 512 KB is exactly eight 64 KB blocks, so the ninth read finds the end of the file and the
  // message reports 0 bytes, not a partial block.
  std::filesystem::resize_file("Test000.tst", 512 * 1024);  // cut short by another program
  EXPECT_FALSE(read_test_file(0, 6));
  EXPECT_STREQ(error_text,
               " File Test000.tst not read properly\n 0 bytes read\n 65536 bytes expected\n 16 "
               "serial blocks\n 16384 sumcheck");
  EXPECT_EQ(results.read_mbs[6][0], 0);
  delete_test_files();
}

TEST_F(SpinplotEngine, EscBetweenBlocksClosesTheFileAndStoresNothing) {
  make_buffer();
  take_escape_baseline();
  keyboard_test_press_escape();
  EXPECT_FALSE(write_test_file(0, 6));
  EXPECT_STREQ(error_text, " File Test000.tst - Esc Pressed ");
  // A stop also returns false and fills error_text, so this flag is what tells it from a failure.
  EXPECT_TRUE(error_was_stop);
  EXPECT_STREQ(ui_title(main_window), " Writing Test000.tst 1 Mbytes ESCAPE Pressed");
  EXPECT_EQ(results.write_mbs[6][0], 0);
  delete_test_files();
  EXPECT_FALSE(std::filesystem::exists("Test000.tst"));
}

TEST_F(SpinplotEngine, AClockThatDidNotMoveGivesTheFloorTime) {
  make_buffer();
  timer_test_set_counter(1000, 1000000);
  // The outcome is kept and asserted only after the counter is put back, because a failing ASSERT
  // leaves the test at once and the fixed counter would stay for later tests.
  const bool ok = write_test_file(0, 6);
  timer_test_set_counter(0, 0);
  ASSERT_TRUE(ok);
  // With no time elapsed the floor of 1e-7 s divides the 1 MB, giving 10000000 MB/s where a zero
  // time would have no finite speed.
  EXPECT_DOUBLE_EQ(results.write_mbs[6][0], 1 / 1e-7);
  delete_test_files();
}

TEST_F(SpinplotEngine, DmaAndRandomReadsMeasureTheLastBlockSizeFiles) {
  make_buffer();
  // The two read tests below use the file this write leaves on disk, so it must not be deleted
  // before them.
  ASSERT_TRUE(write_test_file(0, 6));
  ASSERT_TRUE(dma_reread_test(6, 65536)) << error_text;
  EXPECT_GT(results.dma_mbs[6], 0);
  EXPECT_TRUE(results.has_dma_results);
  EXPECT_EQ(prepare_random_test(), 0);  // a 1 MB file has one region
  EXPECT_EQ(random_region_count, 1);
  ASSERT_TRUE(random_read_test(0)) << error_text;
  EXPECT_GT(results.random_ms[0], 0);
  EXPECT_TRUE(results.has_random_results);
  // Whether transfers bypass the cache depends on the file system under the test folder, so the
  // check asks only that some use was recorded.
  EXPECT_NE(cache_record.use, cache_unknown);
  delete_test_files();
}

TEST_F(SpinplotEngine, WithTheFileCacheDmaAndRandomTestsTouchNoFile) {
  run_variables.use_file_cache = true;
  make_buffer();
  // The name is set but the file is absent, so an attempt to open it would fail and turn the true
  // results below into false.
  snprintf(test_file_names[0], file_name_size, "Test000.tst");  // not on disk
  EXPECT_TRUE(dma_reread_test(0, 1024));
  prepare_random_test();
  EXPECT_TRUE(random_read_test(0));
  EXPECT_FALSE(results.has_dma_results);
  EXPECT_FALSE(results.has_random_results);
  EXPECT_EQ(results.dma_mbs[0], 0);
  EXPECT_EQ(results.random_ms[0], 0);
}

TEST(SpinplotEngineRules, CpuUtilisationIsTheBusyShareWithinItsLimits) {
  struct Case {
    uint64_t idle, wall;
    int processors;
    double percent;
  };
  // The share is 100 × (1 - idle / (wall × processors)): 2000000 idle out of 4 × 1000000 gives 50.
  // In the fifth case 4400000 out of 4000000 would give -10 before the clamp.
  const Case cases[] = {
      {0, 9, 4, 0},                 // under a microsecond
      {0, 1000000, 4, 100},         // nothing idle
      {2000000, 1000000, 4, 50},    // half of four processors idle
      {3999840, 1000000, 4, 0},     // 0.004 % is no reading
      {4400000, 1000000, 4, 0},     // more idle than time passed: clamped, never negative
      {1000000, 1000000, 1, 0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(cpu_percent_of(c.idle, c.wall, c.processors), c.percent, 1e-9) << c.idle;
}

TEST(SpinplotEngineRules, RandomRegionsGrowToTheFileSizeUpTo1024Mb) {
  // The count is one more than the number of doublings from 1 MB that fit the file: 1000 MB holds
  // 512 but not 1024, so nine doublings give 10. From 1024 MB on it stays at 11.
  const uint32_t cases[][2] = {{1, 1}, {3, 2}, {8, 4}, {1000, 10}, {1024, 11}, {10240, 11}};
  for (const auto& c : cases) EXPECT_EQ(region_count_for(c[0]), int(c[1])) << c[0];
}

TEST(SpinplotEngineRules, RandomOffsetsAreWholeKilobytesInsideTheRegion) {
  const int64_t region = 1 << 20;
  EXPECT_EQ(random_offset(0, region), 0);
  EXPECT_EQ(random_offset(0.5, region), 524288);
  // 0.99999 × 1024 is 1023.98, cut to block 1023, which starts 1024 bytes before the end of the
  // region.
  EXPECT_EQ(random_offset(0.99999, region), region - 1024);
  EXPECT_EQ(random_offset(1.0, region), region - 1024);  // 1024 blocks: the last one
  make_random_fractions();
  EXPECT_DOUBLE_EQ(random_fractions[0], 440 / 32767.0);  // the first draw of seed 123
  for (double f : random_fractions) {
    ASSERT_GE(f, 0);
    // The upper bound is inclusive, which is why the offset rule must also cope with a fraction of
    // exactly 1.
    ASSERT_LE(f, 1);
  }
}

TEST(SpinplotEngineRules, TheCacheRecordSaysWhichTransfersWentThroughTheCache) {
  FileHandle direct = {};
  direct.flags = file_no_cache;
  direct.cache_bypassed = true;
  direct.block_size = 4096;
  reset_cache_record();
  note_transfer(direct, 65536);
  EXPECT_EQ(cache_record.use, cache_direct);
  // Transfers below the handle's 4096-byte block size count as buffered even on a bypassing
  // handle. The record then keeps the largest of them, 2 KB, and not the last or the sum.
  note_transfer(direct, 2048);
  note_transfer(direct, 1024);
  EXPECT_EQ(cache_record.use, cache_partly);
  EXPECT_EQ(cache_record.buffered_kb, 2);
  FileHandle refused = direct;
  refused.cache_bypassed = false;
  reset_cache_record();
  note_transfer(refused, 65536);
  EXPECT_EQ(cache_record.use, cache_buffered);
  // There is no reset before this one, so a handle opened without the no-cache flag must replace
  // the buffered state already recorded.
  FileHandle cached = {};
  note_transfer(cached, 65536);
  EXPECT_EQ(cache_record.use, cache_file_cache);
  reset_cache_record();
}

}  // namespace
