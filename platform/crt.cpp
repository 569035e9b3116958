// C-runtime behaviours with the exact sequences and texts the programs rely on.
#include "platform/crt.h"

#include "platform/threads.h"

#include "platform/sysquery.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <ctime>
#include <sys/mman.h>
#include <unistd.h>

namespace {
uint32_t rand_state = 1;  // the runtime's seed before any srand
}

void crt_srand(unsigned seed) { rand_state = seed; }

int crt_rand() {
  rand_state = rand_state * 214013u + 2531011u;
  return int(rand_state >> 16 & 0x7FFF);
}

void crt_ctime_now(char* buffer) {
  time_t now = time(nullptr);
  char text[32];
  if (!ctime_r(&now, text)) {
    strcpy(text, "Thu Jan  1 00:00:00 1970\n");
  }
  memcpy(buffer, text, 25);
  buffer[25] = 0;
}

void* crt_aligned_malloc(size_t bytes, size_t alignment) {
  void* block = nullptr;
  if (alignment < sizeof(void*)) alignment = sizeof(void*);
  if (posix_memalign(&block, alignment, bytes ? bytes : 1) != 0) return nullptr;
  return block;
}

void crt_aligned_free(void* block) { free(block); }

void* crt_page_alloc(size_t bytes) {
  void* block = mmap(nullptr, bytes ? bytes : 1, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

void crt_page_free(void* block, size_t bytes) {
  if (block) munmap(block, bytes ? bytes : 1);
}

namespace {

constexpr int64_t page_bytes = 4096;

void touch_pages(int64_t begin, int64_t end, void* context) {
  volatile char* area = static_cast<char*>(context);
  for (int64_t page = begin; page < end; ++page) area[page * page_bytes] = 0;
}

// The first write to each page is where the system backs it. Done here, outside every timed
// region, the first timed test measures memory as the later ones do instead of page faults;
// spread over the processors, backing an area of RAM size takes a fraction of a second.
void back_pages(char* area, uint64_t bytes) {
  const int64_t pages = int64_t((bytes + page_bytes - 1) / page_bytes);
  parallel_for(pages, 512, 16384, touch_pages, area);  // serial below 64 MB
}

}  // namespace

void* crt_test_area_alloc(uint64_t bytes) {
  // Linux over-commits: an area it cannot back would be handed out and the program killed
  // when the test touches it, losing the log. Refuse it up front instead.
  if (bytes == 0 || bytes > sys_backable_bytes() || bytes > SIZE_MAX) return nullptr;
  void* area = crt_page_alloc(size_t(bytes));  // zeroed, page- (so 16-byte-) aligned pages
  if (!area) return nullptr;
  // Large pages where the system has them: streaming through a large area then measures the
  // memory, not page-table walks.
  if (bytes >= (2u << 20)) madvise(area, size_t(bytes), MADV_HUGEPAGE);
  back_pages(static_cast<char*>(area), bytes);
  return area;
}

void crt_test_area_free(void* block, uint64_t bytes) { crt_page_free(block, size_t(bytes)); }

void crt_printable_copy(char* out, size_t size, const char* text) {
  if (size == 0) return;
  size_t i = 0;
  for (; text[i] && i + 1 < size; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    out[i] = (c < 0x20 || c == 0x7F) ? '?' : char(c);
  }
  out[i] = 0;
}

void crt_strupr(char* text) {
  for (; *text; ++text) *text = char(toupper(static_cast<unsigned char>(*text)));
}

int crt_strnicmp(const char* a, const char* b, size_t count) { return strncasecmp(a, b, count); }

bool crt_stdout_is_terminal() { return isatty(1) == 1; }
bool crt_stderr_is_terminal() { return isatty(2) == 1; }

bool crt_discard_stdout() {
  fflush(stdout);
  int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0) return false;
  const bool ok = dup2(null_fd, 1) == 1;
  close(null_fd);
  return ok;
}

int crt_take_stdout_for_data(bool discard_rest) {
  fflush(stdout);
  int data_fd = fcntl(1, F_DUPFD_CLOEXEC, 3);
  if (data_fd < 0) return -1;
  const bool moved = discard_rest ? crt_discard_stdout() : dup2(2, 1) == 1;
  if (!moved) {
    close(data_fd);
    return -1;
  }
  return data_fd;
}

bool crt_write_all(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t written = write(fd, data, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      return false;
    }
    data += written;
    length -= size_t(written);
  }
  return true;
}
