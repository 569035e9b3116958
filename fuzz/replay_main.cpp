// The fuzz targets' main when libFuzzer is not there: runs every file named (or found in a
// folder named) on the command line through the target once, so the corpus is replayed in
// the test suite and a crash or sanitizer report fails it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool run_file(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) {
    fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  fclose(file);
  // libFuzzer never passes a null pointer, not even for an empty input; nor does this.
  static const uint8_t empty = 0;
  LLVMFuzzerTestOneInput(bytes.empty() ? &empty : bytes.data(), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  int files = 0;
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    std::error_code error;
    if (!fs::exists(argv[i], error)) {
      fprintf(stderr, "no such file or folder %s\n", argv[i]);
      ok = false;
      continue;
    }
    if (!fs::is_directory(argv[i], error)) {
      ok = run_file(argv[i]) && ok;
      ++files;
      continue;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(argv[i], error)) {
      if (entry.path().filename().string()[0] == '.') continue;
      ok = run_file(entry.path().string()) && ok;
      ++files;
    }
  }
  printf("replayed %d inputs\n", files);
  return ok && files > 0 ? 0 : 1;
}
