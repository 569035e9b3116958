// Canvas pixel rules, checked on small pictures: each case draws, then the canvas is read
// back as rows of characters ('.' white, '#' black, 'R' red, 'B' blue, 'G' green, '?' any
// other colour) and compared with the expected picture.
#include "platform/canvas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Draws on small canvases through the canvas functions and checks the pixels read back. Simple
// shapes go through picture and joined, which turn a surface into text for EXPECT_PICTURE; the
// text tests use colours_in and count_of instead, because they check colours and extents rather
// than exact glyph shapes. Tests that draw from a table of cases build a fresh canvas for each
// one, so pen, brush, font and clip do not carry over. symbol_of can name only the five colours
// defined here, and the expected pictures are written in its letters.
constexpr Colour black = make_colour(0, 0, 0);
constexpr Colour white = make_colour(255, 255, 255);
constexpr Colour red = make_colour(255, 0, 0);
constexpr Colour blue = make_colour(0, 0, 255);
constexpr Colour green = make_colour(0, 255, 0);

// A colour outside the five becomes '?', so a picture shows that a pixel is some other shade but
// not which one. Tests that care about the exact value read the pixel itself.
char symbol_of(Colour c) {
  switch (c) {
    case white: return '.';
    case black: return '#';
    case red: return 'R';
    case blue: return 'B';
    case green: return 'G';
    default: return '?';
  }
}

// Builds the rows from the top down, one character for each pixel, so the strings line up with the
// expected pictures as they are written in the tests. A surface without height gives no rows.
std::vector<std::string> picture(const Canvas* canvas) {
  std::vector<std::string> rows;
  for (int y = 0; y < canvas_height(canvas); ++y) {
    std::string row;
    for (int x = 0; x < canvas_width(canvas); ++x) row += symbol_of(canvas_get_pixel(canvas, x, y));
    rows.push_back(row);
  }
  return rows;
}

// Each row is preceded by a newline, so a printed picture starts on a line of its own: {"ab",
// "cd"} becomes "\nab\ncd". A different number of rows therefore also makes two pictures unequal.
std::string joined(const std::vector<std::string>& rows) {
  std::string s;
  for (const std::string& row : rows) s += "\n" + row;
  return s;
}

// Compares as one multi-line text so a failure prints both pictures.
#define EXPECT_PICTURE(canvas, ...) \
  EXPECT_EQ(joined(std::vector<std::string>(__VA_ARGS__)), joined(picture(canvas)))

// Every distinct colour within left..right-1, top..bottom-1.
std::set<Colour> colours_in(const Canvas* canvas, int left, int top, int right, int bottom) {
  std::set<Colour> seen;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) seen.insert(canvas_get_pixel(canvas, x, y));
  return seen;
}

// Scans the whole surface and adds 1 for each exact match. A test can thus notice pixels painted
// outside the area it looks at.
int count_of(const Canvas* canvas, Colour colour) {
  int n = 0;
  for (int y = 0; y < canvas_height(canvas); ++y)
    for (int x = 0; x < canvas_width(canvas); ++x) n += canvas_get_pixel(canvas, x, y) == colour;
  return n;
}

// Lets unique_ptr release a canvas through canvas_destroy, also when a failed ASSERT leaves the
// test early.
struct CanvasDeleter {
  void operator()(Canvas* c) const { canvas_destroy(c); }
};
typedef std::unique_ptr<Canvas, CanvasDeleter> CanvasPtr;

CanvasPtr make_canvas(int width, int height) { return CanvasPtr(canvas_create(width, height)); }

// ---- surfaces -------------------------------------------------------------------------------

TEST(CanvasSurface, StartsWhiteAndResizeKeepsTopLeft) {
  CanvasPtr c = make_canvas(4, 3);
  EXPECT_EQ(4, canvas_width(c.get()));
  EXPECT_EQ(3, canvas_height(c.get()));
  EXPECT_PICTURE(c.get(), {"....", "....", "...."});
  canvas_fill_rect(c.get(), 0, 0, 4, 3, red);
  // Growing from 4 to 6 columns adds white ones on the right, while shrinking from 3 to 2 rows
  // drops the bottom row.
  canvas_resize(c.get(), 6, 2);
  EXPECT_PICTURE(c.get(), {"RRRR..", "RRRR.."});
  // Row 2 was red before the last resize cut it off. It must come back white, as the cut pixels
  // are gone for good.
  canvas_resize(c.get(), 3, 4);
  EXPECT_PICTURE(c.get(), {"RRR", "RRR", "...", "..."});
}

