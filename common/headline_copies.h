// The --metrics file of a --cpus run, which the parent writes: every copy's verdict and figures,
// each sample labelled with the copy's processor.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <vector>

struct CopyHeadline {
  int cpu;
  bool failed;             // did not start, failed or died
  int64_t errors;          // as the parent's verdict counts them
  nlohmann::json record;   // the copy's last record; null when there is none
};

// True when written or none was asked for; a failed write is said as for one run.
bool headline_write_copies(const std::vector<CopyHeadline>& copies);
