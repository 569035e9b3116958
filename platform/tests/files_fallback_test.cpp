// The buffered fallback of no-cache files, watched through the page cache: the pages a
// transfer touched are gone after it, a drop before a read pass leaves no page of the file and
// says when the system keeps some, the position a handle keeps across transfers of every
// kind; and on a loop device with 4096-byte sectors (root only) small transfers read from the
// device.
#include "platform/files.h"

#include "platform/crt.h"
#include "platform/testing/page_cache.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

constexpr uint32_t buffer_bytes = 1 << 20;

struct FilesFallback : ::testing::Test {
  std::string path;
  unsigned char* buffer = nullptr;

  void SetUp() override {
    files_test_reset();
    path = "fallback_test_" + std::to_string(getpid()) + ".tst";
    buffer = static_cast<unsigned char*>(crt_page_alloc(buffer_bytes));
    ASSERT_NE(buffer, nullptr);
    for (uint32_t i = 0; i < buffer_bytes; ++i) buffer[i] = static_cast<unsigned char>(i * 7 + i / 4096);
    struct statfs info;
    if (statfs(".", &info) == 0 && info.f_type == TMPFS_MAGIC)
      GTEST_SKIP() << "the working folder is on tmpfs, which keeps every file in memory";
  }
  void TearDown() override {
    files_test_reset();
    unlink(path.c_str());
    crt_page_free(buffer, buffer_bytes);
  }

  // Writes `total` bytes as transfers of `block` through a no-cache handle, the page cache
  // looked at after each.
  void write_in_blocks(const std::string& name, uint32_t block, uint32_t total) {
    FileHandle file;
    ASSERT_TRUE(file_create(&file, name.c_str(), file_no_cache)) << strerror(file.error);
    for (uint32_t at = 0; at < total; at += block) {
      uint32_t done = 0;
      ASSERT_TRUE(file_write(&file, buffer + at, block, &done)) << strerror(file.error);
      ASSERT_EQ(done, block);
      ASSERT_EQ(resident_pages(name), 0) << "after the write at " << at << " of " << block;
    }
    ASSERT_TRUE(file_flush(&file));
    ASSERT_TRUE(file_close(&file));
  }

  // Reads it back the same way, as a read pass does: the file dropped first, the page cache
  // looked at after each transfer, the bytes compared.
  void read_in_blocks(const std::string& name, uint32_t block, uint32_t total) {
    FileHandle file;
    ASSERT_TRUE(file_open_existing(&file, name.c_str(), file_no_cache | file_sequential));
    ASSERT_TRUE(file_drop_cache(&file)) << strerror(file.error);
    ASSERT_EQ(resident_pages(name), 0);
    unsigned char* into = buffer + buffer_bytes / 2;
    for (uint32_t at = 0; at < total; at += block) {
      uint32_t done = 0;
      ASSERT_TRUE(file_read(&file, into, block, &done)) << strerror(file.error);
      ASSERT_EQ(done, block);
      ASSERT_EQ(memcmp(into, buffer + at, block), 0) << "at " << at;
      ASSERT_EQ(resident_pages(name), 0) << "after the read at " << at << " of " << block;
    }
    ASSERT_TRUE(file_close(&file));
  }
};

TEST_F(FilesFallback, EveryTransferLeavesNoPageOfTheFileInTheCache) {
  // Blocks smaller than a page, and one that leaves pages partly covered at both ends.
  files_test_refuse_direct(true);
  for (uint32_t block : {1024u, 2048u, 1000u}) {
    SCOPED_TRACE(block);
    write_in_blocks(path, block, block * 20);
    read_in_blocks(path, block, block * 20);
  }
}

TEST_F(FilesFallback, ADropBeforeAReadPassEmptiesTheCacheOrSaysThatItCouldNot) {
  const uint32_t bytes = 64 * 4096;
  FileHandle file;
  ASSERT_TRUE(file_create(&file, path.c_str(), 0));  // through the cache: all of it resident
  uint32_t done = 0;
  ASSERT_TRUE(file_write(&file, buffer, bytes, &done));
  ASSERT_TRUE(file_flush(&file));
  ASSERT_TRUE(file_close(&file));
  ASSERT_GT(resident_pages(path), 0);

  ASSERT_TRUE(file_open_existing(&file, path.c_str(), file_no_cache));
  EXPECT_TRUE(file_drop_cache(&file)) << strerror(file.error);
  EXPECT_EQ(resident_pages(path), 0);

  // Another program that maps the file and uses its pages keeps them in memory.
  const int fd = open(path.c_str(), O_RDONLY);
  void* map = mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
  ASSERT_NE(map, MAP_FAILED);
  unsigned sum = 0;
  for (uint32_t at = 0; at < bytes; at += 4096) sum += static_cast<volatile unsigned char*>(map)[at];
  EXPECT_FALSE(file_drop_cache(&file)) << "every page was in use, sum " << sum;
  EXPECT_GT(resident_pages(path), 0);
  munmap(map, bytes);
  close(fd);
  EXPECT_TRUE(file_drop_cache(&file));
  ASSERT_TRUE(file_close(&file));

  ASSERT_TRUE(file_create(&file, path.c_str(), file_no_cache));
  EXPECT_TRUE(file_drop_cache(&file));  // nothing to drop in an empty file
  ASSERT_TRUE(file_close(&file));
}

