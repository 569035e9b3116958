// The install into a prefix: every program in bin/, its desktop entry valid for the desktop's
// menus, its icon in the hicolor theme, its man page and its bash completion.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/testing/batch_run.h"

namespace {

namespace fs = std::filesystem;

// Splits a list at its commas and drops empty names, so "a,,b," gives a and b and an empty string
// gives an empty list.
std::vector<std::string> names_of(const char* comma_separated) {
  std::vector<std::string> names;
  std::istringstream list(comma_separated);
  for (std::string name; std::getline(list, name, ',');)
    if (!name.empty()) names.push_back(name);
  return names;
}

std::vector<std::string> installed_programs() { return names_of(INSTALLED_PROGRAMS); }

TEST(Install, EveryProgramWithItsDesktopEntryIconAndManPage) {
  FreshFolder folder("install");
  const std::string prefix = folder.path + "/prefix";
  // The paths are quoted so that spaces in them do not split the command. Its output goes to a log
  // that the assertion below prints on failure.
  const std::string command = std::string("cmake --install \"") + BUILD_DIR + "\" --prefix \"" +
                              prefix + "\" > install.log 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << file_text("install.log");
  // The validator is optional: without it the entries are still checked by their text.
  const bool can_validate = std::system("command -v desktop-file-validate > /dev/null 2>&1") == 0;
  const std::vector<std::string> programs = installed_programs();
  // The checks sit in a loop over this list, so an empty or cut list would otherwise pass without
  // testing anything.
  EXPECT_GE(programs.size(), 4u);
  for (const std::string& p : programs) {
    SCOPED_TRACE(p);
    const fs::path program = fs::path(prefix) / "bin" / p;
    // X_OK asks for a file this user may execute, which is more than its existence.
    EXPECT_EQ(access(program.c_str(), X_OK), 0);
    const fs::path entry = fs::path(prefix) / "share/applications" / (p + ".desktop");
    ASSERT_TRUE(fs::exists(entry));
    const std::string text = file_text(entry.string());
    // The newline in the searched text ends the value, so an entry with arguments after the
    // program's name does not match.
    EXPECT_NE(text.find("Exec=" + p + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Icon=hwbench-" + p + "\n"), std::string::npos);
    // Two programs belong under System and all the others under Utility. A new program of the
    // first kind has to be named here, or the test expects Utility for it.
    const bool burn_in = p == "flopgrind" || p == "wordgrind";
    EXPECT_NE(text.find(burn_in ? "Categories=System;\n" : "Categories=Utility;\n"), std::string::npos);
    if (can_validate) {
      const std::string validate = "desktop-file-validate \"" + entry.string() + "\"";
      EXPECT_EQ(std::system(validate.c_str()), 0);
    }
    EXPECT_TRUE(fs::exists(fs::path(prefix) / "share/icons/hicolor/scalable/apps" / ("hwbench-" + p + ".svg")));
    // The page compressed as Debian wants it, and one that documents the options.
    const fs::path page = fs::path(prefix) / "share/man/man1" / (p + ".1.gz");
    ASSERT_TRUE(fs::exists(page));
    // The C++ literal leaves two backslashes before each hyphen, and grep reads each pair as one
    // literal backslash. What is matched is \-\-json=, the way man page source writes two plain
    // hyphens.
    const std::string has_json = "gzip -dc \"" + page.string() + "\" | grep -q -e '\\\\-\\\\-json='";
    // A pipeline's status is that of its last command, here grep, so a page that cannot be
    // unpacked shows as no match.
    EXPECT_EQ(std::system(has_json.c_str()), 0) << page;
    EXPECT_TRUE(fs::exists(fs::path(prefix) / "share/bash-completion/completions" / p));
  }
}

// Commands without a window: in bin/ with a man page and a completion, and no desktop entry.
TEST(Install, EveryCommandWithItsManPage) {
  FreshFolder folder("install_commands");
  const std::string prefix = folder.path + "/prefix";
  const std::string command = std::string("cmake --install \"") + BUILD_DIR + "\" --prefix \"" +
                              prefix + "\" > install.log 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << file_text("install.log");
  // Keeps the loop below from passing on an empty list.
  EXPECT_FALSE(names_of(INSTALLED_COMMANDS).empty());
  for (const std::string& c : names_of(INSTALLED_COMMANDS)) {
    SCOPED_TRACE(c);
    EXPECT_EQ(access((fs::path(prefix) / "bin" / c).c_str(), X_OK), 0);
    EXPECT_FALSE(fs::exists(fs::path(prefix) / "share/applications" / (c + ".desktop")));
    const fs::path page = fs::path(prefix) / "share/man/man1" / (c + ".1.gz");
    ASSERT_TRUE(fs::exists(page));
    // Escaped as in the test above, but looking for the --baseline option.
    const std::string has_baseline = "gzip -dc \"" + page.string() + "\" | grep -q -e '\\\\-\\\\-baseline='";
    EXPECT_EQ(std::system(has_baseline.c_str()), 0) << page;
    EXPECT_TRUE(fs::exists(fs::path(prefix) / "share/bash-completion/completions" / c));
  }
}

}  // namespace
