// Random numbers of seed 456, the numbers file, the log header, start-up buffers and the
// batch command.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "common/log.h"
#include "common/probe.h"
#include "common/shell.h"
#include "flopgrind/passes.h"
#include "flopgrind/records.h"
#include "flopgrind/tests/test_support.h"
#include "platform/ui.h"

namespace {

class Records : public ::testing::Test {
 protected:
  // The folder comes first because the tests write files by relative name, and the buffers come
  // before the numbers because make_random_numbers fills arrays that make_start_buffers allocates.
  void SetUp() override {
    enter_fresh_folder();
    default_settings();
    ASSERT_TRUE(make_start_buffers());
    make_random_numbers();
    ui_test_clear_boxes();
  }
  void TearDown() override {
    free_start_buffers();
    quit_flag = 0;
    leave_fresh_folder();
  }
};

// The hexadecimal literals give every bit of the expected value, so EXPECT_EQ is an exact
// comparison with no tolerance. The first, second and last elements are checked, which also shows
// that the arrays hold 1024 numbers.
TEST_F(Records, Seed456GivesKnownNumbers) {
  // Worked out independently from the 15-bit generator and the drawing rule.
  EXPECT_EQ(random_floats[0], 0x1.d77a9cp-109f);
  EXPECT_EQ(random_floats[1], 0x1.14e39cp+67f);
  EXPECT_EQ(random_floats[1023], 0x1.44d7b8p-2f);
  EXPECT_EQ(random_doubles[0], 0x1.33eb8dccb5457p-512);
  EXPECT_EQ(random_doubles[1], 0x1.b59a3c48b2e05p+136);
  EXPECT_EQ(random_doubles[1023], 0x1.bdcf0bf02dfb7p-110);
  // The copy is needed because the second call writes into the same array.
  float floats[random_count];
  std::memcpy(floats, random_floats, sizeof floats);
  make_random_numbers();
  EXPECT_EQ(0, std::memcmp(floats, random_floats, sizeof floats)) << "the same on every call";
}

TEST_F(Records, StartBuffersAreClearedAndReleased) {
  for (int i = 0; i < random_count; ++i) {
    ASSERT_EQ(result_floats[i], 0.0f);
    ASSERT_EQ(result_doubles[i], 0.0);
  }
  EXPECT_NE(register_save_block, nullptr);
  // Aligned SSE moves fault on an address that is not a multiple of 16.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(result_doubles) % 16, 0u);
  // TearDown releases the buffers again after this, so free_start_buffers has to accept a second
  // call.
  free_start_buffers();
  EXPECT_EQ(random_floats, nullptr);
  EXPECT_EQ(register_save_block, nullptr);
}

TEST_F(Records, NumbersFileSections) {
  save_random = 1;
  ASSERT_EQ(write_numbers_file(), 1);
  std::vector<std::string> lines = read_lines(numbers_file_name);
  ASSERT_EQ(lines.size(), 514u);
  EXPECT_EQ(lines[0], "     2.8376107e-33     1.5961570e+20     3.7873995e-30     1.8233259e-28");
  EXPECT_EQ(lines[255], "     1.4294433e-25     1.0506813e-10     2.3293078e-26     3.1722915e-01");
  EXPECT_EQ(lines[256], "");
  EXPECT_EQ(lines[257],
            "    8.970989319296335e-155     1.489084084681180e+41    1.326477996224891e-231     "
            "5.438116885420211e-29");
  EXPECT_EQ(lines[513], "");

  // Both options: every call writes the numbers again, then the data of the chosen precision.
  save_data = 1;
  // With sse2_selected at 0 the data section comes from expected_floats, so the 1.5 stored below
  // must appear as its first number.
  sse2_selected = 0;
  expected_floats[0] = 1.5f;
  ASSERT_EQ(write_numbers_file(), 1);
  lines = read_lines(numbers_file_name);
  ASSERT_EQ(lines.size(), 514u + 514u + 257u);
  EXPECT_EQ(lines[514], lines[0]);
  EXPECT_EQ(lines[1028].substr(0, 18), "     1.5000000e+00");
  EXPECT_EQ(lines[1028].size(), 4u * 18u);
  EXPECT_EQ(lines[1284], "");
}

TEST_F(Records, NumbersFileThatCannotBeOpenedIsReported) {
  std::filesystem::create_directory(numbers_file_name);  // a folder where the file should be
  save_random = 1;
  EXPECT_EQ(write_numbers_file(), 0);
  ASSERT_EQ(ui_test_box_count(), 1);
  EXPECT_STREQ(ui_test_box(0)->text, "Cannot open numbers file");
  EXPECT_STREQ(ui_test_box(0)->caption, "ERROR");
}

TEST_F(Records, NumbersFileThatCannotBeWrittenIsReported) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  // Opening /dev/full succeeds and writing to it fails for lack of space, so this reaches the
  // write error and not the open error tested above.
  std::filesystem::create_symlink("/dev/full", numbers_file_name);
  save_random = 1;
  EXPECT_EQ(write_numbers_file(), 0);
  ASSERT_EQ(ui_test_box_count(), 1);
  EXPECT_NE(std::string(ui_test_box(0)->text).find("Cannot write results file"), std::string::npos);
  // Removes the link only, not the device it points to. The log state and exit_status are then put
  // back here because the fixture does not name them in TearDown.
  std::filesystem::remove(numbers_file_name);
  log_test_reset();
  exit_status = 0;
}