TEST(CanvasSurface, EmptyNegativeOrHugeSizeIsAnEmptySurface) {
  // One bad side is enough: 40000 by 1 and 1 by 2^30 are refused although their other side is only
  // 1.
  const int sizes[][2] = {{0, 0}, {-3, 5}, {5, -1}, {40000, 1}, {1, 1 << 30}};
  for (const auto& size : sizes) {
    CanvasPtr c = make_canvas(size[0], size[1]);
    EXPECT_EQ(0, canvas_width(c.get()) * canvas_height(c.get()));
    // Drawing on an empty surface must be harmless, so each kind of call is made once and the read
    // afterwards still finds no pixel.
    canvas_move_to(c.get(), 0, 0);
    canvas_line_to(c.get(), 5, 5);
    canvas_rectangle(c.get(), 0, 0, 4, 4);
    canvas_text_out(c.get(), 0, 0, "text");
    EXPECT_EQ(colour_invalid, canvas_get_pixel(c.get(), 0, 0));
  }
}

TEST(CanvasSurface, PixelsKeepExactColoursAndReadsOffTheSurfaceAreInvalid) {
  CanvasPtr c = make_canvas(5, 4);
  // Three different bytes, so that swapped channels show: red must read back as 0x12 and blue as
  // 0x56.
  const Colour odd = make_colour(0x12, 0x34, 0x56);
  canvas_set_pixel(c.get(), 4, 3, odd);
  EXPECT_EQ(odd, canvas_get_pixel(c.get(), 4, 3));
  EXPECT_EQ(0x12, colour_red(canvas_get_pixel(c.get(), 4, 3)));
  EXPECT_EQ(0x56, colour_blue(canvas_get_pixel(c.get(), 4, 3)));
  canvas_set_pixel(c.get(), 5, 0, black);  // off the surface: ignored
  canvas_set_pixel(c.get(), -1, 0, black);
  canvas_set_pixel(c.get(), 0, 0, red);
  canvas_set_pixel(c.get(), 0, 0, canvas_get_pixel(c.get(), 9, 9));  // invalid: not written
  // Only the odd-coloured and the red pixel may differ from white, leaving 18 of 20. A write at x
  // = 5 that wrapped into the next row would lower the count.
  EXPECT_EQ(count_of(c.get(), white), 5 * 4 - 2);
  // The list has the first column and row past each edge, then far values. A row of -(1 << 30)
  // times a width of 5 does not fit in 32 bits, so the bounds must be checked before an index is
  // computed.
  const int outside[][2] = {{-1, 0}, {0, -1}, {5, 0}, {0, 4}, {5, 4}, {1 << 30, 2},
                            {2, -(1 << 30)}};
  for (const auto& p : outside)
    EXPECT_EQ(colour_invalid, canvas_get_pixel(c.get(), p[0], p[1])) << p[0] << "," << p[1];
  EXPECT_EQ(red, canvas_get_pixel(c.get(), 0, 0));
}

// ---- lines ----------------------------------------------------------------------------------

struct LineCase {
  const char* name;
  int x0, y0, x1, y1;
  std::vector<std::string> expected;
};

TEST(CanvasLine, OnePixelPenExcludesTheEndPoint) {
  // Direction decides which end is left out: from x 1 to 5 paints 1 to 4, from 5 to 1 paints 5
  // down to 2. Sloped lines round to the nearest pixel: the shallow one has y = x / 3, so x 0 and
  // 1 lie on row 0, 2 to 4 on row 1 and 5 on row 2. The steep one reaches x = 0.5 at row 2 and is
  // expected to go to column 1.
  const LineCase cases[] = {
      {"horizontal", 1, 1, 5, 1, {"......", ".####.", "......", "......"}},
      {"horizontal leftwards", 5, 2, 1, 2, {"......", "......", "..####", "......"}},
      {"vertical", 2, 0, 2, 3, {"..#...", "..#...", "..#...", "......"}},
      {"vertical upwards", 0, 3, 0, 0, {"......", "#.....", "#.....", "#....."}},
      {"diagonal", 0, 0, 4, 4, {"#.....", ".#....", "..#...", "...#..",}},
      {"diagonal up-left", 4, 3, 1, 0, {"......", "..#...", "...#..", "....#."}},
      {"shallow", 0, 0, 6, 2, {"##....", "..###.", ".....#", "......"}},
      {"steep", 0, 0, 1, 4, {"#.....", "#.....", ".#....", ".#....",}},
      {"single step", 3, 3, 4, 3, {"......", "......", "......", "...#.."}},
      {"zero length", 3, 2, 3, 2, {"......", "......", "......", "......"}},
      {"from off the surface", -10, 1, 3, 1, {"......", "###...", "......", "......"}},
  };
  for (const LineCase& k : cases) {
    // All cases fail at the same source line, so the trace adds the name of the case to the
    // message.
    SCOPED_TRACE(k.name);
    CanvasPtr c = make_canvas(6, 4);
    canvas_set_pen(c.get(), black, 1);
    canvas_move_to(c.get(), k.x0, k.y0);
    canvas_line_to(c.get(), k.x1, k.y1);
    EXPECT_PICTURE(c.get(), k.expected);
  }
}

