// Files with the create/open/no-cache/sequential/random/flush semantics the benchmarks rely
// on, deletion, find with size, free disk space and the current folder. Every call goes
// through one seam so tests can make an operation fail.
#pragma once

#include <cstdint>

enum FileFlags {
  file_no_cache = 1,    // bypass the page cache (O_DIRECT, or the buffered fallback below)
  file_sequential = 2,  // sequential access hint (not with no-cache: see below)
  file_random = 4,      // random access hint
  file_write_through = 8,
};

struct FileHandle {
  int fd;               // -1 when not open
  int flags;
  bool cache_bypassed;  // false when no-cache was asked but the system would not allow it
  uint32_t block_size;  // the device's logical block size, for O_DIRECT transfers
  int error;            // errno of the last failed call
  // Kept here so a transfer is one system call: where the next one starts (-1 on an append or
  // stream handle, whose writes go where the system puts them), and whether the descriptor has
  // O_DIRECT set just now.
  int64_t offset = -1;
  bool direct_now = false;
};

// Create-always (truncate) and open-existing. Page-aligned buffers are needed with no-cache.
// Where O_DIRECT is refused (tmpfs and others), the file falls back to buffered I/O with
// read-ahead off (POSIX_FADV_RANDOM, whatever hint was asked: read-ahead would fill the cache
// the transfers are to miss), fdatasync after writes, and after every transfer the pages it
// touched dropped (POSIX_FADV_DONTNEED over the range rounded out to whole pages: the system
// keeps a partly covered page). cache_bypassed tells.
// A create never follows a symbolic link (ELOOP): a link planted under a test file's name in a
// shared folder is refused instead of written through, which matters when the run is root's.
bool file_create(FileHandle* file, const char* path, int flags);
bool file_open_existing(FileHandle* file, const char* path, int flags);
// Opens an existing file for reading only: a file on a read-only mount (a CD or DVD), a
// running program or another user's file can be read without being opened for writing.
bool file_open_read(FileHandle* file, const char* path, int flags);
// Opens for appending, creating the file (the C runtime's "a+" for logs). Each file_write is
// one write call at the end of the file, so copies sharing a log interleave by whole writes.
bool file_open_append(FileHandle* file, const char* path);
// Transfers of a size that is not a multiple of the block size also fall back, per transfer.
bool file_write(FileHandle* file, const void* data, uint32_t bytes, uint32_t* done);
bool file_read(FileHandle* file, void* data, uint32_t bytes, uint32_t* done);
// Whether a transfer of `bytes` on this file bypasses the page cache (O_DIRECT), or goes
// through the buffered fallback, so a program can say which of its figures were buffered.
bool file_transfer_bypasses_cache(const FileHandle* file, uint32_t bytes);
// Before a read pass through the buffered fallback: drops every cached page of the file and
// looks (mincore on a read-only mapping) whether any stayed. True when none is resident;
// false when the system kept some (pages another program maps or locks, a file system held in
// memory) or could not be asked, with `error` set when a call failed. The answer is the page
// cache's only for a file the caller owns or may write, as for the programs' own test files.
bool file_drop_cache(FileHandle* file);
bool file_seek(FileHandle* file, int64_t offset);  // from the start
bool file_flush(FileHandle* file);                  // fsync
bool file_close(FileHandle* file);
bool file_delete(const char* path);
// Renames over an existing file in one step (rename(2)): a save written under a temporary name
// replaces the old file only when it is complete.
bool file_rename(const char* from, const char* to);
// Finds a regular file; its size goes to *size.
bool file_find(const char* path, uint64_t* size);
// Where a save of `path` must go: the path itself, or for a symbolic link the file it points to
// (followed link by link, also when that file does not exist yet). False when the result does
// not fit or the links loop.
bool file_save_target(const char* path, char* out, int size);
// Whether the path names an existing file that is not a regular one (a device, a pipe).
bool file_is_special(const char* path);
// Opens such a file for writing without waiting: a pipe nobody reads is refused (ENXIO) rather
// than waited on; once open, writes block as usual.
bool file_open_special_for_writing(FileHandle* file, const char* path);

struct DiskSpace {
  uint64_t free_to_caller;  // f_bavail × f_frsize
  uint64_t total;           // f_blocks × f_frsize
  uint64_t free_total;      // f_bfree × f_frsize
};
bool disk_free_space(const char* folder, DiskSpace* space);
// One word naming the file system's device ("vda1:"), for a drive label.
bool disk_device_name(const char* folder, char* buffer, int size);

// Copies the current folder; returns its length, 0 when it does not fit.
int current_folder(char* buffer, int size);
bool set_current_folder(const char* path);
// Appends '/' unless the folder is the root "/" or already ends with one.
void folder_with_separator(char* folder, int size);

// ---- test seam ---------------------------------------------------------------------------------

enum FileOp { op_open, op_write, op_read, op_seek, op_flush, op_close, op_delete, op_rename, op_count };
// The next `count` calls of `op` fail with `error` (an errno value) before reaching the system.
void files_test_fail(int op, int error, int count = 1);
// Writes succeed until `bytes` more bytes have been written; the write that crosses the limit
// writes what fits and then fails with `error`, as a file system that fills up does.
void files_test_fail_after_bytes(uint64_t bytes, int error);
// The next read transfers at most `bytes` (a short read).
void files_test_short_read(uint32_t bytes);
// Pretend the file system refuses O_DIRECT, as tmpfs does.
void files_test_refuse_direct(bool on);
void files_test_reset();
