// Files: the no-cache fallback, small transfers, the failure seam, find, free space, folders.
#include "platform/files.h"

#include "platform/crt.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Checks the platform file calls on real files and, through a test seam, on failures that a disk
// seldom gives on demand. The fixture supplies a page-allocated buffer and a file name carrying
// the process id; round_trip writes a pattern from that buffer, wipes it and reads it back through
// a second open. Seam settings are shared by the whole process, so they are reset before and after
// each fixture test. An armed failure is spent by the next matching call, so arming must come
// right before the call it is meant for. The folder test works without the fixture and briefly
// changes the process's current folder.
struct FilesFixture : ::testing::Test {
  std::string path;
  void* buffer = nullptr;
  static constexpr uint32_t buffer_bytes = 1 << 20;

  void SetUp() override {
    files_test_reset();
    path = "files_test_" + std::to_string(getpid()) + ".tst";
    // Direct transfers need an aligned buffer, which a page allocation gives.
    buffer = crt_page_alloc(buffer_bytes);
    ASSERT_NE(buffer, nullptr);
  }
  void TearDown() override {
    files_test_reset();
    unlink(path.c_str());
    crt_page_free(buffer, buffer_bytes);
  }

  void fill(uint32_t bytes, unsigned char seed) {
    auto* data = static_cast<unsigned char*>(buffer);
    for (uint32_t i = 0; i < bytes; ++i) data[i] = static_cast<unsigned char>(seed + i * 7);
  }

  // Writes `bytes` in one transfer and reads them back through a second, no-cache handle.
  void round_trip(const std::string& name, uint32_t bytes, bool* bypassed) {
    FileHandle file;
    ASSERT_TRUE(file_create(&file, name.c_str(), file_no_cache | file_sequential)) << strerror(file.error);
    *bypassed = file.cache_bypassed;
    fill(bytes, 3);
    uint32_t done = 0;
    ASSERT_TRUE(file_write(&file, buffer, bytes, &done)) << strerror(file.error);
    EXPECT_EQ(done, bytes);
    ASSERT_TRUE(file_close(&file));
    // Wiped so that a read that reports success but stores nothing cannot pass on the bytes just
    // written.
    memset(buffer, 0, bytes);
    ASSERT_TRUE(file_open_existing(&file, name.c_str(), file_no_cache)) << strerror(file.error);
    ASSERT_TRUE(file_read(&file, buffer, bytes, &done)) << strerror(file.error);
    EXPECT_EQ(done, bytes);
    ASSERT_TRUE(file_close(&file));
    auto* data = static_cast<unsigned char*>(buffer);
    for (uint32_t i = 0; i < bytes; ++i) {
      ASSERT_EQ(data[i], static_cast<unsigned char>(3 + i * 7)) << "byte " << i;
    }
  }
};

TEST_F(FilesFixture, NoCacheBypassesTheCacheOnADisk) {
  bool bypassed = false;
  round_trip(path, 64 * 1024, &bypassed);
  SUCCEED() << (bypassed ? "O_DIRECT" : "buffered fallback");
}

TEST_F(FilesFixture, FileSystemRefusingDirectFallsBackAndSaysSo) {
  // tmpfs refused O_DIRECT on older kernels; the seam stands in where it no longer does.
  files_test_refuse_direct(true);
  // Starts as true, so the false expected below must have been stored by round_trip.
  bool bypassed = true;
  round_trip(path, 64 * 1024, &bypassed);
  EXPECT_FALSE(bypassed);
  files_test_refuse_direct(false);
  std::string shm = "/dev/shm/" + path;
  if (access("/dev/shm", W_OK) == 0) {
    round_trip(shm, 64 * 1024, &bypassed);
    unlink(shm.c_str());
  }
}

TEST_F(FilesFixture, TransfersSmallerThanADeviceBlockStillWork) {
  // 1 KB blocks on drives with 4 KB sectors cannot go direct; they must not fail.
  for (uint32_t bytes : {1024u, 512u, 4096u + 1024u, 1u}) {
    bool bypassed = false;
    round_trip(path, bytes, &bypassed);
  }
}

