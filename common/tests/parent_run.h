// The parent of a --cpus run as its tests drive it: stub copies (common/tests/copy_stub.cpp)
// on the first and the last processor this process may use, or on more of them, ending as
// each is told, with the parent's standard output and error captured.
#pragma once

#include "common/copies.h"
#include "platform/testing/batch_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

struct ParentRun : ::testing::Test {
  FreshFolder folder{"copies"};
  int allowed[max_processors];
  int allowed_count = processors_allowed(allowed, max_processors);
  CpuList cpus = {};
  char log_name[80] = "BurnLog.txt";
  CopySettings settings = {"AUTO KBYTES 64", 65536, "Cannot allocate %llu KB memory", log_name,
                           sizeof log_name};
  std::vector<std::string> plans;
  std::string out, err;
  double seconds = 0;

  void SetUp() override {
    if (allowed_count < 2) GTEST_SKIP() << "needs two processors";
    cpus.count = 2;
    cpus.cpus[0] = allowed[0];
    cpus.cpus[1] = allowed[allowed_count - 1];
    process_test_executable(COPY_STUB_EXE);
    shell_set_identity("wordgrind", "Version 1.2 for 64 bit OS");
    auto_mode = 1;
  }
  void TearDown() override {
    process_test_executable(nullptr);
    for (const std::string& p : plans) unsetenv(p.c_str());
    auto_mode = 0;
    exit_status = 0;
  }
  void plan(int cpu, const char* how) {
    plans.push_back("COPY_STUB_CPU" + std::to_string(cpu));
    setenv(plans.back().c_str(), how, 1);
  }
  int run() {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    const int status = copies_run(cpus, settings);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    return status;
  }
  std::string line_of(int cpu) const {
    const std::string head = "CPU " + std::to_string(cpu) + ": ";
    const size_t at = out.find(head);
    return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
  }
  std::string cpu_text(int i) const { return std::to_string(cpus.cpus[i]); }
};

