// The device under a disk figure as the disk benchmarks report it: a `device` object in their
// result's JSON line and one line of their terminal summary (not on the graph, not in the text
// log, whose entries keep their form).
#pragma once

#include <cstddef>

#include "platform/device_info.h"

struct JsonRecord;

// "device.mount_point" ... "device.kind", every unknown value null.
void json_device(JsonRecord* record, const DeviceInfo& info);

// "Device /dev/vda1 on /dev/vda (ext4, /, 512/512-byte sectors, non-rotational, mq-deadline)",
// what is unknown left out.
void device_summary_text(const DeviceInfo& info, char* out, size_t size);
// That text as a line of the summary being gathered.
void summary_device(const DeviceInfo& info);
