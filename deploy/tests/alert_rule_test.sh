#!/bin/bash
# shellcheck source-path=SCRIPTDIR
# The README's Prometheus alert rule for a failed burn-in, as promtool reads it: a valid rule
# file, and an alert for the node whose burn-in failed and for no other.
here=$(dirname "$(readlink -f "$0")")
source "$here/fleet_lib.sh"
command -v promtool > /dev/null || skip "promtool is not installed (tools/setup.sh installs prometheus for it)"

# The README's YAML block that starts with "groups:".
rules="$fleet_tmp/hwbench-rules.yml"
awk '/^```yaml$/ { block = ""; inside = 1; next }
     /^```$/ && inside { inside = 0; if (block ~ /^groups:/) { printf "%s", block; exit } }
     inside { block = block $0 "\n" }' "$HWBENCH_SOURCE/README.md" > "$rules"
check "the README has the rule" grep -q '^groups:' "$rules"
check "promtool check rules accepts it" promtool check rules "$rules"

cat > "$fleet_tmp/hwbench-rules-test.yml" << EOF
rule_files: [$rules]
evaluation_interval: 1m
tests:
  - interval: 1m
    input_series:
      - series: 'hwbench_wordgrind_passed{instance="node07:9100", job="node", program="wordgrind"}'
        values: '0 0 0'
      - series: 'hwbench_wordgrind_passed{instance="node08:9100", job="node", program="wordgrind"}'
        values: '1 1 1'
      - series: 'hwbench_flopgrind_passed{instance="node09:9100", job="node", program="flopgrind"}'
        values: '0 0 0'
      - series: 'hwbench_flopgrind_passed{instance="node08:9100", job="node", program="flopgrind"}'
        values: '1 1 1'
    alert_rule_test:
      - eval_time: 2m
        alertname: HwbenchBurnInFailed
        exp_alerts:
          - exp_labels: {severity: critical, instance: "node07:9100", job: node, program: wordgrind}
            exp_annotations:
              summary: "Burn-in failed on node07:9100"
          - exp_labels: {severity: critical, instance: "node09:9100", job: node, program: flopgrind}
            exp_annotations:
              summary: "Burn-in failed on node09:9100"
EOF
check "it fires for the failed nodes alone" promtool test rules "$fleet_tmp/hwbench-rules-test.yml"
finish