TEST_F(Records, LogHeaderLines) {
  log_file = log_open("header.txt");
  std::snprintf(batch_text, sizeof batch_text, "%s", std::string(240, 'B').c_str());
  write_log_header(" SSE CPU Test at 5 minutes", "Tue Dec 22 10:55:41 2026\n");
  log_close(&log_file);
  log_file = nullptr;
  const std::vector<std::string> lines = read_lines("header.txt");
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], " " + std::string(73, '#'));
  EXPECT_EQ(lines[2], "            SSE and SSE2 Reliability Test Version 1.0 for 64 bit OS");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(lines[6], "  Batch Command " + std::string(200, 'B')) << "at most 200 characters";
  EXPECT_EQ(lines[7], "");
  EXPECT_EQ(lines[8], "  SSE CPU Test at 5 minutes, Start at Tue Dec 22 10:55:41 2026");
  EXPECT_EQ(lines[9], "");
}

// ---- the batch command -------------------------------------------------------------------------

struct BatchCase {
  const char* command;
  int test_code;
  // The size in units of 1024 numbers: 4 KB for SSE and 8 KB for SSE2. An SSE cache test of 8 KB
  // has 2 units, and an SSE2 one of 4 KB has 0.5.
  double area_units;
  int minutes;
  // Only the size belonging to the selected test changes; the other keeps its default, 4 KB for
  // cache_kb and 4096 KB for ram_kb.
  int cache_kb;
  int ram_kb;
  int automatic;
  const char* batch_text;  // null: not checked
};

class Batch : public Records {
 protected:
  // Fixed processor flags and memory size make the results independent of the machine. The
  // 24000000 KB is large enough that even the largest RAM size, 8388608 KB, raises no paging
  // warning.
  void SetUp() override {
    Records::SetUp();
    system_info.has_sse = system_info.has_sse2 = 1;
    ram_kb = 24000000;
    run_state = 0;
  }
  void TearDown() override {
    auto_mode = 0;
    run_state = 0;
    Records::TearDown();
  }
  // Starts each command from the defaults with no boxes, so one test can parse several in turn and
  // box 0 belongs to the latest. The 1024 and 768 are the screen size from which window positions
  // are worked out.
  int parse(const char* command) {
    default_settings();
    run_state = 0;
    ui_test_clear_boxes();
    return parse_batch_command(command, 1024, 768);
  }
};