TEST(CanvasLine, PolylineFrameDrawsEveryCornerAndMovesThePosition) {
  // The graph frames: down, right, up, then back left past the start.
  CanvasPtr c = make_canvas(7, 5);
  canvas_set_pen(c.get(), blue, 0);  // width 0 is the one-pixel pen
  canvas_move_to(c.get(), 2, 0);
  // Each line starts where the one before ended. The corner that one segment leaves out is painted
  // as the first pixel of the next, so no corner is missing. Only the last end point, (0, 0),
  // stays white.
  canvas_line_to(c.get(), 2, 4);
  canvas_line_to(c.get(), 6, 4);
  canvas_line_to(c.get(), 6, 0);
  canvas_line_to(c.get(), 0, 0);
  EXPECT_PICTURE(c.get(), {".BBBBBB", "..B...B", "..B...B", "..B...B", "..BBBBB"});
}

TEST(CanvasLine, WidePenIsThickAndCoversBothEnds) {
  CanvasPtr c = make_canvas(9, 5);
  // Three pixels wide around row 2 means rows 1 to 3. The pen also reaches one pixel past both
  // ends, so x 2 to 6 becomes 1 to 7, unlike the one-pixel pen, which omits its end point.
  canvas_set_pen(c.get(), red, 3);
  canvas_move_to(c.get(), 2, 2);
  canvas_line_to(c.get(), 6, 2);
  EXPECT_PICTURE(c.get(), {".........", ".RRRRRRR.", ".RRRRRRR.", ".RRRRRRR.", "........."});
}

TEST(CanvasLine, FarOffCoordinatesDrawOnlyTheVisiblePart) {
  CanvasPtr c = make_canvas(5, 3);
  canvas_set_pen(c.get(), black, 1);
  // The line is 4000000000 pixels long, more than a 32-bit int can hold, so the difference of the
  // end points needs a wider type.
  canvas_move_to(c.get(), -2000000000, 1);
  canvas_line_to(c.get(), 2000000000, 1);
  // Here y is x + 10, so the line is at row 10 when it crosses x = 0, below the three rows of the
  // surface.
  canvas_move_to(c.get(), -2000000000, -1999999990);  // a far diagonal passing below
  canvas_line_to(c.get(), 2000000000, 2000000010);
  EXPECT_PICTURE(c.get(), {".....", "#####", "....."});
}

// ---- rectangles ------------------------------------------------------------------------------

struct RectangleCase {
  const char* name;
  // Also makes the test paint the surface green first, so that an interior left alone can be told
  // from one filled with white.
  bool hollow;
  int pen_width;
  // Right and bottom lie one past the last pixel: left 1 and right 6 cover x 1 to 5.
  int left, top, right, bottom;
  std::vector<std::string> expected;
};

