// Files for the disk benchmarks. No-cache files use O_DIRECT with page-aligned buffers; where
// the file system refuses it, or a transfer is not a whole number of device blocks, the
// transfer goes through the page cache with read-ahead off and is pushed out and dropped again
// (fdatasync and POSIX_FADV_DONTNEED over whole pages), and cache_bypassed tells the caller so
// it can say so. Transfers go at the offset the handle keeps (pread, pwrite), so a timed
// transfer costs one system call besides the fallback's sync and drop. Every call passes
// through the failure seam first.
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Failure {
  int error;
  int count;
};
Failure failures[op_count];
uint32_t short_read_bytes = 0;
bool refuse_direct = false;
bool write_limit_on = false;
uint64_t write_limit_left = 0;
int write_limit_error = 0;

// True (with errno set) when the seam makes this call fail.
bool injected_failure(int op) {
  Failure& failure = failures[op];
  if (failure.count <= 0) return false;
  --failure.count;
  errno = failure.error;
  return true;
}

bool fail(FileHandle* file) {
  file->error = errno;
  return false;
}

uint32_t device_block_size(int fd) {
#ifdef STATX_DIOALIGN
  // The alignment O_DIRECT really needs (the device's logical block on most file systems):
  // 1 KB transfers go direct on 512-byte-sector drives.
  struct statx dio;
  if (statx(fd, "", AT_EMPTY_PATH, STATX_DIOALIGN, &dio) == 0 && (dio.stx_mask & STATX_DIOALIGN) &&
      dio.stx_dio_offset_align > 0)
    return dio.stx_dio_offset_align;
#endif
  struct stat info;
  if (fstat(fd, &info) != 0 || info.st_blksize <= 0) return 4096;
  // st_blksize is the preferred size, at least the logical block size on block devices.
  return uint32_t(info.st_blksize) < 512 ? 512 : uint32_t(info.st_blksize);
}

// A handle made ready for an open; false (errno set) when the seam refuses the open.
bool start_open(FileHandle* file, int flags) {
  file->fd = -1;
  file->flags = flags;
  file->cache_bypassed = false;
  file->block_size = 4096;
  file->error = 0;
  file->offset = -1;
  file->direct_now = false;
  return !injected_failure(op_open) || fail(file);
}

int64_t page_bytes() {
  static const int64_t bytes = sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096;
  return bytes;
}

bool open_file(FileHandle* file, const char* path, int flags, int open_flags) {
  if (!start_open(file, flags)) return false;
  int fd = -1;
  if (flags & file_no_cache) {
    if (!refuse_direct) fd = open(path, open_flags | O_DIRECT, 0644);
    if (fd >= 0) {
      file->cache_bypassed = true;
    } else if (!refuse_direct && errno != EINVAL) {
      return fail(file);
    }
  }
  if (fd < 0) fd = open(path, open_flags | ((flags & file_write_through) ? O_DSYNC : 0), 0644);
  if (fd < 0) return fail(file);
  file->fd = fd;
  file->offset = 0;
  file->direct_now = file->cache_bypassed;
  file->block_size = device_block_size(fd);
  // A no-cache file's buffered transfers must each reach the device: read-ahead would bring in
  // the pages the next ones ask for. O_DIRECT transfers have none either way.
  if (flags & (file_no_cache | file_random))
    posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  else if (flags & file_sequential)
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return true;
}

// An output file (a log, a JSON file, a save) opened without waiting: a FIFO that nobody reads
// is refused (ENXIO) instead of blocking the program in open, where no stop request reaches
// it; a socket is refused the same way. A FIFO with a reader, a pipe or a character device
// (/dev/null, /dev/full) is written as a stream, blocking again once open.
bool open_output(FileHandle* file, const char* path, int open_flags, mode_t mode) {
  int fd = open(path, open_flags | O_NONBLOCK, mode);
  if (fd < 0) return fail(file);
  struct stat info;
  int status = fcntl(fd, F_GETFL);
  if (fstat(fd, &info) != 0 || S_ISSOCK(info.st_mode) || status < 0 ||
      fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    int error = S_ISSOCK(info.st_mode) ? ENXIO : errno;
    close(fd);
    errno = error;
    return fail(file);
  }
  file->fd = fd;
  return true;
}