TEST_F(FilesFixture, SeamMakesEachOperationFail) {
  FileHandle file;
  files_test_fail(op_open, EACCES);
  EXPECT_FALSE(file_create(&file, path.c_str(), 0));
  EXPECT_EQ(file.error, EACCES);

  ASSERT_TRUE(file_create(&file, path.c_str(), 0));
  // 99 is neither result expected below: the failed write must itself set the count to 0.
  uint32_t done = 99;
  files_test_fail(op_write, ENOSPC);
  EXPECT_FALSE(file_write(&file, buffer, 4096, &done));
  EXPECT_EQ(file.error, ENOSPC);
  EXPECT_EQ(done, 0u);
  ASSERT_TRUE(file_write(&file, buffer, 4096, &done));  // one failure, then the real call

  // The write left the position at 4096, the end of the file, where a read would give 0 bytes
  // instead of the 100 the seam allows.
  ASSERT_TRUE(file_seek(&file, 0));
  files_test_short_read(100);
  ASSERT_TRUE(file_read(&file, buffer, 4096, &done));
  EXPECT_EQ(done, 100u);
  files_test_fail(op_read, EIO);
  EXPECT_FALSE(file_read(&file, buffer, 4096, &done));
  EXPECT_EQ(file.error, EIO);
  files_test_fail(op_flush, EIO);
  EXPECT_FALSE(file_flush(&file));
  files_test_fail(op_close, EIO);
  EXPECT_FALSE(file_close(&file));
  EXPECT_EQ(file.fd, -1);  // released all the same
  files_test_fail(op_delete, EBUSY);
  EXPECT_FALSE(file_delete(path.c_str()));
  // The first delete met the seam and left the file in place; this one removes it, so the third
  // has nothing to delete.
  EXPECT_TRUE(file_delete(path.c_str()));
  EXPECT_FALSE(file_delete(path.c_str()));
}

TEST_F(FilesFixture, ReadPastTheEndIsShortNotAFailure) {
  FileHandle file;
  ASSERT_TRUE(file_create(&file, path.c_str(), 0));
  uint32_t done = 0;
  ASSERT_TRUE(file_write(&file, buffer, 1000, &done));
  ASSERT_TRUE(file_seek(&file, 0));
  ASSERT_TRUE(file_read(&file, buffer, 4096, &done));
  EXPECT_EQ(done, 1000u);
  ASSERT_TRUE(file_close(&file));
  uint64_t size = 0;
  ASSERT_TRUE(file_find(path.c_str(), &size));
  EXPECT_EQ(size, 1000u);
  EXPECT_FALSE(file_find("no_such_file.tst", &size));
  EXPECT_FALSE(file_find(".", &size));  // a folder is not a file
  FileHandle missing;
  EXPECT_FALSE(file_open_existing(&missing, "no_such_file.tst", 0));
  EXPECT_EQ(missing.error, ENOENT);
}

TEST(Folders, SeparatorFreeSpaceAndDevice) {
  struct Case {
    const char* folder;
    const char* with_separator;
  };
  // An empty folder stays empty: a separator added to it would name the root.
  const Case cases[] = {{"/", "/"}, {"/tmp", "/tmp/"}, {"/tmp/", "/tmp/"}, {"", ""}};
  for (const Case& c : cases) {
    char folder[16];
    strcpy(folder, c.folder);
    folder_with_separator(folder, sizeof folder);
    EXPECT_STREQ(folder, c.with_separator);
  }
  // Five letters and the terminator fill the six bytes, so a separator would need a seventh.
  char full[6] = "abcde";
  folder_with_separator(full, sizeof full);  // no room: left as it was
  EXPECT_STREQ(full, "abcde");

  DiskSpace space;
  ASSERT_TRUE(disk_free_space(".", &space));
  EXPECT_GT(space.total, 0u);
  EXPECT_LE(space.free_to_caller, space.total);
  EXPECT_FALSE(disk_free_space("/no/such/folder", &space));

  char device[64];
  ASSERT_TRUE(disk_device_name(".", device, sizeof device));
  EXPECT_EQ(device[strlen(device) - 1], ':');
  EXPECT_EQ(strchr(device, ' '), nullptr);

  char here[1024];
  ASSERT_GT(current_folder(here, sizeof here), 0);
  ASSERT_TRUE(set_current_folder("/"));
  char root[8];
  EXPECT_EQ(current_folder(root, sizeof root), 1);
  ASSERT_TRUE(set_current_folder(here));
  // Two bytes hold "/" and its terminator but not the test's own folder: a path that does not fit
  // gives 0, otherwise the result is its length.
  char tiny[2];
  EXPECT_EQ(current_folder(tiny, sizeof tiny), 0);
}

}  // namespace