TEST_F(FilesFallback, TheHandleKeepsItsPositionAcrossDirectBufferedAndSeekedTransfers) {
  // Whole blocks go direct where the file system allows it and small ones buffered; one
  // handle mixes them, each at the place the last left off or a seek set.
  for (bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "buffered" : "direct where allowed");
    files_test_refuse_direct(refuse);
    FileHandle file;
    ASSERT_TRUE(file_create(&file, path.c_str(), file_no_cache));
    uint32_t done = 0;
    ASSERT_TRUE(file_write(&file, buffer, 8192, &done));
    ASSERT_TRUE(file_write(&file, buffer + 8192, 1024, &done));
    ASSERT_TRUE(file_seek(&file, 12288));
    ASSERT_TRUE(file_write(&file, buffer + 12288, 4096, &done));
    ASSERT_TRUE(file_seek(&file, 9216));
    ASSERT_TRUE(file_write(&file, buffer + 9216, 3072, &done));
    ASSERT_TRUE(file_seek(&file, 4096));
    unsigned char* into = buffer + buffer_bytes / 2;
    ASSERT_TRUE(file_read(&file, into, 4096, &done));
    ASSERT_TRUE(file_read(&file, into + 4096, 1024, &done));
    ASSERT_TRUE(file_read(&file, into + 5120, 3072, &done));
    ASSERT_TRUE(file_read(&file, into + 8192, 4096, &done));
    EXPECT_EQ(done, 4096u);
    EXPECT_EQ(memcmp(into, buffer + 4096, 12288), 0);
    ASSERT_TRUE(file_read(&file, into, 4096, &done));  // at the end
    EXPECT_EQ(done, 0u);
    EXPECT_FALSE(file_seek(&file, -1));
    EXPECT_EQ(file.error, EINVAL);
    ASSERT_TRUE(file_close(&file));
  }
}

TEST(FilesAppend, WritesOfTwoAppendHandlesFollowEachOtherAtTheEnd) {
  const std::string path = "append_test_" + std::to_string(getpid()) + ".txt";
  FileHandle first, second;
  ASSERT_TRUE(file_open_append(&first, path.c_str()));
  ASSERT_TRUE(file_open_append(&second, path.c_str()));
  uint32_t done = 0;
  for (const char* line : {"one\n", "two\n", "three\n"}) {
    ASSERT_TRUE(file_write(&first, line, uint32_t(strlen(line)), &done));
    ASSERT_TRUE(file_write(&second, line, uint32_t(strlen(line)), &done));
  }
  ASSERT_TRUE(file_close(&first));
  ASSERT_TRUE(file_close(&second));
  char text[64] = "";
  const int fd = open(path.c_str(), O_RDONLY);
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  unlink(path.c_str());
  ASSERT_GT(got, 0);
  EXPECT_STREQ(text, "one\none\ntwo\ntwo\nthree\nthree\n");
}

// A disk whose logical sector is 4096 bytes: 1 KB and 2 KB transfers cannot go direct and take
// the fallback for real. Each must come from the device, not from pages left behind.
TEST(FilesOnALargeSectorDisk, SmallReadsComeFromTheDevice) {
  SectorLoopDevice disk;
  std::string why;
  if (!disk.make(".", 64, &why)) GTEST_SKIP() << why;
  unsigned char* buffer = static_cast<unsigned char*>(crt_page_alloc(buffer_bytes));
  ASSERT_NE(buffer, nullptr);
  memset(buffer, 0x5a, buffer_bytes);
  const std::string name = disk.mount_point + "/small.tst";
  const uint32_t total = 4 << 20;
  for (uint32_t block : {1024u, 2048u, 4096u}) {
    SCOPED_TRACE(block);
    FileHandle file;
    ASSERT_TRUE(file_create(&file, name.c_str(), file_no_cache)) << strerror(file.error);
    EXPECT_EQ(file_transfer_bypasses_cache(&file, block), block == 4096);
    uint32_t done = 0;
    for (uint32_t at = 0; at < total; at += block) ASSERT_TRUE(file_write(&file, buffer, block, &done));
    ASSERT_TRUE(file_flush(&file));
    ASSERT_TRUE(file_close(&file));
    EXPECT_EQ(resident_pages(name), 0);

    ASSERT_TRUE(file_open_existing(&file, name.c_str(), file_no_cache | file_sequential));
    ASSERT_TRUE(file_drop_cache(&file));
    const uint64_t before = disk.bytes_read();
    for (uint32_t at = 0; at < total; at += block) {
      ASSERT_TRUE(file_read(&file, buffer, block, &done));
      ASSERT_EQ(done, block);
    }
    ASSERT_TRUE(file_close(&file));
    // Each transfer reads the whole sector (page) that holds it.
    EXPECT_GE(disk.bytes_read() - before, uint64_t(total) * (4096 / block));
    EXPECT_EQ(resident_pages(name), 0);
    unlink(name.c_str());
  }
  crt_page_free(buffer, buffer_bytes);
}

}  // namespace