TEST(CanvasRectangle, OutlineWithThePenFillWithTheBrushRightAndBottomExclusive) {
  // The first case spans x 1 to 5 and y 1 to 4, which leaves a red interior of 3 by 2 within the
  // outline. Reversed corners must give the same picture. The wide pen is centred on columns 1 and
  // 5 and rows 1 and 5, so it covers one pixel on each side of them and only (3, 3) is left for
  // the brush.
  const RectangleCase cases[] = {
      {"outline and fill", false, 1, 1, 1, 6, 5,
       {".......", ".#####.", ".#RRR#.", ".#RRR#.", ".#####.", "......."}},
      {"hollow brush", true, 1, 1, 1, 6, 5,
       {"GGGGGGG", "G#####G", "G#GGG#G", "G#GGG#G", "G#####G", "GGGGGGG"}},
      {"corners given reversed", false, 1, 6, 5, 1, 1,
       {".......", ".#####.", ".#RRR#.", ".#RRR#.", ".#####.", "......."}},
      {"two pixels wide: outline only", false, 1, 0, 0, 2, 3,
       {"##.....", "##.....", "##.....", ".......", ".......", "......."}},
      {"one pixel", false, 1, 3, 2, 4, 3,
       {".......", ".......", "...#...", ".......", ".......", "......."}},
      {"empty", false, 1, 3, 2, 3, 5,
       {".......", ".......", ".......", ".......", ".......", "......."}},
      {"wide pen centred on the outline", false, 3, 1, 1, 6, 6,
       {"#######", "#######", "#######", "###R###", "#######", "#######"}},
  };
  for (const RectangleCase& k : cases) {
    SCOPED_TRACE(k.name);
    CanvasPtr c = make_canvas(7, 6);
    if (k.hollow) canvas_fill_rect(c.get(), 0, 0, 7, 6, green);
    canvas_set_pen(c.get(), black, k.pen_width);
    canvas_set_brush(c.get(), red);
    // Chosen after the red brush, so this also checks that the hollow brush replaces a solid one.
    if (k.hollow) canvas_set_hollow_brush(c.get());
    canvas_rectangle(c.get(), k.left, k.top, k.right, k.bottom);
    EXPECT_PICTURE(c.get(), k.expected);
  }
}

TEST(CanvasRectangle, SolidBrushAfterHollowFillsAgain) {
  CanvasPtr c = make_canvas(4, 4);
  // Set first so that the solid brush has something to undo. If the hollow state stayed on, the
  // middle would be white instead of blue.
  canvas_set_hollow_brush(c.get());
  canvas_set_brush(c.get(), blue);
  canvas_set_pen(c.get(), black, 1);
  canvas_rectangle(c.get(), 0, 0, 4, 4);
  EXPECT_PICTURE(c.get(), {"####", "#BB#", "#BB#", "####"});
}

TEST(CanvasRectangle, FillRectIsExclusiveAndIgnoresTheCurrentObjects) {
  CanvasPtr c = make_canvas(5, 4);
  // A fill that used the current pen would leave a black border, and one that used the hollow
  // brush would paint nothing.
  canvas_set_pen(c.get(), black, 3);
  canvas_set_hollow_brush(c.get());
  canvas_fill_rect(c.get(), 1, 1, 4, 3, blue);
  canvas_fill_rect(c.get(), 4, 0, 2, 3, red);  // reversed: nothing, as FillRect
  // Starts off the surface and ends before (1, 1), so the single pixel (0, 0) is all that may turn
  // red.
  canvas_fill_rect(c.get(), -5, -5, 1, 1, red);
  EXPECT_PICTURE(c.get(), {"R....", ".BBB.", ".BBB.", "....."});
}

// ---- clipping --------------------------------------------------------------------------------

struct ClipCase {
  const char* name;
  // A plain function pointer takes only lambdas without captures, so a case cannot hold a local
  // canvas of its own.
  void (*draw)(Canvas* c);
};

