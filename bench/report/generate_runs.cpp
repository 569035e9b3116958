// A JSON Lines file of many runs of all eight programs on several machines, shaped as the
// programs write them, for timing the report on a realistic load.
#include "bench/report/generate_runs.h"

#include <cstdio>
#include <string>

namespace {

// A value that varies from run to run like a measurement: deterministic, within ±10 %.
double jitter(unsigned* state, double value) {
  *state = *state * 1103515245u + 12345u;
  // Bits 8 to 23 of the state become a fraction from 0 to 1, since the lowest bits of such a
  // generator repeat after short cycles. A fraction of 0 gives 0.9 and 65535 gives 1.1, so 2400
  // comes out between 2160 and 2640.
  return value * (0.9 + 0.2 * double((*state >> 8) & 0xFFFF) / 65535.0);
}

// The format may use at most two numbers, both as doubles: unused ones are ignored by snprintf,
// but a third conversion would read an argument that was not passed. Longer records are therefore
// split over several calls. Text beyond 255 characters would be cut, which would break the JSON.
void append(std::string* out, const char* format, double a = 0, double b = 0) {
  char text[256];
  snprintf(text, sizeof text, format, a, b);
  out->append(text);
}

// Leaves no comma behind its object, unlike system_fields, device and samples, so the caller adds
// one.
void host(std::string* out, int machine) {
  char text[640];
  // The governor depends on the machine number alone, so a machine keeps it through the whole
  // file: 0, 3, 6 and 9 of the ten get powersave.
  snprintf(text, sizeof text,
           "\"host\":{\"hostname\":\"node-%02d\",\"kernel_release\":\"6.1.0-28-amd64\","
           "\"distribution\":\"Debian GNU/Linux 12 (bookworm)\",\"cpu_model\":\"AMD EPYC 7B13\","
           "\"microcode\":\"0xa0011d1\",\"logical_cpus\":16,\"physical_cores\":8,\"memory_mb\":64000,"
           "\"governor\":\"%s\",\"thp\":\"madvise\",\"boost\":true,\"smt\":true,\"numa_nodes\":1,"
           "\"load_average\":[0.12,0.2,0.31]}",
           machine, machine % 3 == 0 ? "powersave" : "performance");
  out->append(text);
}

// The fields every line carries beside the host: the older system object.
void system_fields(std::string* out) {
  // Ends in a comma, so another field has to follow.
  out->append("\"system\":{\"cpus\":16,\"features\":[\"mmx\",\"sse\",\"sse2\",\"sse3\"],\"free_memory_mb\":60000,"
              "\"memory_mb\":64000,\"mhz\":2445,\"os\":\"Linux 6.1.0-28-amd64, Debian GNU/Linux 12 (bookworm)\","
              "\"processor\":\"AMD EPYC 7B13 64-Core Processor\",\"vendor\":\"AuthenticAMD\"},");
}

void device(std::string* out) {
  out->append("\"device\":{\"mount_point\":\"/srv\",\"fs_type\":\"ext4\",\"mount_options\":\"rw,relatime\","
              "\"block_device\":\"/dev/nvme0n1p1\",\"disk\":\"/dev/nvme0n1\",\"backing_file\":null,"
              "\"model\":\"Samsung SSD 980 PRO 1TB\",\"serial_sha256\":"
              "\"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08\",\"logical_sector_bytes\":512,"
              "\"physical_sector_bytes\":4096,\"rotational\":false,\"scheduler\":\"none\",\"nfs_server\":null,"
              "\"nfs_version\":null,\"kind\":\"block\"},");
}

// A burn-in's samples: every 15 seconds over its ten minutes, the clock of each of 16 processors.
void samples(std::string* out, unsigned* s) {
  // Adds 40 records of 20 jittered values each, which makes the burn-in lines by far the longest.
  // The first record is at 0 seconds, the last at 15 * 39 = 585.
  out->append("\"samples\":[");
  for (int t = 0; t < 40; ++t) {
    append(out, t ? ",{\"t_seconds\":%.6g,\"clock_mhz\":[" : "{\"t_seconds\":%.6g,\"clock_mhz\":[", 15.0 * t);
    for (int c = 0; c < 16; ++c) append(out, c ? ",%.0f" : "%.0f", jitter(s, 2400));
    // The two core temperatures straddle two calls because append takes two numbers: the array
    // opened here is closed by the next one.
    append(out, "],\"package_temp_c\":%.3g,\"core_temps_c\":[%.3g,", jitter(s, 60), jitter(s, 58));
    append(out, "%.3g],\"dimm_temps_c\":[%.3g]}", jitter(s, 59), jitter(s, 40));
  }
  out->append("],\"throttled\":false,");
}

// Writes one named array and no comma after it. Value i is jittered around base + step * i, so a
// step of 0 gives a level row that still varies by up to a tenth.
void row(std::string* out, unsigned* s, const char* key, int count, double base, double step) {
  out->append("\"");
  out->append(key);
  out->append("\":[");
  for (int i = 0; i < count; ++i) append(out, i ? ",%.6g" : "%.6g", jitter(s, base + step * i));
  out->append("]");
}

// Like the other program writers, adds fields to the line's outermost object and leaves that
// object open for generate_runs to close.
void lanex(std::string* out, unsigned* s) {
  out->append("\"parameters\":{\"max_test_kb\":262144,\"seconds_per_test\":0.1,\"sizes\":17},"
              "\"sizes\":{\"kb\":[4,8,16,32,64,128,256,512,1024,2048,4096,8192,16384,32768,65536,131072,262144],"
              "\"mb_per_s\":{");
  const char* kernels[] = {"sse_add", "sse_dot", "sse2_add", "sse2_dot", "single_add", "single_dot"};
  for (int k = 0; k < 6; ++k) {
    if (k) out->append(",");
    // 17 values, one for each entry of the kb list above; the two counts have to change together.
    row(out, s, kernels[k], 17, 80000 - k * 5000, -4000);
  }
  // The two braces after the nulls close mb_per_s and sizes. The figures object opened at the end
  // is closed by the next call, together with summary.
  out->append(",\"3dnow_add\":[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null]}},"
              "\"max_mflops\":{\"sse_add\":9000,\"sse2_add\":5000},\"summary\":{\"outcome\":\"complete\","
              "\"passed\":null,\"errors\":null,\"first_error\":null,\"figures\":{");
  // Drawn afresh, so this figure lies near the first sse_add value of the table but does not equal
  // it.
  append(out, "\"sse_add_4kb_mb_per_s\":%.6g,\"max_mflops\":%.6g}}", jitter(s, 80000), jitter(s, 9000));
}

void spinplot(std::string* out, unsigned* s) {
  out->append("\"parameters\":{\"files\":5,\"file_mb\":64,\"min_block_kb\":1,\"max_block_kb\":1024},"
              "\"blocks\":{\"kb\":[1,2,4,8,16,32,64,128,256,512,1024],");
  const char* tables[] = {"write_mb_per_s", "read_mb_per_s", "write_cpu_percent", "read_cpu_percent"};
  for (int t = 0; t < 4; ++t) {
    out->append(t ? ",\"" : "\"");
    out->append(tables[t]);
    out->append("\":[");
    for (int b = 0; b < 11; ++b) {
      if (b) out->append(",");
      out->append("[");
      // Inner arrays hold one value per file, outer ones one per block size. Throughput grows with
      // the block, around 50 for 1 KB and 50 * 11 = 550 for 1024 KB, while the CPU percentages
      // stay around 3.
      for (int f = 0; f < 5; ++f) append(out, f ? ",%.6g" : "%.6g", jitter(s, t < 2 ? 50.0 * (b + 1) : 3));
      out->append("]");
    }
    out->append("]");
  }
  // The leading brace closes blocks, which was opened beside the parameters.
  append(out, "},\"summary\":{\"outcome\":\"complete\",\"passed\":null,\"errors\":null,\"first_error\":null,"
              "\"figures\":{\"write_1kb_mb_per_s\":%.6g,\"read_1kb_mb_per_s\":%.6g}}", jitter(s, 50), jitter(s, 60));
}

// Serves three programs: spectra, spectra-sse and spectra-v1. The parameters end without a comma
// here, so each later part brings its own in front.
void spectra(std::string* out, unsigned* s) {
  out->append("\"parameters\":{\"min_k\":1,\"max_k\":1024,\"passes\":3,\"max_seconds\":15}");
  for (const char* p : {"single", "double"}) {
    out->append(",\"");
    out->append(p);
    out->append("\":{\"k\":[1,2,4,8,16,32,64,128,256,512,1024],\"ms\":[");
    for (int i = 0; i < 11; ++i) {
      // Rises evenly from 0.008 ms at 1K to 0.008 * 4 = 0.032 ms at 1024K. Three draws around it
      // match the three passes in the parameters.
      const double base = 0.008 * (1 + i * 0.3);
      append(out, i ? ",[%.6g," : "[%.6g,", jitter(s, base), jitter(s, base));
      append(out, "%.6g]", jitter(s, base));
    }
    out->append("]}");
  }
  append(out, ",\"summary\":{\"outcome\":\"complete\",\"passed\":null,\"errors\":null,\"first_error\":null,"
              "\"figures\":{\"sp_1k_ms\":%.6g,\"dp_1k_ms\":%.6g}}", jitter(s, 0.008), jitter(s, 0.01));
}

void mediarun(std::string* out, unsigned* s) {
  out->append("\"parameters\":{\"file_mb\":1024,\"folder\":\"/srv/data\",\"kind\":\"write_and_read\"},");
  append(out, "\"large_file\":{\"write_mb_per_s\":%.6g,\"read_mb_per_s\":%.6g,\"write_seconds\":2,\"read_seconds\":1},",
         jitter(s, 400), jitter(s, 900));
  append(out, "\"small_files\":{\"write_mb_per_s\":%.6g,\"read_mb_per_s\":%.6g,\"files\":520,\"kb\":2},",
         jitter(s, 12), jitter(s, 30));
  // The last part, so no comma follows. Its figures are new draws around the same 400 and 900 as
  // large_file, close to those but not the same.
  append(out, "\"summary\":{\"outcome\":\"complete\",\"passed\":null,\"errors\":null,\"first_error\":null,"
              "\"figures\":{\"large_file_write_mb_per_s\":%.6g,\"large_file_read_mb_per_s\":%.6g}}",
         jitter(s, 400), jitter(s, 900));
}

// The caller passes flop as true for flopgrind and false for wordgrind. Both branches must stop
// after a complete field without a comma, because the shared summary starts with one.
void burn_in(std::string* out, unsigned* s, bool flop) {
  if (flop) {
    out->append("\"parameters\":{\"test\":\"SSE\",\"kind\":\"cache\",\"kb\":32,\"minutes\":10},\"unit\":\"MFLOPS\",\"progress\":{");
    row(out, s, "minutes", 10, 1, 1);
    out->append(",");
    row(out, s, "rate", 10, 9000, 0);
    out->append("},\"passes\":10,\"errors\":[]");
  } else {
    out->append("\"parameters\":{\"kb\":65536,\"seconds\":60,\"paging\":false},\"write_read\":{");
    row(out, s, "mb_per_s", 6, 34000, 0);
    out->append(",\"max_mips\":7600},\"read\":{");
    row(out, s, "mb_per_s", 6, 51000, 0);
    out->append(",\"max_mips\":7700},\"errors\":[]");
  }
  // Passed with 0 errors, in keeping with the empty errors list either branch has written.
  append(out, ",\"summary\":{\"outcome\":\"complete\",\"passed\":true,\"errors\":0,\"first_error\":null,"
              "\"figures\":{\"mb_per_s\":%.6g}}", jitter(s, 34000));
}

}  // namespace

