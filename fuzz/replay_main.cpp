// The fuzz targets' main when libFuzzer is not there: runs every file named (or found in a
// folder named) on the command line through the target once, so the corpus is replayed in
// the test suite and a crash or sanitizer report fails it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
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
  int files = 0;
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    struct stat info;
    if (stat(argv[i], &info) != 0) {
      fprintf(stderr, "no such file or folder %s\n", argv[i]);
      ok = false;
      continue;
    }
    if (!S_ISDIR(info.st_mode)) {
      ok = run_file(argv[i]) && ok;
      ++files;
      continue;
    }
    DIR* folder = opendir(argv[i]);
    while (folder) {
      dirent* entry = readdir(folder);
      if (!entry) break;
      if (entry->d_name[0] == '.') continue;
      ok = run_file(std::string(argv[i]) + "/" + entry->d_name) && ok;
      ++files;
    }
    if (folder) closedir(folder);
  }
  printf("replayed %d inputs\n", files);
  return ok && files > 0 ? 0 : 1;
}
