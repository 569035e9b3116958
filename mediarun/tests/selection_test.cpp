// The free-space rule that sizes the small-file phase, and the choice of a folder or a file:
// resolved to absolute paths, a file's size taken in 64 bits, a file under 1 MB refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "common/shell.h"
#include "mediarun/selection.h"
#include "mediarun/sequence.h"
#include "mediarun/small_files.h"
#include "mediarun/tests/test_support.h"
#include "platform/ui.h"

namespace {

// Checks how free space limits the small files, and how a chosen folder or file becomes the test
// path and name. The space rule is first tried alone through plan_small_files(), then in runs
// where a fake free space decides whether they start and with how many files. The selection tests
// call select_folder() and select_read_file() and look at the globals these leave for the next
// run, along with the message boxes. The large files are sparse, so sizes past 4 GB cost no disk
// space.
struct SpaceCase {
  double free_mb, file_mb;
  int small_kb;
  int plan, target;
};
// The space left after the large file is divided among the small ones. With 12 MB free, 4 MB
// remain, enough for 256 files of 16 KB, and the target comes down to 250, a whole number of tens.
// Fewer than eleven that fit means no run: 8.17 MB leaves about 174 KB, while eleven files need
// 176. The exact-fit rows use fractions that a double holds exactly.
const SpaceCase space_cases[] = {
    {12, 8, 16, space_reduced, 250},            // 11 files need 8.17 MB, 520 need 16.125
    {8 + 16 * 11 / 1024.0, 8, 16, space_reduced, 10},  // eleven fit exactly
    {8.17, 8, 16, space_none, 520},
    {16.125, 8, 16, space_all_fit, 520},        // 520 fit exactly
    {2064, 1024, 2048, space_all_fit, 520},
    {1045, 1024, 2048, space_none, 520},        // 11 files of 2 MB need 22 MB
    {3.0, 1, 2, space_all_fit, 520},            // 1 MB: 2 KB files, 1.02 MB of them
};

TEST(MediarunSpaceRule, HowManySmallFilesFit) {
  for (const SpaceCase& c : space_cases) {
    int target = -1;
    EXPECT_EQ(plan_small_files(c.free_mb, c.file_mb, c.small_kb, 520, &target), c.plan)
        << c.free_mb << " MB free";
    // When nothing fits, the target is not looked at, so the 520 in those rows has no effect.
    if (c.plan != space_none) {
      EXPECT_EQ(target, c.target) << c.free_mb << " MB free";
    }
  }
}

using MediarunSelection = MediarunTest;

TEST_F(MediarunSelection, TwelveMegabytesFreeGive250FilesAndTheirNote) {
  // Set before the start, where the target is worked out from it.
  small_files_configured = 520;
  fake_free_mb = 12;
  select_test_folder(8);
  start_write_read();
  ASSERT_EQ(ui_test_box_count(), 1);
  EXPECT_STREQ(ui_test_box(0)->caption, "Insufficient free space for 520 files");
  EXPECT_STREQ(ui_test_box(0)->text, " 250 short files used");
  EXPECT_EQ(run.small_files_target, 250);
  EXPECT_EQ(run.files_that_fit, 250);
  run_to_end();
  ASSERT_EQ(run_failed, 0) << status_text;
  EXPECT_EQ(run.files_written, 250);
  EXPECT_NE(log_text().find("\n  Writing and Reading 250 16 KB files in " + folder +
                            "/\n\n  NOTE: Insufficient space for 520 short files\n\n"),
            std::string::npos)
      << log_text();
  EXPECT_TRUE(folder_names(folder).empty());
}

TEST_F(MediarunSelection, WhenNotElevenFilesFitTheRunDoesNotStart) {
  fake_free_mb = 8.17;
  select_test_folder(8);
  start_write_read();
  // The refusal comes from the start itself, with no step taken, so neither a test file nor a log
  // has been made.
  EXPECT_EQ(run_state, state_refresh);
  EXPECT_EQ(run_failed, 1);
  EXPECT_STREQ(status_text, "Insufficient free space");
  ASSERT_EQ(ui_test_box_count(), 1);
  EXPECT_STREQ(ui_test_box(0)->caption, "ERROR");
  EXPECT_STREQ(ui_test_box(0)->text, "Insufficient free space");
  EXPECT_TRUE(folder_names(folder).empty());
  EXPECT_FALSE(exists(start + "/SpeedLog.txt"));
}

struct FileSizeCase {
  long long bytes;
  bool accepted;
  long long file_mb;
};
// Sizes on both sides of the 1 MB limit and past 4 GB. Kept in 32 bits, 4294967296 would become 0
// and be refused, and the last size would pass as 1 MB instead of 4097.
const FileSizeCase file_size_cases[] = {
    {1048575, false, 0},
    {1048576, true, 1},
    {2621440, true, 2},  // the part megabyte at the end is not read
    {4294967296LL, true, 4096},        // a multiple of 4 GB is no small file
    {4294967296LL + 1048576, true, 4097},
};

TEST_F(MediarunSelection, AFileIsChosenByItsWholeMegabytes) {
  for (const FileSizeCase& c : file_size_cases) {
    SCOPED_TRACE(c.bytes);
    // Choices and boxes are cleared for each row; otherwise a refusal could be hidden by the
    // choice accepted before it, and the box counts would add up.
    reset_selection();
    ui_test_clear_boxes();
    std::string file = folder + "/data.bin";
    make_sized_file(file, c.bytes);
    EXPECT_EQ(select_read_file(file.c_str()), c.accepted);
    EXPECT_EQ(file_selected, c.accepted ? 1 : 0);
    if (c.accepted) {
      EXPECT_EQ(selected_file_mb, c.file_mb);
      EXPECT_STREQ(test_path, folder.c_str());
      EXPECT_STREQ(test_file_name, "data.bin");
      EXPECT_EQ(ui_test_box_count(), 0);
    } else {
      EXPECT_STREQ(test_file_name, "No file selected");
      ASSERT_EQ(ui_test_box_count(), 1);
      EXPECT_STREQ(ui_test_box(0)->caption, "File MUST be at least 1 MB");
      EXPECT_EQ(std::string(ui_test_box(0)->text),
                " File Size  " + std::to_string(c.bytes) + " bytes");
    }
    unlink(file.c_str());
  }
}

TEST_F(MediarunSelection, AFileTooLargeForThirtyTwoBitsIsReadInFull) {
  std::string file = folder + "/big.bin";
  make_sized_file(file, 4294967296LL + 3 * 1048576);  // sparse: nothing is stored
  ASSERT_TRUE(select_read_file(file.c_str()));
  start_read_only();
  ASSERT_EQ(run_state, state_read);
  EXPECT_EQ(run.file_mb, 4099);
  // In 32 bits the size would be just 3 MB, and three steps of one block would finish the read.
  for (int i = 0; i < 3; ++i) run_step();
  EXPECT_EQ(run_state, state_read) << "still reading past the first 3 MB";
  // The run is given up here, as the remaining 4 GB would add nothing but time.
  abandon_run();
}

TEST_F(MediarunSelection, FoldersAndFilesAreTakenAbsoluteAsTheProgramSeesThem) {
  // The link lies in the start folder and points at the test folder. Choices made through it must
  // come out as the real path, not the link's.
  ASSERT_EQ(symlink(folder.c_str(), (start + "/link").c_str()), 0);
  make_sized_file(folder + "/data.bin", 1048576);
  ASSERT_TRUE(select_read_file("link/data.bin"));  // relative to the start folder
  EXPECT_STREQ(test_path, folder.c_str());
  EXPECT_STREQ(test_file_name, "data.bin");
  ASSERT_TRUE(select_folder("link"));
  EXPECT_STREQ(test_path, folder.c_str());
  EXPECT_STREQ(test_file_name, "ZTestRW.zzz");
  EXPECT_EQ(path_selected, 1);
  // Choosing a folder cancels the file chosen before it, so the two flags are not set together.
  EXPECT_EQ(file_selected, 0);
  ASSERT_TRUE(select_folder("/"));
  EXPECT_STREQ(test_path, "/");
  char cwd[4096];
  // Choosing "/" must not leave the program there, or later relative names would be looked up in
  // the wrong place.
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(start, cwd) << "the start folder is current again";
}

TEST_F(MediarunSelection, WhatCannotBeFoundIsRefused) {
  EXPECT_FALSE(select_folder((folder + "/none").c_str()));
  EXPECT_FALSE(select_read_file((folder + "/none.bin").c_str()));
  EXPECT_FALSE(select_read_file(folder.c_str()));  // a folder is no file to read
  ASSERT_EQ(ui_test_box_count(), 2);
  EXPECT_STREQ(ui_test_box(0)->caption, "ERROR");
  EXPECT_STREQ(ui_test_box(0)->text, "Failed to open file");
  // The sum is 0 just when neither flag is set, so none of the three refusals left a choice
  // behind.
  EXPECT_EQ(file_selected + path_selected, 0);
}

}  // namespace