TEST(CanvasClip, EveryOperationStaysInsideTheClipRectangle) {
  // Static because the lambda of the copy case cannot capture it. It only borrows the canvas,
  // which red_source owns until the test ends.
  static Canvas* source = nullptr;
  CanvasPtr red_source = make_canvas(12, 10);
  canvas_fill_rect(red_source.get(), 0, 0, 12, 10, red);
  source = red_source.get();
  const ClipCase cases[] = {
      {"line",
       [](Canvas* c) {
         canvas_set_pen(c, red, 1);
         canvas_move_to(c, 0, 4);
         canvas_line_to(c, 12, 4);
       }},
      {"wide line",
       [](Canvas* c) {
         canvas_set_pen(c, red, 5);
         canvas_move_to(c, 0, 0);
         canvas_line_to(c, 12, 10);
       }},
      {"rectangle",
       [](Canvas* c) {
         canvas_set_brush(c, red);
         canvas_set_pen(c, red, 1);
         canvas_rectangle(c, 0, 0, 12, 10);
       }},
      {"fill", [](Canvas* c) { canvas_fill_rect(c, 0, 0, 12, 10, red); }},
      {"pixels",
       [](Canvas* c) {
         for (int y = 0; y < 10; ++y)
           for (int x = 0; x < 12; ++x) canvas_set_pixel(c, x, y, red);
       }},
      {"opaque text",
       [](Canvas* c) {
         // Text and background are both red, so that any pixel the text touches, glyph or cell, is
         // checked by the same colour.
         canvas_set_background_colour(c, red);
         canvas_set_text_colour(c, red);
         canvas_set_font(c, "Courier New", -13);
         canvas_text_out(c, 0, 0, "MMMM");
       }},
      {"copy", [](Canvas* c) { canvas_copy(c, 0, 0, 12, 10, source, 0, 0); }},
  };
  for (const ClipCase& k : cases) {
    SCOPED_TRACE(k.name);
    CanvasPtr c = make_canvas(12, 10);
    // Right and bottom are exclusive here too: the clip lets through x 3 to 7 and y 2 to 5.
    canvas_set_clip(c.get(), 3, 2, 8, 6);
    k.draw(c.get());
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 12; ++x) {
        bool inside = x >= 3 && x < 8 && y >= 2 && y < 6;
        if (!inside) {
          // ASSERT rather than EXPECT, so that a broken clip reports its first stray pixel and not
          // every one of them.
          ASSERT_EQ(white, canvas_get_pixel(c.get(), x, y)) << x << "," << y;
        }
      }
    std::set<Colour> inside = colours_in(c.get(), 3, 2, 8, 6);
    // At least one red pixel must appear inside, or an operation that drew nothing at all would
    // pass. What remains after red and white are removed must be nothing, which rules out blended
    // shades.
    EXPECT_EQ(1u, inside.count(red));
    inside.erase(red);
    inside.erase(white);
    EXPECT_TRUE(inside.empty());
    // Clearing the clip gives the whole surface back.
    canvas_clear_clip(c.get());
    // A fill that reaches all 120 pixels shows that no part of the old clip is left.
    canvas_fill_rect(c.get(), 0, 0, 12, 10, blue);
    EXPECT_EQ(12 * 10, count_of(c.get(), blue));
  }
}

// ---- text ------------------------------------------------------------------------------------

struct FontCase {
  const char* face;
  // Negative asks for a character height, positive for the height of the whole cell.
  int height;
  bool bold;
};

const FontCase font_cases[] = {
    {"Courier New", -11, false},     // 8 point
    {"Courier New", -13, true},      // 10 point bold
    {"Times New Roman", -13, false}, // 10 point
    {"Times New Roman", -16, false}, // 12 point
    {"Helv", 16, false},             // a cell height
};

TEST(CanvasText, OpaqueTextFillsItsCellAndUsesOnlyTheTwoColours) {
  for (const FontCase& f : font_cases) {
    SCOPED_TRACE(f.face);
    CanvasPtr c = make_canvas(160, 40);
    canvas_set_font(c.get(), f.face, f.height, f.bold);
    canvas_set_text_colour(c.get(), red);
    canvas_set_background_colour(c.get(), blue);
    // The g, j and y reach below the baseline, so the lower part of the cell is tested as well.
    const char* text = "Agjy Wq 0.5%";
    canvas_text_out(c.get(), 5, 7, text);
    int width = canvas_text_width(c.get(), text);
    int height = canvas_text_metrics(c.get()).height;
    // The scans below rely on the cell lying inside the canvas, since a read past the edge would
    // add colour_invalid to the set of colours.
    ASSERT_GT(width, 0);
    ASSERT_LT(5 + width, 160);
    ASSERT_LT(7 + height, 40);
    // The cell is text or background, every pixel of it; outside it stays white, apart from
    // any glyph part that reaches past the cell, which is in the text colour.
    EXPECT_EQ((std::set<Colour>{red, blue}), colours_in(c.get(), 5, 7, 5 + width, 7 + height));
    for (Colour seen : colours_in(c.get(), 0, 0, 160, 40))
      EXPECT_TRUE(seen == red || seen == blue || seen == white) << std::hex << seen;
    // The text starts at row 7 but only rows 0 to 4 must be white: glyphs may reach up to two
    // pixels out of the cell. The checks below it and to its right allow the same two pixels.
    EXPECT_EQ((std::set<Colour>{white}), colours_in(c.get(), 0, 0, 160, 5));
    EXPECT_EQ((std::set<Colour>{white}), colours_in(c.get(), 0, 7 + height + 2, 160, 40));
    EXPECT_EQ((std::set<Colour>{white}), colours_in(c.get(), 5 + width + 2, 0, 160, 40));
    EXPECT_GT(count_of(c.get(), red), 20);
  }
}

