// The run id and host object of the JSON lines.
#include "common/host_record.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/sysquery.h"
#include "platform/sysquery_host.h"

namespace {

// Makes the run id and the host object once and hands out the same ones on later calls. An empty
// id and a null host mean not made yet. Asking for the id may capture the host first, because a
// new id starts with the host name; a later capture replaces the host but leaves the id alone.
std::string id;
nlohmann::json host;

nlohmann::json text_or_null(const char* text) {
  return text[0] ? nlohmann::json(text) : nlohmann::json(nullptr);
}

nlohmann::json count_or_null(int64_t count) {
  return count >= 0 ? nlohmann::json(count) : nlohmann::json(nullptr);
}

// 1 becomes true, other values from 0 up become false and a negative one null, which keeps unknown
// apart from off.
nlohmann::json switch_or_null(int value) {
  return value >= 0 ? nlohmann::json(value == 1) : nlohmann::json(nullptr);
}

// Letters, digits and ".-_" only, so the id goes into file names and metric labels unquoted.
std::string id_safe(const char* text) {
  std::string out;
  // Bytes are replaced one for one, so a two-byte UTF-8 letter becomes "__" and a text that is not
  // empty never gives an empty id.
  for (const char* c = text; *c && out.size() < size_t(run_id_size); ++c) {
    const bool kept = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                      (*c >= '0' && *c <= '9') || *c == '.' || *c == '-' || *c == '_';
    out += kept ? *c : '_';
  }
  return out;
}

}  // namespace

const char* run_id() {
  if (!id.empty()) return id.c_str();
  const char* inherited = getenv(run_id_variable);
  if (inherited && inherited[0]) {
    id = id_safe(inherited);
    return id.c_str();
  }
  const nlohmann::json& name_field = host_record()["hostname"];
  const time_t now = time(nullptr);
  struct tm utc;
  gmtime_r(&now, &utc);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  char pid[32];
  snprintf(pid, sizeof pid, "%llx", (unsigned long long)sys_process_id());
  // An unknown host name is null here and gives "host". The cut to 64 keeps the id within
  // run_id_size: 64 for the name, 16 for the stamp, up to 16 for the pid and two dashes make 98,
  // so the end that tells runs apart is not lost.
  const std::string name = name_field.is_string() && !name_field.get<std::string>().empty()
                               ? name_field.get<std::string>().substr(0, 64)
                               : "host";
  id = id_safe((name + "-" + stamp + "-" + pid).c_str());
  return id.c_str();
}

void host_record_capture() {
  HostState s;
  sys_host_state(&s);
  nlohmann::json h;
  h["hostname"] = text_or_null(s.hostname);
  h["kernel_release"] = text_or_null(s.kernel_release);
  h["distribution"] = text_or_null(s.distribution);
  h["cpu_model"] = text_or_null(s.cpu_model);
  h["microcode"] = text_or_null(s.microcode);
  h["logical_cpus"] = count_or_null(s.logical_cpus);
  h["physical_cores"] = count_or_null(s.physical_cores);
  h["memory_mb"] = count_or_null(s.memory_mb);
  h["governor"] = text_or_null(s.governor);
  h["thp"] = text_or_null(s.thp);
  h["boost"] = switch_or_null(s.boost);
  h["smt"] = switch_or_null(s.smt);
  h["numa_nodes"] = count_or_null(s.numa_nodes);
  h["load_average"] = s.load_known ? nlohmann::json::array({s.load_average[0], s.load_average[1],
                                                            s.load_average[2]})
                                   : nlohmann::json(nullptr);
  host = h;
}

const nlohmann::json& host_record() {
  if (host.is_null()) host_record_capture();
  return host;
}
