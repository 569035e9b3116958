// The log entry against its exact text: both kinds of run, each note, the slow-small-files
// lines, the notice line, a root folder and a free space that could not be read.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/probe.h"
#include "mediarun/run.h"
#include "mediarun/speed_log.h"

namespace {

// Builds run records by hand, formats them as log entries and compares the text with literals, so
// a changed space or newline fails a test. The fixture replaces the global system detail lines
// with fixed ones, which makes an entry the same on whatever machine runs it. Tests start from
// write_read_record(), alter a few fields and pass the record to entry(); the expected text is
// joined from the shared pieces head, small_lines() and tail, or searched for as a fragment. No
// run takes place here.
struct MediarunLogText : ::testing::Test {
  char saved[detail_line_count][detail_line_size];
  void SetUp() override {
    memcpy(saved, system_details, sizeof saved);
    for (int i = 0; i < detail_line_count; ++i)
      snprintf(system_details[i], detail_line_size, "  detail %d", i + 1);
    small_files_configured = 520;
  }
  // The detail lines are global and shared with other code in the same program, so the saved bytes
  // go back even after a failed test.
  void TearDown() override { memcpy(system_details, saved, sizeof saved); }
};

RunRecord write_read_record() {
  RunRecord r = {};
  snprintf(r.test_path, sizeof r.test_path, "/media/disk");
  snprintf(r.test_file_name, sizeof r.test_file_name, "ZTestRW.zzz");
  r.file_mb = 8;
  r.small_kb = 16;
  r.small_files_target = r.files_that_fit = r.files_after_time_limit = 520;
  r.files_written = r.files_read = r.files_deleted = 520;
  r.large_write_secs = 0.5;
  r.large_write_mbps = 16;
  r.large_read_secs = 0.25;
  r.large_read_mbps = 32;
  r.small_write_secs = 1.25;
  r.small_write_mbps = 6.5;
  r.small_read_secs = 0.75;
  r.small_read_mbps = 10.8333;
  // An exact tie in binary, which printf rounds to the even digit: the entry shows 0.12, not 0.13.
  r.delete_secs = 0.125;
  // The Path line shows whole megabytes cut off, not rounded: 1234.9 appears as 1234 and 99999.99
  // as 99999.
  r.free_mb = 1234.9;
  r.total_mb = 99999.99;
  r.free_space_known = 1;
  // The time text brings its own newline, as ctime() gives it, and the expected head and tail
  // count on that.
  snprintf(r.start_time, sizeof r.start_time, "Mon Jan  1 10:00:00 2024\n");
  snprintf(r.end_time, sizeof r.end_time, "Mon Jan  1 10:00:03 2024\n");
  return r;
}

std::string entry(const RunRecord& r) {
  static char text[32768];
  int length = format_log_entry(r, text, sizeof text);
  // The returned length has to match the text really in the buffer, so a count that ran past a
  // cut-off entry would fail here.
  EXPECT_EQ(length, int(strlen(text)));
  return text;
}

const char head[] =
    "\n **********************************************************************"
    "\n   Disk, CD, DVD File Writing and Reading Test 64 Bit Version 1.0"
    "\n                 Linux edition; page cache bypassed (O_DIRECT)"
    "\n                 Start at Mon Jan  1 10:00:00 2024\n"
    "\n  Write /media/disk/ZTestRW.zzz, 8 MB,     0.50 seconds,    16.00 MB/sec."
    "\n  Read  /media/disk/ZTestRW.zzz, 8 MB,     0.25 seconds,    32.00 MB/sec.\n";
// A printf format, not finished text: small_lines() fills in the file count. The speeds are fixed
// because the formatter prints the record's figures and does not work them out again from the
// count.
const char small_figures[] =
    "  Writing     1.25 seconds, Speed    6.500 MB/sec.\n"
    "  Reading     0.75 seconds, Speed   10.833 MB/sec.\n"
    "  Delete      0.12 seconds, for %d files + 1\n";
const char tail[] =
    "\n  Note: the run time is as seen by the program and such as CDRW\n"
    "  might not finish I/O activity until later.\n"
    "\n                 End at Mon Jan  1 10:00:03 2024\n"
    "\n  MB in this case is 1048576 bytes. Run time includes opening file.\n\n"
    "  detail 1\n  detail 2\n  detail 3\n  detail 4\n  detail 5\n  detail 6\n  detail 7\n"
    "  detail 8\n  detail 9\n"
    "  Path /media/disk Size 99999 MB, Free 1234 MB \n";

std::string small_lines(int files) {
  char text[256];
  snprintf(text, sizeof text, small_figures, files);
  return text;
}

TEST_F(MediarunLogText, AWriteAndReadRunToTheCharacter) {
  EXPECT_EQ(entry(write_read_record()),
            std::string(head) + "\n  Writing and Reading 520 16 KB files in /media/disk/\n" +
                small_lines(520) + tail);
}

// The four numbers go into small_files_target, files_written, files_that_fit and
// files_after_time_limit, in that order; name appears just in a failure message.
struct NoteCase {
  const char* name;
  int target, written, fit, after_time;
  const char* files_line;
  const char* note;
};
// A row shows its note by which number falls short. Written 300 of a target of 520 is a write
// failure; 250 that fit is a space limit; 40 left by the time limit is a time limit. In the space
// row no number is 520, so the 520 in its note matches small_files_configured. The last row meets
// the three conditions at once.
const NoteCase note_cases[] = {
    {"could not write", 520, 300, 520, 520, "300 16 KB", "\n  NOTE: could not write 520 files\n\n"},
    {"insufficient space", 250, 250, 250, 250, "250 16 KB",
     "\n  NOTE: Insufficient space for 520 short files\n\n"},
    {"excessive time", 40, 40, 520, 40, "40 16 KB",
     "\n  NOTE: Excessive time, files reduced from 520 to 40\n\n"},
    // Only the first note that applies is written.
    {"space and time", 30, 20, 250, 30, "20 16 KB", "\n  NOTE: could not write 30 files\n\n"},
};

TEST_F(MediarunLogText, EachNoteInItsPlace) {
  for (const NoteCase& c : note_cases) {
    RunRecord r = write_read_record();
    r.small_files_target = c.target;
    // Read and deleted counts follow the written count, so the Delete line can be expected to show
    // c.written.
    r.files_written = r.files_read = r.files_deleted = c.written;
    r.files_that_fit = c.fit;
    r.files_after_time_limit = c.after_time;
    EXPECT_EQ(entry(r), std::string(head) + "\n  Writing and Reading " + c.files_line +
                            " files in /media/disk/\n" + c.note + small_lines(c.written) + tail)
        << c.name;
  }
}

TEST_F(MediarunLogText, SlowSmallFilesAreNamedBeforeTheClosingNote) {
  RunRecord r = write_read_record();
  r.small_read_mbps = 1.5;  // 32 MB/s large is more than 20 times this
  std::string text = entry(r);
  // The fragment runs from the Delete line into the closing note, so it fixes the warning's place
  // as well as its words. Reading alone sets it off: 32 / 1.5 is about 21, while writing stays at
  // 16 / 6.5, about 2.5.
  EXPECT_NE(text.find("  Delete      0.12 seconds, for 520 files + 1\n"
                      "\n  Speed on small files > 20 times slower than large file"
                      "\n  Is anti-virus checking enabled? - Turn off\n"
                      "\n  Note: the run time"),
            std::string::npos)
      << text;
}

TEST_F(MediarunLogText, AReadOnlyRunHasOneResultLine) {
  RunRecord r = write_read_record();
  r.read_only = 1;
  snprintf(r.test_file_name, sizeof r.test_file_name, "movie.iso");
  r.file_mb = 4097;
  r.large_read_secs = 20.5;
  r.large_read_mbps = 199.85;
  // A read-only run has no small files; the expected entry leaves out their section and the
  // closing note about late I/O.
  r.files_written = r.files_read = r.files_deleted = 0;
  EXPECT_EQ(entry(r),
            "\n **********************************************************************"
            "\n        Disk, CD, DVD File Reading Test 64 Bit Version 1.0"
            "\n                 Linux edition; page cache bypassed (O_DIRECT)"
            "\n                 Start at Mon Jan  1 10:00:00 2024\n"
            "\n  File /media/disk/movie.iso, 4097 MB,    20.50 seconds,   199.85 MB/sec.\n"
            "\n                 End at Mon Jan  1 10:00:03 2024\n"
            "\n  MB in this case is 1048576 bytes. Run time includes opening file.\n\n"
            "  detail 1\n  detail 2\n  detail 3\n  detail 4\n  detail 5\n  detail 6\n"
            "  detail 7\n  detail 8\n  detail 9\n"
            "  Path /media/disk Size 99999 MB, Free 1234 MB \n");
}

TEST_F(MediarunLogText, TheRootFolderGetsNoSecondSeparator) {
  RunRecord r = write_read_record();
  snprintf(r.test_path, sizeof r.test_path, "/");
  std::string text = entry(r);
  EXPECT_NE(text.find("\n  Write /ZTestRW.zzz, 8 MB,"), std::string::npos) << text;
  EXPECT_NE(text.find("\n  Writing and Reading 520 16 KB files in /\n"), std::string::npos);
  EXPECT_NE(text.find("\n  Path / Size 99999 MB"), std::string::npos);
}

TEST_F(MediarunLogText, ControlBytesInAFolderNameCannotSplitALine) {
  RunRecord r = write_read_record();
  snprintf(r.test_path, sizeof r.test_path, "/media/a\nb\033[2J");
  std::string text = entry(r);
  // The newline and the escape byte each become one question mark, and the printable rest of the
  // sequence stays. The newline is checked by this line alone, since the entry has newlines of its
  // own.
  EXPECT_NE(text.find("\n  Write /media/a?b?[2J/ZTestRW.zzz, 8 MB,"), std::string::npos) << text;
  EXPECT_EQ(text.find('\033'), std::string::npos);
}

TEST_F(MediarunLogText, AFreeSpaceThatCouldNotBeReadIsSaidSo) {
  RunRecord r = write_read_record();
  // The record still holds believable sizes, so the test shows that the flag decides and not the
  // numbers.
  r.free_space_known = 0;
  std::string text = entry(r);
  EXPECT_NE(text.find("  detail 9\n  Path /media/disk Size and free space could not be read \n"),
            std::string::npos)
      << text;
}

TEST_F(MediarunLogText, TheNoticeSaysWhichFilesWentThroughThePageCache) {
  struct Case {
    int large, small;
    const char* notice;
  } cases[] = {
      {0, 0, "Linux edition; page cache bypassed (O_DIRECT)"},
      {1, 0,
       "Linux edition; page cache not bypassed for the large file: buffered, synced, dropped"},
      {0, 1,
       "Linux edition; page cache not bypassed for the small files: buffered, synced, dropped"},
      {1, 1,
       "Linux edition; page cache not bypassed for the large and small files: buffered, synced, "
       "dropped"},
  };
  for (const Case& c : cases) {
    RunRecord r = write_read_record();
    r.large_buffered = c.large;
    r.small_buffered = c.small;
    char notice[160];
    make_notice(r, notice, sizeof notice);
    EXPECT_STREQ(notice, c.notice);
    // The same wording must stand in the entry's heading, indented by 17 spaces, so the two cannot
    // drift apart.
    EXPECT_NE(entry(r).find(std::string("\n                 ") + c.notice + "\n"),
              std::string::npos);
  }
}

}  // namespace