TEST(CanvasText, TransparentTextLeavesTheBackgroundAsItWas) {
  CanvasPtr c = make_canvas(80, 20);
  canvas_fill_rect(c.get(), 0, 0, 80, 20, green);
  canvas_set_font(c.get(), "Courier New", -11);
  // The transparent mode must ignore this blue; a painted cell would add it to the set of colours
  // below.
  canvas_set_background_colour(c.get(), blue);
  canvas_set_background_mode(c.get(), background_transparent);
  canvas_text_out(c.get(), 2, 2, "Write ");
  // The set must match exactly, so the glyphs are pure black with no in-between shades at their
  // edges. The text colour was never set and is the default.
  EXPECT_EQ((std::set<Colour>{green, black}), colours_in(c.get(), 0, 0, 80, 20));
  EXPECT_GT(count_of(c.get(), black), 10);
}

TEST(CanvasText, NewCanvasDrawsBlackOnWhiteOpaqueWithItsDefaultFont) {
  CanvasPtr c = make_canvas(60, 30);
  canvas_fill_rect(c.get(), 0, 0, 60, 30, green);
  canvas_text_out(c.get(), 0, 0, "  ");  // spaces: only the cell, white
  TextMetrics m = canvas_text_metrics(c.get());
  int width = canvas_text_width(c.get(), "  ");
  ASSERT_GT(m.height, 0);
  ASSERT_GT(width, 0);
  EXPECT_EQ((std::set<Colour>{white}), colours_in(c.get(), 0, 0, width, m.height));
  // Everything but a width by height block must still be green, so the two spaces wiped their cell
  // and nothing beyond it.
  EXPECT_EQ(60 * 30 - width * m.height, count_of(c.get(), green));
  canvas_text_out(c.get(), 0, 0, "Hi");
  EXPECT_GT(count_of(c.get(), black), 5);
}

TEST(CanvasText, SpacesOverwriteALongerEarlierText) {
  // Status texts are padded with spaces so a shorter text wipes what a longer one left.
  CanvasPtr c = make_canvas(120, 20);
  // The font is monospaced and both texts have 15 characters, so the second covers the cell of the
  // first completely.
  canvas_set_font(c.get(), "Courier New", -11);
  canvas_text_out(c.get(), 0, 0, "Writing 1024 KB");
  canvas_text_out(c.get(), 0, 0, "Done           ");
  int done = canvas_text_width(c.get(), "Done");
  // Starts one pixel after the width of "Done", as the last letter may reach slightly past its
  // cell.
  EXPECT_EQ((std::set<Colour>{white}), colours_in(c.get(), done + 1, 0, 120, 20));
}

TEST(CanvasText, LengthLimitsTheCharactersDrawnAndMeasured) {
  CanvasPtr c = make_canvas(10, 10);
  canvas_set_font(c.get(), "Times New Roman", -13);
  // A length of 2 measures just "He", and -1 means up to the NUL. Zero really means no characters,
  // and a null text also measures 0.
  EXPECT_EQ(canvas_text_width(c.get(), "He"), canvas_text_width(c.get(), "Hello", 2));
  EXPECT_EQ(canvas_text_width(c.get(), "Hello"), canvas_text_width(c.get(), "Hello", -1));
  EXPECT_EQ(0, canvas_text_width(c.get(), "Hello", 0));
  EXPECT_EQ(0, canvas_text_width(c.get(), nullptr));
  // A length past a NUL stops at the NUL rather than reading beyond the string.
  char short_text[8] = "ab";
  EXPECT_EQ(canvas_text_width(c.get(), "ab"), canvas_text_width(c.get(), short_text, 7));
}

struct ClippedTextCase {
  const char* name;
  // With this set, the background colour fills the whole rectangle and not only the cell of the
  // text.
  bool opaque;
  int left, top, right, bottom;
};

