// The graph exports of the built programs: a name ending in ".png" gives a PNG with the same
// pixels as the bitmap export of the same entry, after the bitmap's colour mapping.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/graph_bitmap.h"
#include "platform/testing/batch_run.h"
#include "platform/png.h"

namespace {

// The colours of a 4-bit bitmap file, rows top down.
std::vector<Colour> bitmap_colours(const std::string& bytes, int* width, int* height) {
  // Reads four bytes, lowest first. Each goes through uint8_t because a plain char may be signed,
  // and a byte from 0x80 up would then set all the higher bits.
  auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
  };
  *width = int(u32(18));
  *height = int(u32(22));
  const int row = bmp_row_bytes(*width);
  std::vector<Colour> colours;
  for (int y = 0; y < *height; ++y)
    for (int x = 0; x < *width; ++x) {
      // The pixels follow a 14-byte file header, a 40-byte info header and 16 palette entries of 4
      // bytes, 118 in all. Rows are stored bottom up, so y = 0 reads the last one. Two pixels
      // share a byte with the left one in the high half: x = 5 is the low half of byte 2.
      const uint8_t byte = uint8_t(bytes[118 + size_t(*height - 1 - y) * size_t(row) + size_t(x / 2)]);
      colours.push_back(bmp_palette_colour(x % 2 ? byte & 15 : byte >> 4));
    }
  return colours;
}

void expect_same_pixels(const std::string& bmp, const std::string& png) {
  int bw = 0, bh = 0, pw = 0, ph = 0;
  const std::vector<Colour> b = bitmap_colours(bmp, &bw, &bh);
  // The decoder allocates this array and the caller frees it. After the decode only EXPECT checks
  // follow, which do not return early, so the free is always reached.
  Colour* p = nullptr;
  ASSERT_TRUE(png_decode_colours(reinterpret_cast<const uint8_t*>(png.data()), png.size(), &pw, &ph, &p));
  EXPECT_EQ(pw, bw);
  EXPECT_EQ(ph, bh);
  int differing = 0;
  // Nothing is compared when the sizes differ, as the index could run past the PNG's pixels; the
  // two checks above have failed by then. Counting gives one failure instead of one for each
  // pixel.
  for (size_t i = 0; i < b.size() && pw == bw && ph == bh; ++i) differing += p[i] != b[i];
  EXPECT_EQ(differing, 0);
  free(p);
}

TEST(GraphExport, DiskBenchmarkPngIsItsBitmapsPixels) {
  FreshFolder folder("export_spinplot");
  const std::string log = std::string(SPINPLOT_FIXTURES) + "/five_files_entry.txt";
  for (const char* save : {"--save=g.bmp", "--save=g.png"}) {
    ProgramLaunch launch;
    launch.program = SPINPLOT_EXE;
    launch.args = {"--graph=" + log, save};
    ProgramRun r = run_program(launch);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  expect_same_pixels(file_text("g.bmp"), file_text("g.png"));
}

// Unlike the disk benchmark's test, which graphs a fixture, this one first makes its own log with
// a short run and then exports that log twice.
TEST(GraphExport, FftGraphPngIsItsBitmapsPixels) {
  FreshFolder folder("export_spectra");
  ProgramLaunch run;
  run.program = SPECTRA_EXE;
  run.args = {"--run", "--to=4", "--passes=2"};
  ASSERT_EQ(run_program(run).status, 0);
  for (const char* save : {"--save=g.bmp", "--save=g.png"}) {
    ProgramLaunch launch;
    launch.program = SPECTRA_EXE;
    launch.args = {"--graph=Spectra.txt", save};
    ProgramRun r = run_program(launch);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  expect_same_pixels(file_text("g.bmp"), file_text("g.png"));
}

}  // namespace
