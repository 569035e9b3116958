// What every JSON line says about the run and the machine beside its figures: the run's id
// (one per invocation, shared by the copies of a --cpus run through HWBENCH_RUN_ID) and the
// host object (names, sizes, clock and memory settings, the load average at the start).
#pragma once

#include <nlohmann/json.hpp>

// The environment variable through which a --cpus run's copies take their parent's run id.
constexpr const char run_id_variable[] = "HWBENCH_RUN_ID";
constexpr int run_id_size = 128;  // longest id kept; a longer inherited one is cut

// This invocation's id: HWBENCH_RUN_ID when set, else "<host>-<start time>-<pid in hex>",
// made on first use and the same for the rest of the process.
const char* run_id();

// Reads the machine's state now (the start of a run); the lines written after it carry it.
void host_record_capture();
// The host object as last captured (captured now if it never was): every field present, null
// where unknown.
const nlohmann::json& host_record();