TEST(CanvasText, ClippedTextStaysInsideItsRectangle) {
  const ClippedTextCase cases[] = {
      {"cutting the text's middle", false, 8, 3, 30, 9},
      {"opaque rectangle", true, 8, 3, 30, 9},
      {"wider than the text, opaque", true, 1, 1, 79, 19},
      {"rectangle off the surface", true, -20, -20, -5, -5},
  };
  for (const ClippedTextCase& k : cases) {
    SCOPED_TRACE(k.name);
    CanvasPtr c = make_canvas(80, 20);
    // Green is neither the text nor the background colour, so an untouched pixel can be told from
    // a painted one.
    canvas_fill_rect(c.get(), 0, 0, 80, 20, green);
    canvas_set_font(c.get(), "Courier New", -11);
    canvas_set_text_colour(c.get(), red);
    canvas_set_background_colour(c.get(), blue);
    // The text keeps its origin at (4, 2) whatever the rectangle is; the rectangle only cuts it.
    // Cutting at x = 8 must not move the first letter there.
    canvas_text_in_rect(c.get(), 4, 2, k.left, k.top, k.right, k.bottom, k.opaque, "MMMMMMMM");
    int width = canvas_text_width(c.get(), "MMMMMMMM");
    int height = canvas_text_metrics(c.get()).height;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 80; ++x) {
        Colour seen = canvas_get_pixel(c.get(), x, y);
        bool in_rect = x >= k.left && x < k.right && y >= k.top && y < k.bottom;
        bool in_cell = x >= 4 && x < 4 + width && y >= 2 && y < 2 + height;
        if (!in_rect) {
          // Outside the rectangle nothing may change, even where the cell of the text lies.
          ASSERT_EQ(green, seen) << x << "," << y;
        } else if (k.opaque || in_cell) {
          // Inside the rectangle an opaque call must leave no green at all. In the widest case
          // that includes the columns left of x = 4, where there is no text.
          ASSERT_TRUE(seen == red || seen == blue) << x << "," << y;
        } else {
          ASSERT_TRUE(seen == red || seen == green) << x << "," << y;
        }
      }
    // The rectangle that lies off the surface cannot show any text, so the check for red pixels
    // skips it.
    if (k.right > 0) {
      EXPECT_GT(count_of(c.get(), red), 10);
    }
  }
}

TEST(CanvasText, CourierNewMetricsAreThoseOfAMonospaceCell) {
  CanvasPtr c = make_canvas(10, 10);
  canvas_set_font(c.get(), "Courier New", font_height_for_points(10));
  TextMetrics m = canvas_text_metrics(c.get());
  EXPECT_GE(m.height, 14);  // 13-pixel characters plus internal leading
  EXPECT_LE(m.height, 17);
  EXPECT_GT(m.ascent, m.height / 2);
  EXPECT_LT(m.ascent, m.height);
  // Ten points ask for a height of -13, and the layout expects 8-pixel characters at that size.
  EXPECT_EQ(8, m.average_width);
  const char* glyphs[] = {"x", "i", "W", " ", "0", "%"};
  for (const char* g : glyphs) EXPECT_EQ(m.average_width, canvas_text_width(c.get(), g)) << g;
  // 56 characters must come to exactly 448 pixels, so a fraction lost or gained on each character
  // would add up and show here.
  EXPECT_EQ(56 * m.average_width, canvas_text_width(c.get(), std::string(56, 'M').c_str()));
  // 8 point: the axis labels count on 7-pixel characters, 35 pixels per 5-character cell.
  canvas_set_font(c.get(), "Courier New", font_height_for_points(8));
  EXPECT_EQ(7, canvas_text_metrics(c.get()).average_width);
  EXPECT_EQ(35, canvas_text_width(c.get(), "  1  "));
}

TEST(CanvasText, TimesNewRomanIsProportionalAndBoldIsWider) {
  CanvasPtr c = make_canvas(10, 10);
  canvas_set_font(c.get(), "Times New Roman", font_height_for_points(12));
  int thin = canvas_text_width(c.get(), "iiii"), wide = canvas_text_width(c.get(), "MMMM");
  // In a monospaced font the two widths would be equal, so this fails if such a font is used in
  // place of a proportional one.
  EXPECT_LT(thin * 2, wide);
  // Twelve points ask for 16-pixel characters, so the cell with its leading must be at least 17
  // high.
  EXPECT_GE(canvas_text_metrics(c.get()).height, 17);
  canvas_set_font(c.get(), "Times New Roman", font_height_for_points(12), true);
  EXPECT_GT(canvas_text_width(c.get(), "MMMM"), wide);
}

TEST(CanvasText, PositiveHeightIsTheCellNegativeTheCharacter) {
  const int heights[] = {11, 13, 16, 20, 32};
  for (int h : heights) {
    SCOPED_TRACE(h);
    CanvasPtr c = make_canvas(10, 10);
    canvas_set_font(c.get(), "Courier New", h);
    int cell = canvas_text_metrics(c.get()).height;
    // The font may fall up to two pixels short of the requested cell but may not exceed it: for
    // 16, a cell of 14 to 16 passes.
    EXPECT_LE(cell, h);
    EXPECT_GE(cell, h - 2);
    canvas_set_font(c.get(), "Courier New", -h);
    EXPECT_GT(canvas_text_metrics(c.get()).height, h);  // the cell adds internal leading
  }
}

