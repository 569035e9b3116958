// The device under the disk benchmarks' figures on whole batch runs: the result's JSON line
// carries a `device` object agreeing with findmnt for the test folder, the summary names the
// device in one line, and the disk's serial number shows in neither.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/batch_run.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Runs a shell command and returns its standard output without trailing newlines and spaces. A
// pipe that cannot be opened, a non-zero exit and a command that prints nothing all give an empty
// string, so callers test for that alone.
std::string output_of(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return out;
  char chunk[512];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, got);
  // Text read from a command that then failed is dropped, so partial output never becomes an
  // expected value.
  if (pclose(pipe) != 0) return "";
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// One column of findmnt for the visible mount holding `folder` (of stacked ones, the last).
std::string findmnt(const char* column, const std::string& folder) {
  const std::string lines =
      output_of(std::string("findmnt -n -o ") + column + " -T '" + folder + "'");
  // output_of has already trimmed the final newline, so the last one left separates the last two
  // lines: "/a\n/b" gives "/b".
  const size_t end = lines.rfind('\n');
  return end == std::string::npos ? lines : lines.substr(end + 1);
}

struct DeviceCase {
  const char* name;
  const char* exe;
  std::vector<std::string> args;
  std::vector<std::string> env;
  const char* folder;  // the test folder, made first; null: the folder the program starts in
};

// The test asks for each of these and for an equal count, so a field added to the device object
// must be added here too.
const char* const device_fields[] = {
    "mount_point", "fs_type", "mount_options", "block_device", "disk", "backing_file", "model",
    "serial_sha256", "logical_sector_bytes", "physical_sector_bytes", "rotational", "scheduler",
    "nfs_server", "nfs_version", "kind"};

struct DeviceLines : ::testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceLines, TheResultLineAndTheSummaryNameTheTestFoldersDevice) {
  if (output_of("command -v findmnt").empty()) GTEST_SKIP() << "findmnt is not installed";
  const DeviceCase& c = GetParam();
  FreshFolder folder(std::string("device_") + c.name);
  // The relative name resolves against the current directory, as fs::current_path() does below,
  // and the folder has to exist before the program is pointed at it.
  if (c.folder) fs::create_directory(c.folder);
  ProgramLaunch launch;
  launch.program = c.exe;
  launch.args = c.args;
  launch.args.push_back("--json=d.jsonl");
  launch.env = c.env;
  const ProgramRun r = run_program(launch);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = file_lines("d.jsonl");
  json result;
  std::string result_line;
  for (const std::string& line : lines) {
    json j = json::parse(line);
    // Other entries, such as a calibration, are passed over. With no result entry the value stays
    // null and the is_object check stops the test.
    if (j["entry"] == "result") result = j, result_line = line;
  }
  ASSERT_TRUE(result.is_object()) << file_text("d.jsonl");
  const json& device = result["device"];
  ASSERT_TRUE(device.is_object()) << result_line;
  for (const char* field : device_fields) EXPECT_TRUE(device.contains(field)) << field;
  EXPECT_EQ(device.size(), std::size(device_fields));

  const std::string test_folder = (fs::current_path() / (c.folder ? c.folder : "")).string();
  EXPECT_EQ(device["mount_point"], findmnt("TARGET", test_folder));
  EXPECT_EQ(device["fs_type"], findmnt("FSTYPE", test_folder));
  EXPECT_EQ(device["mount_options"], findmnt("OPTIONS", test_folder));
  const std::string source = findmnt("SOURCE", test_folder);
  std::string line = "Device ";
  // For a partition the line starts like "Device /dev/sda1 on /dev/sda (ext4, /home"; where disk
  // and source are equal the "on" part is left out. Any other source, such as tmpfs, stands as
  // findmnt prints it.
  if (source.rfind("/dev/", 0) == 0) {
    EXPECT_EQ(device["kind"], "block");
    EXPECT_EQ(device["block_device"], source);
    ASSERT_TRUE(device["disk"].is_string());
    line += source;
    if (device["disk"] != source) line += " on " + device["disk"].get<std::string>();
  } else {
    line += source;
  }
  line += " (" + device["fs_type"].get<std::string>() + ", " +
          device["mount_point"].get<std::string>();
  // The leading newline ties the match to the start of a line. The expected text ends at the mount
  // point, so whatever follows it in the summary is left open.
  const size_t at = r.out.find("\n" + line);
  EXPECT_NE(at, std::string::npos) << line << "\n" << r.out;
  // The search resumes one character past the first match. If there was none, npos + 1 wraps to 0
  // and the whole output is searched.
  EXPECT_EQ(r.out.find("\nDevice ", at + 1), std::string::npos) << "one line\n" << r.out;

  // The serial checks need a disk, so a folder without one ends here as passed. The same goes for
  // a serial that sysfs does not have or does not let this user read.
  if (!device["disk"].is_string()) return;
  const std::string disk = fs::path(device["disk"].get<std::string>()).filename();
  const std::string serial = output_of("cat /sys/class/block/" + disk + "/serial");
  if (serial.empty()) return;
  EXPECT_EQ(result_line.find(serial), std::string::npos) << "the serial is in the JSON line";
  EXPECT_EQ(r.out.find(serial), std::string::npos) << "the serial is in the summary";
  // A SHA-256 digest is 32 bytes, so 64 hex digits.
  EXPECT_EQ(device["serial_sha256"].get<std::string>().size(), 64u);
}

INSTANTIATE_TEST_SUITE_P(
    DiskBenchmarks, DeviceLines,
    ::testing::Values(
        DeviceCase{"spinplot", SPINPLOT_EXE, {"F", "1", "M", "1"}, {"SPINPLOT_TEST_SHORT_RUN=1"},
                   nullptr},
        DeviceCase{"mediarun", MEDIARUN_EXE, {"--path=d", "--mb=1"}, {}, "d"}),
    [](const ::testing::TestParamInfo<DeviceCase>& info) { return std::string(info.param.name); });

}  // namespace