TEST_F(Batch, CommandsSelectTestSizeAndTime) {
  // Values that are not in a list move up to the next entry, and those beyond either end take the
  // end: KB 5 gives 8, MINS 7 gives 10 and MINS 2000 gives 1440. In the last case SSE, CPU and
  // eight P1 make ten tokens, so AUTO is the eleventh.
  const BatchCase cases[] = {
      {"", 0, 1, 5, 4, 4096, 0, "None"},
      {"SSE2 RAM", 7, 512, 5, 4, 4096, 0, "SSE2 RAM "},
      {"SSE, Cache, KB 4, Mins 10, Auto", 3, 1, 10, 4, 4096, 1, "SSE CACHE KB 4 MINS 10 AUTO "},
      {"sse cache kb 5", 3, 2, 5, 8, 4096, 0, nullptr},
      {"SSE,CACHE,KB,9999", 3, 1024, 5, 4096, 4096, 0, nullptr},
      {"SSE RAM KB 5000", 6, 2048, 5, 4, 8192, 0, nullptr},
      {"SSE2 CACHE KB 2", 4, 0.5, 5, 4, 4096, 0, nullptr},
      {"SSE RAM KB 2", 6, 1, 5, 4, 4, 0, nullptr},
      {"SSE2 RAM KB 99999999", 7, 1048576, 5, 4, 8388608, 0, nullptr},
      // Too large for an int: the largest size, never the smallest.
      {"SSE2 RAM KB 99999999999", 7, 1048576, 5, 4, 8388608, 0, nullptr},
      {"SSE2 CPU MINS 99999999999999999999", 1, 1, 1440, 4, 4096, 0, nullptr},
      {"SSE CACHE KB X", 3, 1, 5, 4, 4096, 0, nullptr},  // no number: the smallest size
      {"SSE CPU KB 64", 0, 1, 5, 4, 4096, 0, nullptr},   // a CPU test has no size
      {"SSE2 CPU MINS 0", 1, 1, 1, 4, 4096, 0, nullptr},
      {"SSE2 CPU MINS 7", 1, 1, 10, 4, 4096, 0, nullptr},
      {"SSE2 CPU MINS 2000", 1, 1, 1440, 4, 4096, 0, nullptr},
      {"SSE2 CPU MINS X", 1, 1, 1, 4, 4096, 0, nullptr},
      {"SSE2 CPU MINS", 1, 1, 5, 4, 4096, 0, nullptr},  // no value follows
      // A value token is examined too: a log name starting with A asks for Auto.
      {"SSE CPU LOG ALOG.TXT", 0, 1, 5, 4, 4096, 1, nullptr},
      // The eleventh token is ignored.
      {"SSE CPU P1 P1 P1 P1 P1 P1 P1 P1 AUTO", 0, 1, 5, 4, 4096, 0, nullptr},
  };
  for (const BatchCase& c : cases) {
    SCOPED_TRACE(c.command);
    ASSERT_EQ(parse(c.command), 1);
    EXPECT_EQ(ui_test_box_count(), 0);
    EXPECT_EQ(test_code, c.test_code);
    EXPECT_EQ(sse2_selected, is_sse2_test(c.test_code) ? 1 : 0);
    EXPECT_EQ(area_units, c.area_units);
    EXPECT_EQ(run_minutes, c.minutes);
    // The list index must be set along with the value, or the two would disagree on the current
    // choice. The same holds for both sizes below.
    EXPECT_EQ(minutes_list[minutes_index], c.minutes);
    EXPECT_EQ(cache_kb, c.cache_kb);
    EXPECT_EQ(cache_kb_list[cache_kb_index], c.cache_kb);
    EXPECT_EQ(ram_test_kb, c.ram_kb);
    EXPECT_EQ(ram_kb_list[ram_kb_index], c.ram_kb);
    EXPECT_EQ(auto_mode, c.automatic);
    // Auto also sets run_state to 1, so the test starts without a further request.
    EXPECT_EQ(run_state, c.automatic);
    if (c.batch_text) {
      EXPECT_STREQ(batch_text, c.batch_text);
    }
  }
}