// O_DIRECT needs whole device blocks; a smaller transfer goes buffered. The descriptor is
// asked only when the state must change, which a pass of one block size does once.
bool set_direct(FileHandle* file, bool direct) {
  if (!file->cache_bypassed || file->direct_now == direct) return true;
  const int current = fcntl(file->fd, F_GETFL);
  if (current < 0) return false;
  if (fcntl(file->fd, F_SETFL, direct ? (current | O_DIRECT) : (current & ~O_DIRECT)) != 0)
    return false;
  file->direct_now = direct;
  return true;
}

// The pages of [start, start + bytes) leave the cache, whole pages: the system keeps a page the
// range covers only in part, and the next small transfer would find it there.
void drop_pages(const FileHandle* file, int64_t start, uint32_t bytes) {
  const int64_t page = page_bytes();
  const int64_t first = start / page * page;
  const int64_t end = (start + int64_t(bytes) + page - 1) / page * page;
  posix_fadvise(file->fd, first, end - first, POSIX_FADV_DONTNEED);
}

}  // namespace

bool file_create(FileHandle* file, const char* path, int flags) {
  return open_file(file, path, flags, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
}

bool file_open_append(FileHandle* file, const char* path) {
  if (!start_open(file, 0)) return false;
  // 0666 less the umask, as fopen creates a file.
  return open_output(file, path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
}

bool file_open_existing(FileHandle* file, const char* path, int flags) {
  return open_file(file, path, flags, O_RDWR | O_CLOEXEC) ||
         (file->error == EACCES && open_file(file, path, flags, O_RDONLY | O_CLOEXEC));
}

bool file_open_read(FileHandle* file, const char* path, int flags) {
  return open_file(file, path, flags, O_RDONLY | O_CLOEXEC);
}

bool file_transfer_bypasses_cache(const FileHandle* file, uint32_t bytes) {
  return file->cache_bypassed && file->block_size > 0 && bytes % file->block_size == 0;
}

bool file_write(FileHandle* file, const void* data, uint32_t bytes, uint32_t* done) {
  *done = 0;
  if (injected_failure(op_write)) return fail(file);
  const bool direct = file_transfer_bypasses_cache(file, bytes);
  const bool buffered_no_cache = (file->flags & file_no_cache) && !direct;
  if (!set_direct(file, direct)) return fail(file);
  const int64_t start = file->offset;
  const char* bytes_left = static_cast<const char*>(data);
  uint32_t left = bytes;
  while (left > 0) {
    uint32_t chunk = left;
    if (write_limit_on) {
      if (write_limit_left == 0) {
        errno = write_limit_error;
        return fail(file);
      }
      if (chunk > write_limit_left) chunk = uint32_t(write_limit_left);
    }
    const ssize_t written = file->offset < 0 ? write(file->fd, bytes_left, chunk)
                                             : pwrite(file->fd, bytes_left, chunk, file->offset);
    if (written > 0 && write_limit_on) write_limit_left -= uint64_t(written);
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(file);
    }
    if (written == 0) {
      errno = ENOSPC;
      return fail(file);
    }
    bytes_left += written;
    left -= uint32_t(written);
    *done += uint32_t(written);
    if (file->offset >= 0) file->offset += written;
  }
  if (buffered_no_cache) {
    // Push the data to the device inside the transfer, so it is timed, then drop it.
    if (fdatasync(file->fd) != 0) return fail(file);
    drop_pages(file, start, bytes);
  }
  return true;
}

bool file_read(FileHandle* file, void* data, uint32_t bytes, uint32_t* done) {
  *done = 0;
  if (injected_failure(op_read)) return fail(file);
  if (short_read_bytes && bytes > short_read_bytes) {
    bytes = short_read_bytes;
    short_read_bytes = 0;
  }
  const bool direct = file_transfer_bypasses_cache(file, bytes);
  if (!set_direct(file, direct)) return fail(file);
  const int64_t start = file->offset;
  char* into = static_cast<char*>(data);
  uint32_t left = bytes;
  while (left > 0) {
    const ssize_t got = file->offset < 0 ? read(file->fd, into, left)
                                         : pread(file->fd, into, left, file->offset);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(file);
    }
    if (got == 0) break;  // end of file: a short read, as the original call reports it
    into += got;
    left -= uint32_t(got);
    *done += uint32_t(got);
    if (file->offset >= 0) file->offset += got;
  }
  if ((file->flags & file_no_cache) && !direct) drop_pages(file, start, bytes);
  return true;
}