bool generate_runs(const char* path, int runs) {
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  const char* programs[] = {"lanex", "spinplot", "spectra", "spectra-sse", "spectra-v1", "mediarun", "wordgrind", "flopgrind"};
  // A fixed seed lets repeated benchmarks work on the same load. All lines draw from this one
  // state, so an added or removed jitter call shifts the values of everything after it.
  unsigned state = 12345;
  bool ok = true;
  std::string line;
  for (int r = 0; r < runs && ok; ++r) {
    // The program changes with each run, the machine after 8 runs and the day after 400. Run 9999
    // is program 7 on machine 9, on day 1 + 24 = 25.
    const int p = r % 8, machine = (r / 8) % 10, day = 1 + r / 400 % 28;
    const int cpus = p >= 6 ? 2 : 1;  // the burn-ins as --cpus runs, one line per processor
    for (int cpu = 0; cpu < cpus; ++cpu) {
      line.clear();
      char head[400];
      // The run number read as seconds gives the start time: run 9999 starts at 02:46:39. The end
      // is the last second of the same day, so it never precedes the start. Both lines of a
      // burn-in share the run_id and differ in the cpu field.
      snprintf(head, sizeof head,
               "{\"schema_version\":1,\"program\":\"%s\",\"entry\":\"result\",\"outcome\":\"complete\","
               "\"run_id\":\"node-%02d-%06d\",\"repeat_index\":0,%s\"start\":\"2026-11-%02dT%02d:%02d:%02d+00:00\","
               "\"end\":\"2026-11-%02dT23:59:59+00:00\",\"version\":\"v\",\"build\":\"b\",",
               programs[p], machine, r, cpus > 1 ? (cpu ? "\"cpu\":1," : "\"cpu\":0,") : "",
               day, r / 3600 % 24, r / 60 % 60, r % 60, day);
      line.append(head);
      host(&line, machine);
      line.append(",");
      system_fields(&line);
      if (p == 1 || p == 5) device(&line);
      // Has to come before burn_in, as it ends in a comma.
      if (p >= 6) samples(&line, &state);
      if (p == 0) lanex(&line, &state);
      else if (p == 1) spinplot(&line, &state);
      else if (p <= 4) spectra(&line, &state);
      else if (p == 5) mediarun(&line, &state);
      else burn_in(&line, &state, p == 7);
      // Closes the object that head opened; the newline ends the record, so nothing before it may
      // contain one.
      line.append("}\n");
      ok = fwrite(line.data(), 1, line.size(), f) == line.size();
    }
  }
  // fclose comes first so that the file is closed even after a failed write. It also flushes the
  // buffer, where a full disk may show up for the first time.
  return fclose(f) == 0 && ok;
}