TEST_F(Batch, IncompleteOrMixedTestsAreRefused) {
  // The numbers fit a tally in which SSE or SSE2 adds 1 and CPU or RAM adds 10, with 11 for a
  // complete choice. Two instruction sets and one area give 12; one set and two areas give 21. An
  // empty command is accepted, but AUTO alone is refused with 0.
  const struct {
    const char* command;
    const char* message;
  } cases[] = {
      {"SSE SSE2 CPU", " 12 Invalid"},
      {"P1", " 0 Invalid"},
      {"SSE", " 1 Invalid"},
      {"CPU RAM SSE", " 21 Invalid"},
      {"AUTO", " 0 Invalid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(parse(c.command), 0);
    ASSERT_EQ(ui_test_box_count(), 1);
    EXPECT_STREQ(ui_test_box(0)->text, c.message);
    EXPECT_STREQ(ui_test_box(0)->caption, "COMMAND ERROR WILL EXIT");
  }
}

TEST_F(Batch, InstructionsTheProcessorLacks) {
  system_info.has_sse2 = 0;
  EXPECT_EQ(parse("SSE2 CPU"), 0);
  ASSERT_EQ(ui_test_box_count(), 1);
  EXPECT_STREQ(ui_test_box(0)->text, "SSE2 N/A");
  // Lacking SSE2 must not block an SSE test.
  EXPECT_EQ(parse("SSE CPU"), 1);
  system_info.has_sse = 0;
  EXPECT_EQ(parse("SSE CPU"), 0);
  EXPECT_STREQ(ui_test_box(0)->text, "SSE N/A");
  system_info.has_sse = system_info.has_sse2 = 1;
}

TEST_F(Batch, OptionsLogPositionAndSaves) {
  ASSERT_EQ(parse("sse2 ram log myrun.txt p4 saverand savedata"), 1);
  EXPECT_STREQ(log_file_name, "MYRUN.TXT");
  // The value token is examined too: MYRUN.TXT counts as M, and P4 after it is no number.
  EXPECT_EQ(run_minutes, 1);
  EXPECT_EQ(position_given, 1);
  // P4 puts the window at the bottom right, here 364 and 268. P3 below keeps the same x with y at
  // 0, the top right.
  EXPECT_EQ(window_x, 1024 - 660);
  EXPECT_EQ(window_y, 768 - 500);
  EXPECT_EQ(save_random, 1);
  EXPECT_EQ(save_data, 1);
  ASSERT_EQ(parse("SSE CPU P3"), 1);
  EXPECT_EQ(window_x, 364);
  EXPECT_EQ(window_y, 0);
  EXPECT_EQ(save_random, 0);
}

TEST_F(Batch, OverlongInputIsCut) {
  const std::string name(120, 'N');
  ASSERT_EQ(parse(("SSE CPU LOG " + name).c_str()), 1);
  // The name keeps 79 of its 120 characters.
  EXPECT_EQ(std::string(log_file_name), name.substr(0, 79));

  const std::string token(300, 'T');  // cut at 255 characters
  ASSERT_EQ(parse(("SSE CPU " + token + " " + token).c_str()), 1);
  // "SSE CPU " takes 8 characters, so the first long token already fills the remaining 247 and
  // nothing of the second one fits.
  EXPECT_EQ(std::strlen(batch_text), 255u);
  EXPECT_EQ(std::string(batch_text).substr(0, 10), "SSE CPU TT");

  // Past 1023 characters the command line is not read: AUTO at the end is lost.
  ASSERT_EQ(parse(("SSE CPU " + std::string(1100, ' ') + "AUTO").c_str()), 1);
  // AUTO would start at offset 8 + 1100 = 1108.
  EXPECT_EQ(auto_mode, 0);
}

TEST_F(Batch, LargeRamSizeWarnsOfPagingAndKeepsTheSize) {
  // Set before parse, whose call of default_settings leaves ram_kb alone, as the figure in the box
  // shows. The warning appears although 8192 KB is well below 100000 KB, and parsing still
  // succeeds.
  ram_kb = 100000;
  ASSERT_EQ(parse("SSE RAM KB 8192"), 1);
  ASSERT_EQ(ui_test_box_count(), 1);
  EXPECT_STREQ(ui_test_box(0)->text, " 8192 KB memory selected with memory size 100000 KB");
  EXPECT_STREQ(ui_test_box(0)->caption, "WARNING OF PAGING TO DISK");
  EXPECT_EQ(ui_test_box(0)->icon, icon_warning);
  EXPECT_EQ(ram_test_kb, 8192);
}

}  // namespace