bool file_drop_cache(FileHandle* file) {
  struct stat info;
  if (fstat(file->fd, &info) != 0) return fail(file);
  // Pages still being written cannot go; the test files are synced already, so this is cheap.
  if (fdatasync(file->fd) != 0) return fail(file);
  posix_fadvise(file->fd, 0, 0, POSIX_FADV_DONTNEED);
  const int64_t size = int64_t(info.st_size);
  if (size == 0) return true;
  // Mapped read-only and never touched, so the look itself brings no page in.
  void* map = mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, file->fd, 0);
  if (map == MAP_FAILED) return fail(file);
  const int64_t page = page_bytes();
  unsigned char resident[4096];  // one byte a page, a slice of the file at a time
  const int64_t slice = int64_t(sizeof resident) * page;
  bool none = true;
  for (int64_t at = 0; at < size && none; at += slice) {
    const int64_t length = size - at < slice ? size - at : slice;
    if (mincore(static_cast<char*>(map) + at, size_t(length), resident) != 0) {
      file->error = errno;
      none = false;
      break;
    }
    for (int64_t i = 0; i < (length + page - 1) / page; ++i)
      if (resident[i] & 1) none = false;
  }
  munmap(map, size_t(size));
  return none;
}

bool file_seek(FileHandle* file, int64_t offset) {
  if (injected_failure(op_seek)) return fail(file);
  // A stream has no position to move; an append handle writes at the end wherever it stands.
  if (offset < 0 || file->offset < 0) {
    errno = offset < 0 ? EINVAL : ESPIPE;
    return fail(file);
  }
  file->offset = offset;
  return true;
}

bool file_flush(FileHandle* file) {
  if (injected_failure(op_flush)) return fail(file);
  if (fsync(file->fd) != 0) return fail(file);
  return true;
}

bool file_close(FileHandle* file) {
  if (file->fd < 0) return true;
  bool injected = injected_failure(op_close);
  int result = close(file->fd);  // the descriptor is released even when the seam fails
  file->fd = -1;
  if (injected || result != 0) return fail(file);
  return true;
}

bool file_delete(const char* path) {
  if (injected_failure(op_delete)) return false;
  return unlink(path) == 0;
}

bool file_rename(const char* from, const char* to) {
  if (injected_failure(op_rename)) return false;
  return rename(from, to) == 0;
}

bool file_save_target(const char* path, char* out, int size) {
  std::string at = path;
  for (int hops = 0; hops < 16; ++hops) {
    char link[4096];
    ssize_t length = readlink(at.c_str(), link, sizeof link - 1);
    if (length < 0) {  // not a link: this is the file
      if (int(at.size()) >= size) return false;
      memcpy(out, at.c_str(), at.size() + 1);
      return true;
    }
    link[length] = 0;
    if (link[0] == '/') {
      at = link;
    } else {
      const size_t slash = at.rfind('/');
      at = (slash == std::string::npos ? std::string() : at.substr(0, slash + 1)) + link;
    }
  }
  return false;  // a loop of links
}

bool file_open_special_for_writing(FileHandle* file, const char* path) {
  if (!start_open(file, 0)) return false;
  return open_output(file, path, O_WRONLY | O_CLOEXEC | O_NOCTTY, 0);
}

bool file_is_special(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 && !S_ISREG(info.st_mode);
}

bool file_find(const char* path, uint64_t* size) {
  struct stat info;
  if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  *size = uint64_t(info.st_size);
  return true;
}

void files_test_fail(int op, int error, int count) {
  if (op >= 0 && op < op_count) failures[op] = {error, count};
}

void files_test_fail_after_bytes(uint64_t bytes, int error) {
  write_limit_on = true;
  write_limit_left = bytes;
  write_limit_error = error;
}

void files_test_short_read(uint32_t bytes) { short_read_bytes = bytes; }

void files_test_refuse_direct(bool on) { refuse_direct = on; }

void files_test_reset() {
  for (Failure& failure : failures) failure = {0, 0};
  short_read_bytes = 0;
  refuse_direct = false;
  write_limit_on = false;
  write_limit_left = 0;
}
