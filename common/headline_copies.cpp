// The parent's metrics of a --cpus run, from the "summary" of each copy's last record.
#include "common/headline_copies.h"

#include <string>

#include "common/headline_state.h"
#include "common/shell.h"

bool headline_write_copies(const std::vector<CopyHeadline>& copies) {
  if (!headline_metrics_file()[0]) return true;
  MetricsText text;
  metrics_begin(&text, shell_run_stopped());
  for (const CopyHeadline& c : copies) {
    const nlohmann::json* summary =
        c.record.is_object() && c.record.contains("summary") && c.record["summary"].is_object()
            ? &c.record["summary"]
            : nullptr;
    if (headline_source.burn_in) {
      // A copy that failed, or whose record says it did not pass, did not pass.
      const bool said_failed = summary && summary->contains("passed") &&
                               (*summary)["passed"].is_boolean() && !(*summary)["passed"].get<bool>();
      metrics_add_verdict(&text, c.cpu, c.errors, !c.failed && c.errors == 0 && !said_failed);
    }
    if (!summary || !summary->contains("figures") || !(*summary)["figures"].is_object()) continue;
    for (const auto& [name, value] : (*summary)["figures"].items()) {
      if (value.is_number()) metrics_add_figure(&text, name.c_str(), value.get<double>(), c.cpu);
      if (value.is_boolean()) metrics_add_figure(&text, name.c_str(), value.get<bool>() ? 1 : 0, c.cpu);
    }
  }
  return metrics_write(metrics_render(text));
}
