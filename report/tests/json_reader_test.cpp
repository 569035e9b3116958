// The JSON reader: what a program writes is read as written; what is not JSON is refused with
// the column, never read past its end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "report/json_reader.h"

namespace {

TEST(JsonReader, ReadsTheValuesProgramsWrite) {
  const std::string text =
      R"( {"a":1.5e3,"b":[1,null,-0.25,true,false],"c":{"d":"t\u00e9\"\\\/\n\ud83d\ude00"},"e":[],"f":{}} )";
  JsonDocument d;
  std::string error;
  ASSERT_TRUE(json_read(text.data(), text.size(), &d, &error)) << error;
  double v = 0;
  EXPECT_TRUE(json_number_of(d, json_member(d, 0, "a"), &v));
  EXPECT_EQ(v, 1500);
  const int b = json_member(d, 0, "b");
  EXPECT_EQ(json_count(d, b), 5);
  EXPECT_EQ(json_type(d, json_element(d, b, 1)), json_null_type);
  EXPECT_TRUE(json_number_of(d, json_element(d, b, 2), &v));
  EXPECT_EQ(v, -0.25);
  EXPECT_EQ(json_type(d, json_element(d, b, 3)), json_true_type);
  EXPECT_EQ(json_text(d, json_path(d, 0, "c.d")), "t\xc3\xa9\"\\/\n\xf0\x9f\x98\x80");
  EXPECT_EQ(json_count(d, json_member(d, 0, "e")), 0);
  EXPECT_EQ(json_type(d, json_member(d, 0, "f")), json_object_type);
  EXPECT_EQ(json_member(d, 0, "missing"), -1);
  EXPECT_EQ(json_path(d, 0, "a.b.c"), -1);
  EXPECT_EQ(json_as_text(d, b), "[1,null,-0.25,true,false]");
  // A number out of a double's range keeps the line; it reads as infinite.
  const std::string big = "[1e999]";
  ASSERT_TRUE(json_read(big.data(), big.size(), &d, &error)) << error;
  EXPECT_TRUE(json_number_of(d, json_element(d, 0, 0), &v));
  EXPECT_TRUE(std::isinf(v));
}

TEST(JsonReader, RefusesWhatIsNotJson) {
  const char* cases[] = {
      "",          "   ",        "{",          "{\"a\"}",     "{\"a\":}",     "{\"a\":1,}",  "[1,]",
      "[1 2]",     "{a:1}",      "\"open",     "\"\\x\"",     "\"\\u12\"",    "01",          "1.",
      ".5",        "-",          "1e",         "+1",          "tru",          "nul",         "[1]]",
      "{} {}",     "\"a\tb\"",   "NaN",        "[\"\\",       "{\"a\":1",     "[[[[",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    JsonDocument d;
    std::string error;
    // A copy without a terminator after it: the reader must not look past the end.
    std::string bytes(c);
    EXPECT_FALSE(json_read(bytes.data(), bytes.size(), &d, &error));
    EXPECT_NE(error.find("column"), std::string::npos);
  }
  // Nesting beyond the bound is refused, not recursed into.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  JsonDocument d;
  std::string error;
  EXPECT_FALSE(json_read(deep.data(), deep.size(), &d, &error));
  EXPECT_NE(error.find("nested too deeply"), std::string::npos);
}

}  // namespace
