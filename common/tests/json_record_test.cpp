// JSON records: paths and arrays, nulls for what was not measured, the ISO times, one line per
// record, and a write that fails is said as the logs say it.
#include "common/json_record.h"
#include "common/host_record.h"

#include "common/log.h"
#include "common/shell.h"
#include "platform/ui.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <unistd.h>

namespace {

struct JsonRecordTest : ::testing::Test {
  void SetUp() override {
    shell_set_identity("tester", "Version 9");
    log_test_reset();
    ui_test_clear_boxes();
    exit_status = 0;
  }
  void TearDown() override {
    json_set_file(nullptr);
    log_test_reset();
    exit_status = 0;
  }
};

TEST_F(JsonRecordTest, NothingIsMadeWithoutAFile) {
  json_set_file(nullptr);
  JsonRecord* r = json_begin("result");
  EXPECT_EQ(r, nullptr);
  json_number(r, "x", 1);  // harmless on a null record
  EXPECT_TRUE(json_write(&r));
}

TEST_F(JsonRecordTest, PathsArraysAndNullsMakeOneLine) {
  const char* name = "json_record_test.jsonl";
  std::remove(name);
  json_set_file(name);
  for (int n = 0; n < 2; ++n) {
    JsonRecord* r = json_begin("result");
    ASSERT_NE(r, nullptr);
    json_integer(r, "parameters.kb", 64);
    json_text(r, "parameters.log", "K\xe9ldane\n.txt");  // Latin-1 and a control byte
    json_push_number(r, "table.mbs", 1.5);
    json_push_null(r, "table.mbs");
    json_push_number(r, "table.mbs", std::nan(""));
    json_push_error(r, "errors", 17, 0, 0x20);
    json_outcome(r, "test_errors", nullptr, 3);
    EXPECT_TRUE(json_write(&r));
    EXPECT_EQ(r, nullptr);
  }
  std::ifstream in(name);
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    const nlohmann::json j = nlohmann::json::parse(line);
    EXPECT_EQ(j["program"], "tester");
    EXPECT_EQ(j["version"], "Version 9");
    EXPECT_EQ(j["entry"], "result");
    EXPECT_EQ(j["parameters"]["kb"], 64);
    EXPECT_EQ(j["parameters"]["log"], "K\xc3\xa9ldane\n.txt");
    EXPECT_EQ(j["table"]["mbs"], nlohmann::json::parse("[1.5, null, null]"));
    EXPECT_EQ(j["errors"][0]["expected"], "0000000000000000");
    EXPECT_EQ(j["errors"][0]["found_value"], 32);
    EXPECT_EQ(j["outcome"], "test_errors");
    EXPECT_EQ(j["test_errors"], 3);
    EXPECT_TRUE(j["system"].is_object());
    // What tells runs and machines apart, on every line.
    EXPECT_EQ(j["schema_version"], 1);
    EXPECT_EQ(j["run_id"], run_id());
    EXPECT_EQ(j["repeat_index"], 0);
    EXPECT_EQ(j["host"], host_record());
    EXPECT_FALSE(j.contains("cpu"));
  }
  EXPECT_EQ(lines, 2);
  std::remove(name);
}

TEST_F(JsonRecordTest, TimesAreIsoWithTheZone) {
  char stamp[40];
  setenv("TZ", "CET-1", 1);
  tzset();
  iso_time(0, stamp, sizeof stamp);
  EXPECT_STREQ(stamp, "1970-01-01T01:00:00+01:00");
  unsetenv("TZ");
  tzset();
}

TEST_F(JsonRecordTest, AFullDeviceIsAFailedWrite) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  json_set_file("/dev/full");
  JsonRecord* r = json_begin("result");
  EXPECT_FALSE(json_write(&r));
  EXPECT_EQ(exit_status, exit_program_error);
  EXPECT_EQ(ui_test_box_count(), 1);
}

// The file was checked at the start; a folder that went away since is a lost entry, said once.
TEST_F(JsonRecordTest, AFileThatCanNoLongerBeOpenedIsAFailedWrite) {
  json_set_file("json_record_gone/records.jsonl");
  for (int n = 0; n < 2; ++n) {
    JsonRecord* r = json_begin("result");
    EXPECT_FALSE(json_write(&r));
  }
  EXPECT_EQ(exit_status, exit_program_error);
  ASSERT_EQ(ui_test_box_count(), 1);
  EXPECT_STREQ(ui_test_box(0)->text,
               "Cannot write results file json_record_gone/records.jsonl: No such file or directory");
}

}  // namespace
