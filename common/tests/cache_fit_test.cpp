// The last-level cache warning against recorded sysfs folders: which cache is the last level,
// when an area (or the areas of copies sharing a cache) fits in it, and the warning's text.
#include "common/cache_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/shell.h"

namespace {

namespace fs = std::filesystem;

struct Cache {
  int level;
  const char* type;
  const char* size;
  const char* shared;
};

// A folder laid out as /sys/devices/system/cpu, each processor with the same caches.
struct CpuFolder {
  fs::path root;
  explicit CpuFolder(const std::string& name, int cpus, const std::vector<Cache>& caches,
                     const char* second_socket_shared = nullptr)
      : root(fs::current_path() / name) {
    fs::remove_all(root);
    for (int cpu = 0; cpu < cpus; ++cpu) {
      for (size_t i = 0; i < caches.size(); ++i) {
        const fs::path index = root / ("cpu" + std::to_string(cpu)) / "cache" /
                               ("index" + std::to_string(i));
        fs::create_directories(index);
        const bool second = second_socket_shared && cpu >= cpus / 2 && i + 1 == caches.size();
        write(index / "level", std::to_string(caches[i].level));
        write(index / "type", caches[i].type);
        write(index / "size", caches[i].size);
        write(index / "shared_cpu_list", second ? second_socket_shared : caches[i].shared);
      }
    }
    sys_test_cpu_folder(root.c_str());
  }
  ~CpuFolder() {
    sys_test_cpu_folder(nullptr);
    fs::remove_all(root);
  }
  static void write(const fs::path& path, const std::string& text) {
    std::ofstream(path) << text << "\n";
  }
};

const std::vector<Cache> desktop = {{1, "Data", "32K", "0"},
                                    {1, "Instruction", "32K", "0"},
                                    {2, "Unified", "512K", "0"},
                                    {3, "Unified", "32768K", "0-7"}};

TEST(LastLevelCache, IsTheHighestDataOrUnifiedLevelWithItsSharers) {
  CpuFolder folder("llc_desktop", 8, desktop);
  CacheLevel cache;
  ASSERT_TRUE(sys_last_level_cache(3, &cache));
  EXPECT_EQ(cache.level, 3);
  EXPECT_EQ(cache.bytes, 32768u * 1024);
  for (int cpu = 0; cpu < 8; ++cpu) EXPECT_TRUE(sys_cache_shared_by(cache, cpu)) << cpu;
  EXPECT_FALSE(sys_cache_shared_by(cache, 8));

  // An instruction cache is no place for a test area, however large; sizes in M; lists with
  // ranges and single processors.
  CpuFolder odd("llc_odd", 2, {{1, "Data", "48K", "0"}, {2, "Unified", "2M", "0-1,5,9-10"},
                               {3, "Instruction", "64M", "0-1"}});
  ASSERT_TRUE(sys_last_level_cache(1, &cache));
  EXPECT_EQ(cache.level, 2);
  EXPECT_EQ(cache.bytes, 2u * 1024 * 1024);
  for (int cpu : {0, 1, 5, 9, 10}) EXPECT_TRUE(sys_cache_shared_by(cache, cpu)) << cpu;
  for (int cpu : {2, 4, 8, 11}) EXPECT_FALSE(sys_cache_shared_by(cache, cpu)) << cpu;
}

// Files that do not read as sizes or lists leave their cache out or share it with nobody,
// never read past what is there.
TEST(LastLevelCache, MalformedFilesAreLeftOut) {
  CpuFolder folder("llc_malformed", 1,
                   {{2, "Unified", "1M", "0-99999999999,x"}, {3, "Unified", "lots", "0"},
                    {4, "Unified", "8Q", "0"}, {5, "Unified", "0K", "0"}});
  CacheLevel cache;
  ASSERT_TRUE(sys_last_level_cache(0, &cache));
  EXPECT_EQ(cache.level, 2);
  EXPECT_EQ(cache.bytes, 1024u * 1024);
  EXPECT_TRUE(sys_cache_shared_by(cache, 0));
  EXPECT_TRUE(sys_cache_shared_by(cache, cache_cpu_limit - 1));
  EXPECT_FALSE(sys_cache_shared_by(cache, cache_cpu_limit));
  CpuFolder lists("llc_lists", 1, {{3, "Unified", "4M", "3-1,-2,7"}});
  ASSERT_TRUE(sys_last_level_cache(0, &cache));
  for (int cpu = 0; cpu < 10; ++cpu) EXPECT_FALSE(sys_cache_shared_by(cache, cpu)) << cpu;
}

TEST(LastLevelCache, NothingIsKnownWithoutTheFolders) {
  CpuFolder folder("llc_none", 0, {});
  CacheLevel cache;
  EXPECT_FALSE(sys_last_level_cache(0, &cache));
  testing::internal::CaptureStderr();
  warn_if_cache_only(4096, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(CacheFit, AnAreaUpToTheCacheSizeWarnsAndALargerOneDoesNot) {
  shell_set_identity("wordgrind", "test");
  CacheLevel cache = {};
  cache.level = 3;
  cache.bytes = 32768u * 1024;
  const struct {
    uint64_t area_kb;
    int copies;
    bool warns;
    uint64_t smallest_kb;
  } cases[] = {
      {64, 1, true, 32769},     {32768, 1, true, 32769}, {32769, 1, false, 0},
      {4096, 8, true, 4097},    {4097, 8, false, 0},     {2184, 15, true, 2185},
      {2185, 15, false, 0},
  };
  for (const auto& c : cases) {
    CacheFit fit;
    EXPECT_EQ(cache_fit(c.area_kb * 1024, c.copies, cache, &fit), c.warns) << c.area_kb;
    if (!c.warns) continue;
    EXPECT_EQ(fit.smallest_kb, c.smallest_kb) << c.area_kb;
    EXPECT_EQ(fit.area_kb, c.area_kb * uint64_t(c.copies));
    // The smallest size is the first whose areas together no longer fit.
    CacheFit above;
    EXPECT_FALSE(cache_fit(fit.smallest_kb * 1024, c.copies, cache, &above));
  }
  CacheFit fit;
  ASSERT_TRUE(cache_fit(64 * 1024, 1, cache, &fit));
  EXPECT_STREQ(fit.text,
               "wordgrind: warning: the test area of 64 KB fits in the 32768 KB L3 cache, so it "
               "tests the cache, not the memory; 32769 KB or more tests memory");
  ASSERT_TRUE(cache_fit(4096 * 1024, 4, cache, &fit));
  EXPECT_STREQ(fit.text,
               "wordgrind: warning: the test areas of 4 copies, 16384 KB together, fit in the "
               "32768 KB L3 cache they share, so they test the cache, not the memory; 8193 KB or "
               "more per copy tests memory");
}

// Copies count together only with the copies that share their cache: two sockets of four
// processors, each with its own L3.
TEST(CacheFit, CopiesShareOnlyTheirOwnSocketsCache) {
  shell_set_identity("wordgrind", "test");
  CpuFolder folder("llc_two_sockets", 8,
                   {{1, "Data", "32K", "0"}, {3, "Unified", "8M", "0-3"}}, "4-7");
  const int cpus[] = {0, 1, 4, 5, 6};
  const struct {
    int index, sharers;
    bool first;
  } roles[] = {{0, 2, true}, {1, 2, false}, {2, 3, true}, {3, 3, false}, {4, 3, false}};
  for (const auto& r : roles) {
    int sharers = 0;
    bool first = false;
    copy_cache_role(cpus, 5, r.index, &sharers, &first);
    EXPECT_EQ(sharers, r.sharers) << r.index;
    EXPECT_EQ(first, r.first) << r.index;
  }
  // 3 MB a copy: the first socket's two copies fit in its 8 MB, the second's three do not:
  // one line.
  testing::internal::CaptureStderr();
  warn_copies_if_cache_only(3u * 1024 * 1024, cpus, 5);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "wordgrind: warning: the test areas of 2 copies, 6144 KB together, fit in the 8192 KB "
            "L3 cache they share, so they test the cache, not the memory; 4097 KB or more per "
            "copy tests memory\n");
}

// A copy whose parent has warned gives its record the warning but says nothing.
TEST(CacheFit, ACopyThatDoesNotSpeakIsQuiet) {
  // Every processor the test may run on has the one cache.
  CpuFolder folder("llc_copy", std::max(256, sys_current_cpu() + 1), {{3, "Unified", "1M", "0"}});
  cache_fit_set_copies(4, false);
  testing::internal::CaptureStderr();
  warn_if_cache_only(128 * 1024, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  cache_fit_set_copies(1, true);
  testing::internal::CaptureStderr();
  warn_if_cache_only(128 * 1024, nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("128 KB fits in the 1024 KB L3"),
            std::string::npos);
}

}  // namespace