struct PointsCase {
  int points, height;
};

TEST(CanvasText, FontHeightForPointsIsMulDivAt96PixelsPerInch) {
  // The height is points times 96 / 72, rounded to the nearest and negated: 8 points give 10.67
  // and so -11, 10 give 13.33 and so -13. Negative points come out positive, rounded in the same
  // way.
  const PointsCase cases[] = {{8, -11}, {9, -12}, {10, -13}, {12, -16}, {0, 0}, {1, -1},
                              {-8, 11}, {72, -96}};
  for (const PointsCase& k : cases) EXPECT_EQ(k.height, font_height_for_points(k.points)) << k.points;
}

// ---- copies ----------------------------------------------------------------------------------

struct CopyCase {
  const char* name;
  int dest_x, dest_y, width, height, source_x, source_y;
  std::vector<std::string> expected;
};

TEST(CanvasCopy, IsAPlainPixelCopyCutToBothSurfaces) {
  // The source: a 4 × 3 picture with one pixel of every colour in its corners.
  const CopyCase cases[] = {
      {"whole", 1, 1, 4, 3, 0, 0, {"......", ".RGGB.", ".GGGG.", ".#GG?.", "......"}},
      {"part", 0, 0, 2, 2, 2, 1, {"GG....", "G?....", "......", "......", "......"}},
      {"past the right and bottom", 4, 3, 4, 3, 0, 0,
       {"......", "......", "......", "....RG", "....GG"}},
      {"from left of and above the destination", -2, -1, 4, 3, 0, 0,
       {"GG....", "G?....", "......", "......", "......"}},
      {"beyond the source: left as it was", 0, 0, 6, 5, 2, 0,
       {"GB....", "GG....", "G?....", "......", "......"}},
      {"nothing", 0, 0, 0, 3, 0, 0,
       {"......", "......", "......", "......", "......"}},
  };
  CanvasPtr source = make_canvas(4, 3);
  // Green with a different colour in each corner, so a flipped or shifted copy cannot match by
  // chance.
  canvas_fill_rect(source.get(), 0, 0, 4, 3, green);
  canvas_set_pixel(source.get(), 0, 0, red);
  canvas_set_pixel(source.get(), 3, 0, blue);
  canvas_set_pixel(source.get(), 0, 2, black);
  canvas_set_pixel(source.get(), 3, 2, make_colour(1, 2, 3));
  for (const CopyCase& k : cases) {
    SCOPED_TRACE(k.name);
    CanvasPtr dest = make_canvas(6, 5);
    canvas_copy(dest.get(), k.dest_x, k.dest_y, k.width, k.height, source.get(), k.source_x,
                k.source_y);
    EXPECT_PICTURE(dest.get(), k.expected);
  }
  // The pictures show this colour only as '?', so the exact value is read here, which also shows
  // that the copies left this source pixel alone.
  EXPECT_EQ(make_colour(1, 2, 3), canvas_get_pixel(source.get(), 3, 2));
}

TEST(CanvasCopy, OverlappingCopyWithinOneCanvasReadsTheOriginal) {
  // Shifts in opposite directions are needed: copying from the top row down spoils the source for
  // (1, 1), and from the bottom row up for (-1, -1). The shift (2, 0) overlaps within each row.
  const int shifts[][2] = {{1, 1}, {-1, -1}, {2, 0}, {0, -2}};
  for (const auto& s : shifts) {
    SCOPED_TRACE(testing::Message() << s[0] << "," << s[1]);
    CanvasPtr c = make_canvas(8, 8);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) canvas_set_pixel(c.get(), x, y, make_colour(x, y, 7));
    // The source is x and y 2 to 5. Shifted by (1, 1) it lands on 3 to 6, so nine of its sixteen
    // pixels are both read and overwritten.
    canvas_copy(c.get(), 2 + s[0], 2 + s[1], 4, 4, c.get(), 2, 2);
    // Each colour holds the pixel's own coordinates, so a wrong value tells where it was taken
    // from.
    for (int y = 2; y < 6; ++y)
      for (int x = 2; x < 6; ++x)
        ASSERT_EQ(make_colour(x, y, 7), canvas_get_pixel(c.get(), x + s[0], y + s[1]))
            << x << "," << y;
  }
}

}  // namespace
