// Temperatures and clocks: hwmon chips of a fake sysfs sorted into package, core and module
// sensors, critical marks, cpufreq and cpuinfo clocks, and libsensors on the real system with
// a configuration of the test's own.
#include "platform/sensors.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/fake_machine.h"

namespace {

std::vector<double> list(const double* values, int count) {
  return std::vector<double>(values, values + count);
}

TEST(Sensors, ChipsAreSortedIntoPackageCoresAndModules) {
  FakeMachine m("sorted");
  const FakeTemp coretemp0[] = {{1, "Package id 0", 55, 100, -1}, {2, "Core 0", 52, 100, -1},
                                {3, "Core 1", 54, 100, -1}};
  const FakeTemp coretemp1[] = {{1, "Package id 1", 61, 100, -1}, {2, "Core 0", 59, 100, -1}};
  const FakeTemp acpitz[] = {{1, nullptr, 40, 90, -1}};  // board sensor: only its mark counts
  const FakeTemp module[] = {{1, nullptr, 35, 0, -1}};
  const FakeTemp module2[] = {{1, nullptr, 36, 0, -1}};
  ASSERT_TRUE(m.hwmon(0, "coretemp", coretemp0, 3));
  ASSERT_TRUE(m.hwmon(1, "acpitz", acpitz, 1));
  ASSERT_TRUE(m.hwmon(2, "jc42", module, 1));
  ASSERT_TRUE(m.hwmon(10, "jc42", module2, 1));  // after hwmon2, not between 1 and 2
  ASSERT_TRUE(m.hwmon(3, "coretemp", coretemp1, 2));
  static SensorSample s;
  sensors_sample(&s);
  EXPECT_EQ(s.package_c, 61);  // the hotter package of two
  EXPECT_EQ(list(s.core_c, s.core_count), (std::vector<double>{52, 54, 59}));
  EXPECT_EQ(list(s.dimm_c, s.dimm_count), (std::vector<double>{35, 36}));
  EXPECT_FALSE(s.critical);
  EXPECT_STREQ(sensors_note(), "");
}

TEST(Sensors, AmdChipsAreReadByTheirLabels) {
  FakeMachine m("amd");
  const FakeTemp k10[] = {{1, "Tctl", 70, 0, -1}, {3, "Tccd1", 66, 0, -1}, {4, "Tccd2", 68, 0, -1}};
  ASSERT_TRUE(m.hwmon(0, "k10temp", k10, 3));
  static SensorSample s;
  sensors_sample(&s);
  EXPECT_EQ(s.package_c, 70);
  EXPECT_EQ(list(s.core_c, s.core_count), (std::vector<double>{66, 68}));
  EXPECT_EQ(s.dimm_count, 0);
}

struct CriticalCase {
  const char* name;
  std::vector<FakeTemp> temps;  // of one coretemp chip
  bool critical;
  const char* sensor;
  double c, limit;  // limit NaN: the alarm alone said so
};

TEST(Sensors, ASensorAtOrPastItsCriticalMarkIsNamed) {
  const CriticalCase cases[] = {
      {"Below", {{1, "Package id 0", 99, 100, 0}}, false, "", NAN, NAN},
      {"AtTheMark", {{1, "Package id 0", 100, 100, -1}}, true, "coretemp Package id 0", 100, 100},
      {"TheAlarmAlone", {{2, "Core 3", 80, 0, 1}}, true, "coretemp Core 3", 80, NAN},
      {"TheHottestOfTwo",
       {{1, "Package id 0", 101, 100, -1}, {2, "Core 1", 104, 100, -1}},
       true, "coretemp Core 1", 104, 100},
  };
  for (const CriticalCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMachine m(c.name);
    ASSERT_TRUE(m.hwmon(0, "coretemp", c.temps.data(), int(c.temps.size())));
    static SensorSample s;
    sensors_sample(&s);
    EXPECT_EQ(s.critical, c.critical);
    if (!c.critical) continue;
    EXPECT_STREQ(s.critical_name, c.sensor);
    EXPECT_EQ(s.critical_c, c.c);
    if (std::isnan(c.limit))
      EXPECT_TRUE(std::isnan(s.critical_limit_c));
    else
      EXPECT_EQ(s.critical_limit_c, c.limit);
  }
}

TEST(Sensors, NoChipsGiveNoTemperatures) {
  FakeMachine m("none");
  static SensorSample s;
  sensors_sample(&s);
  EXPECT_TRUE(std::isnan(s.package_c));
  EXPECT_EQ(s.core_count + s.dimm_count, 0);
  EXPECT_STREQ(sensors_note(), "no sensors");
}

// cpufreq where it exists, else the processor's "cpu MHz" line, else nothing.
TEST(Sensors, ClocksComeFromCpufreqElseCpuinfo) {
  FakeMachine m("clocks");
  ASSERT_TRUE(m.cpu(0, 3500000));
  ASSERT_TRUE(m.cpu(1, 0));
  ASSERT_TRUE(m.cpu(2, 0));
  ASSERT_TRUE(m.write("proc/cpuinfo",
                      "processor\t: 0\ncpu MHz\t\t: 1200.000\n\nprocessor\t: 1\ncpu MHz\t\t: "
                      "2400.500\n\nprocessor\t: 2\nmodel name\t: no clock here\n"));
  static SensorSample s;
  sensors_sample(&s);
  ASSERT_EQ(s.cpu_count, 3);
  EXPECT_EQ(s.clock_mhz[0], 3500);  // cpufreq wins over cpuinfo
  EXPECT_EQ(s.clock_mhz[1], 2400.5);
  EXPECT_TRUE(std::isnan(s.clock_mhz[2]));

  FakeMachine bare("clocks_cpuinfo_only");  // no cpuN folders: cpuinfo's processors
  ASSERT_TRUE(bare.write("proc/cpuinfo", "processor : 0\ncpu MHz : 999.5\nprocessor : 1\n"));
  sensors_sample(&s);
  ASSERT_EQ(s.cpu_count, 2);
  EXPECT_EQ(s.clock_mhz[0], 999.5);
  EXPECT_TRUE(std::isnan(s.clock_mhz[1]));
}

// The real system goes through libsensors, with the configuration a test names.
struct LibsensorsConfig : ::testing::Test {
  // Tests of one binary run at once in its folder (ctest --parallel): a file of their own.
  const std::string config =
      std::string("sensors_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".conf";
  void TearDown() override {
    sensors_test_config(nullptr);
    std::filesystem::remove(config);
  }
  void write_config(const char* text) const {
    std::ofstream out(config);
    out << text;
  }
};

TEST_F(LibsensorsConfig, AConfigurationThatCannotBeReadLeavesTheTemperaturesNull) {
  sensors_test_config("no/such/sensors.conf");
  static SensorSample s;
  sensors_sample(&s);
  EXPECT_TRUE(std::isnan(s.package_c));
  EXPECT_EQ(std::string(sensors_note()), "cannot open the sensors configuration no/such/sensors.conf");
  sensors_sample(&s);  // said again for every sample, not lost after the first
  EXPECT_EQ(std::string(sensors_note()), "cannot open the sensors configuration no/such/sensors.conf");

  write_config("chip \"coretemp-*\"\n  label temp1 \"unterminated\n");
  sensors_test_config(config.c_str());
  sensors_sample(&s);
  // libsensors reads on past the fault; with no sensor read the fault is the reason.
  EXPECT_EQ(std::string(sensors_note()), "sensors configuration " + config + ":2: No matching double quote.");
}

TEST_F(LibsensorsConfig, AValidConfigurationReadsTheSystemsChips) {
  write_config("chip \"coretemp-*\"\n  label temp1 \"Package id 0\"\n");
  sensors_test_config(config.c_str());
  static SensorSample s;
  sensors_sample(&s);
  std::error_code ec;
  const bool has_hwmon = !std::filesystem::is_empty("/sys/class/hwmon", ec) && !ec;
  if (has_hwmon) GTEST_SKIP() << "this machine has hwmon chips: what they read is its own";
  EXPECT_TRUE(std::isnan(s.package_c));
  EXPECT_STREQ(sensors_note(), "no sensors");
  EXPECT_GT(s.cpu_count, 0);  // the clocks are read all the same
}

}  // namespace

namespace {

// What a sample read, as text, to compare two readings of the same chips.
std::string reading_text(const SensorSample& s) {
  std::string text = "package " + std::to_string(s.package_c) + " cores";
  for (int i = 0; i < s.core_count; ++i) text += " " + std::to_string(s.core_c[i]);
  text += " modules";
  for (int i = 0; i < s.dimm_count; ++i) text += " " + std::to_string(s.dimm_c[i]);
  text += std::string(" critical ") + (s.critical ? s.critical_name : "none");
  return text;
}

// libsensors reads /sys itself: in a mount namespace of its own, a child process has the fake
// chips bound over /sys/class, and libsensors must read there what the seam's reader reads.
TEST(Sensors, LibsensorsReadsTheFakeChipsAsTheSeamDoes) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: a mount namespace to bind the fake chips over /sys/class";
  FakeMachine m("libsensors_agrees");
  const FakeTemp coretemp[] = {{1, "Package id 0", 71, 100, -1}, {2, "Core 0", 69, 100, -1},
                               {3, "Core 1", 101, 100, -1}};
  const FakeTemp module[] = {{1, nullptr, 41, 0, -1}};
  ASSERT_TRUE(m.hwmon(0, "coretemp", coretemp, 3));
  ASSERT_TRUE(m.hwmon(1, "jc42", module, 1));
  static SensorSample seam;
  sensors_sample(&seam);
  const std::string expected = reading_text(seam);
  ASSERT_EQ(expected.find("package 71"), 0u) << expected;

  const std::string result = m.root + "/libsensors.txt", config = m.root + "/empty.conf";
  ASSERT_TRUE(m.write("empty.conf", ""));
  const std::string fake_class = m.sys + "/class";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(fake_class.c_str(), "/sys/class", nullptr, MS_BIND, nullptr) != 0)
      _exit(2);
    sensors_test_roots(nullptr, nullptr);
    sensors_test_config(config.c_str());
    static SensorSample read;
    sensors_sample(&read);
    std::ofstream(result) << reading_text(read);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no mount namespace here (a container without CAP_SYS_ADMIN)";
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(result);
  std::string got;
  std::getline(in, got);
  EXPECT_EQ(got, expected);
}

}  // namespace
