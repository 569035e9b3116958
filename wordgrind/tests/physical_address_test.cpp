// The physical address of a failing word: a word of the area changed after a fill, as a
// failing module would change it, is found by the check, and its error record and the verdict
// give the address of the word from the pagemap (a fake one with a known frame and an EDAC
// module, one that hides the frame, and the kernel's own, whose frame the test reads itself).
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "common/json_record.h"
#include "common/shell.h"
#include "common/summary.h"
#include "platform/keyboard.h"
#include "platform/testing/fake_machine.h"
#include "wordgrind/driver.h"
#include "wordgrind/tests/batch_setup.h"
#include "wordgrind/summary.h"

namespace {

constexpr uint64_t present = uint64_t(1) << 63;
constexpr int64_t struck_word = 64 * 16 + 13;  // an inner word of the 16 KB area (2048 words)
bool struck = false;

void strike_after_fill(FaultMoment moment) {
  if (moment != fault_after_fill || struck) return;
  test_area[struck_word] ^= uint64_t(1) << 7;  // stays wrong
  struck = true;
}

uint64_t page_bytes() { return uint64_t(sysconf(_SC_PAGESIZE)); }
uint64_t in_page(const void* p) { return reinterpret_cast<uintptr_t>(p) % page_bytes(); }

std::string hex_address(uint64_t a) {
  char text[32];
  snprintf(text, sizeof text, "0x%" PRIX64, a);
  return text;
}

struct PhysicalAddress : ::testing::Test {
  // Tests of one binary run at once in its folder (ctest --parallel): files of their own.
  std::string log_name, json_name;
  void SetUp() override {
    log_name = std::string("physical_") +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    json_name = log_name + ".jsonl";
    std::remove(log_name.c_str());
    std::remove(json_name.c_str());
    set_up_batch_run(log_name.c_str());
    json_set_file(json_name.c_str());
    summary_begin_run();
    struck = false;
    fault_hook = strike_after_fill;
  }
  void TearDown() override {
    fault_hook = nullptr;
    json_set_file(nullptr);
    abandon_run();
    auto_mode = 0;
    quit_flag = 0;
    exit_status = 0;
    std::remove(log_name.c_str());
    std::remove(json_name.c_str());
  }
  // One write/read test with the struck word; `between` runs once the area is there.
  nlohmann::json run_struck(const std::function<void()>& between) {
    EXPECT_TRUE(start_run());
    between();
    test_position = 8;
    run_state = state_write;
    test_phase = phase_setup;
    for (int i = 0; i < 20 && test_position == 8; i++) write_test_step();
    EXPECT_TRUE(struck);
    end_run_log();
    summary_print(wordgrind_summary);
    std::ifstream in(json_name);
    std::string line;
    std::getline(in, line);
    const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
    EXPECT_TRUE(record.is_object()) << line;
    return record;
  }
  static const nlohmann::json& first_error(const nlohmann::json& record) {
    return record["errors"][0];
  }
};

TEST_F(PhysicalAddress, AKnownFrameAndItsModuleAreInTheRecordAndTheVerdict) {
  std::unique_ptr<FakeMachine> m;
  const void* word = nullptr;
  const nlohmann::json r = run_struck([&] {
    m = std::make_unique<FakeMachine>("physical_known_frame");
    word = test_area + struck_word;
    ASSERT_TRUE(m->pagemap_entry(word, present | 0x4321));
    ASSERT_TRUE(m->write("proc/meminfo", "MemTotal: 8000000 kB\n"));
    ASSERT_TRUE(m->write("sys/devices/system/edac/mc/mc0/dimm0/size", "8192\n"));
    ASSERT_TRUE(m->write("sys/devices/system/edac/mc/mc0/dimm0/dimm_label", "DIMM_B2\n"));
  });
  const uint64_t address = 0x4321 * page_bytes() + in_page(word);
  const nlohmann::json& e = first_error(r);
  EXPECT_EQ(e["offset"], struck_word) << r.dump();
  EXPECT_EQ(e["physical_address"], address) << e.dump();
  EXPECT_EQ(e["edac"], nlohmann::json({{"controller", "mc0"}, {"rank", "DIMM_B2"}}));
  const std::string verdict = summary_text();
  EXPECT_NE(verdict.find("\nPhysical address: " + hex_address(address) +
                         " (controller mc0, rank DIMM_B2)\n"),
            std::string::npos) << verdict;
  // The log's error line stays as it was.
  std::ifstream in(log_name);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find(" Word " + std::to_string(struck_word) + "\n"), std::string::npos) << log;
  EXPECT_NE(verdict.find("\nAll errors are in " + log_name + "\n"), std::string::npos) << verdict;
  EXPECT_EQ(log.find("hysical"), std::string::npos) << log;
}

TEST_F(PhysicalAddress, AHiddenFrameIsNullWithOneNoteWhy) {
  std::unique_ptr<FakeMachine> m;
  const nlohmann::json r = run_struck([&] {
    m = std::make_unique<FakeMachine>("physical_hidden_frame");
    ASSERT_TRUE(m->pagemap_entry(test_area + struck_word, present));
  });
  EXPECT_TRUE(first_error(r)["physical_address"].is_null()) << r.dump();
  EXPECT_TRUE(first_error(r)["edac"].is_null());
  const std::string verdict = summary_text();
  const std::string note =
      "\nPhysical address: unknown, /proc/self/pagemap gives frame numbers only with "
      "CAP_SYS_ADMIN (run as root)\n";
  EXPECT_NE(verdict.find(note), std::string::npos) << verdict;
  EXPECT_EQ(verdict.find("Physical address", verdict.find(note) + 2), std::string::npos) << verdict;
}

// The kernel's pagemap: as root the frame the test reads there itself; else null, and why.
TEST_F(PhysicalAddress, TheKernelsPagemapGivesTheFrameToRoot) {
  uint64_t frame = 0;
  const void* word = nullptr;
  const nlohmann::json r = run_struck([&] {
    word = test_area + struck_word;
    const int fd = open("/proc/self/pagemap", O_RDONLY);
    ASSERT_GE(fd, 0);
    uint64_t entry = 0;
    ASSERT_EQ(pread(fd, &entry, 8, off_t(reinterpret_cast<uintptr_t>(word) / page_bytes() * 8)), 8);
    close(fd);
    frame = entry & ((uint64_t(1) << 55) - 1);
  });
  const nlohmann::json& e = first_error(r);
  if (geteuid() != 0) {
    EXPECT_TRUE(e["physical_address"].is_null()) << e.dump();
    EXPECT_NE(std::string(summary_text()).find("CAP_SYS_ADMIN"), std::string::npos);
    GTEST_SKIP() << "not root: the kernel shows frame numbers to CAP_SYS_ADMIN only";
  }
  ASSERT_NE(frame, 0u);
  EXPECT_EQ(e["physical_address"], frame * page_bytes() + in_page(word)) << e.dump();
  EXPECT_NE(std::string(summary_text()).find("\nPhysical address: 0x"), std::string::npos)
      << summary_text();
}

}  // namespace
