// Result logs through the files seam: whole lines only, each call's lines in one write at the
// end of the file (O_APPEND), every write checked, a failure handed to the handler once per log.
#include "common/log.h"

#include "common/probe.h"
#include "platform/crt.h"
#include "platform/files.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

struct LogFile {
  FileHandle file;
  bool failed;
  char name[256];  // for the message, cut
  // The text not yet written: a part line held from earlier calls, then the call's own text.
  char* text;
  size_t used;
  size_t capacity;
};

namespace {

bool any_write_failed = false;
LogFailureHandler failure_handler = nullptr;

// One write call takes at most this much; a larger batch (never met in practice) goes in pieces.
constexpr size_t max_write = size_t(1) << 30;

void hand_on(const char* name, int error) {
  bool first = !any_write_failed;
  any_write_failed = true;
  if (failure_handler) failure_handler(name, error ? error : EIO, first);
}

bool fail(LogFile* log, int error) {
  log->failed = true;
  log->used = 0;
  hand_on(log->name, error);
  return false;
}

// Room for `more` bytes and a terminating zero after the held text.
bool reserve(LogFile* log, size_t more) {
  if (more > SIZE_MAX / 4 - log->used) return false;
  size_t needed = log->used + more + 1;
  if (needed <= log->capacity) return true;
  size_t capacity = log->capacity ? log->capacity : 4096;
  while (capacity < needed) capacity *= 2;
  char* grown = static_cast<char*>(realloc(log->text, capacity));
  if (!grown) return false;
  log->text = grown;
  log->capacity = capacity;
  return true;
}

bool write_out(LogFile* log, const char* text, size_t length) {
  while (length > 0) {
    uint32_t piece = uint32_t(length < max_write ? length : max_write);
    uint32_t done = 0;
    if (!file_write(&log->file, text, piece, &done) || done != piece) return fail(log, log->file.error);
    text += piece;
    length -= piece;
  }
  return true;
}

// Writes the text up to its last newline and keeps what follows it. The held part before
// `from` has no newline, so only the new text is searched.
bool write_whole_lines(LogFile* log, size_t from) {
  size_t end = log->used;
  while (end > from && log->text[end - 1] != '\n') --end;
  if (end == from) return true;  // still no whole line: held until one ends
  if (!write_out(log, log->text, end)) return false;
  log->used -= end;
  memmove(log->text, log->text + end, log->used);
  return true;
}

bool take(LogFile* log, const char* text, size_t length) {
  if (!log || log->failed) return false;
  if (!reserve(log, length)) return fail(log, ENOMEM);
  size_t from = log->used;
  memcpy(log->text + from, text, length);
  log->used += length;
  return write_whole_lines(log, from);
}

}  // namespace

LogFile* log_open(const char* name) {
  LogFile* log = new (std::nothrow) LogFile{};
  if (!log) return nullptr;
  crt_printable_copy(log->name, sizeof log->name, name);
  if (!file_open_append(&log->file, name)) {
    int error = log->file.error;
    delete log;
    errno = error;  // for a caller that names the reason
    return nullptr;
  }
  return log;
}

bool log_printf(LogFile* log, const char* format, ...) {
  if (!log || log->failed) return false;
  size_t from = log->used;
  size_t room = log->capacity - from;
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  // Formatted straight after the held text; a text longer than the room is formatted again.
  int length = vsnprintf(room ? log->text + from : nullptr, room, format, args);
  va_end(args);
  int error = EIO;
  if (length >= 0 && size_t(length) >= room) {
    if (reserve(log, size_t(length)))
      vsnprintf(log->text + from, size_t(length) + 1, format, again);
    else
      error = ENOMEM, length = -1;
  }
  va_end(again);
  if (length < 0) return fail(log, error);
  log->used += size_t(length);
  return write_whole_lines(log, from);
}

bool log_system_details(LogFile* log) {
  if (!log) return false;
  char block[detail_line_count * (detail_line_size + 1) + 1];
  size_t used = 0;
  for (int i = 0; i < detail_line_count; ++i) {
    int written = snprintf(block + used, sizeof block - used, "%s\n", system_details[i]);
    if (written > 0) used += size_t(written) < sizeof block - used ? size_t(written) : 0;
  }
  return take(log, block, used);
}

bool log_close(LogFile** log) {
  if (!*log) return true;
  LogFile* closing = *log;
  *log = nullptr;
  // An entry that ended without its newline: its last part line goes out now.
  if (!closing->failed && closing->used > 0) write_out(closing, closing->text, closing->used);
  // Writes go straight to the file, so a close that fails (a network file system reporting a
  // delayed write error) is a lost write as well.
  if (!file_close(&closing->file) && !closing->failed) fail(closing, closing->file.error);
  bool ok = !closing->failed;
  free(closing->text);
  delete closing;
  return ok;
}

bool log_write_failed() { return any_write_failed; }

void log_set_failure_handler(LogFailureHandler handler) { failure_handler = handler; }

void log_note_lost_write(const char* name, int error) {
  char shown[256];
  crt_printable_copy(shown, sizeof shown, name);
  hand_on(shown, error);
}

void log_test_reset() { any_write_failed = false; }
