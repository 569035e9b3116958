// Classic words that mean nothing as given are said to mean nothing: one warning line each on
// standard error, while the run does what the words say.
#include "common/shell.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const ShellOption* quiet_option = nullptr;

}  // namespace

void shell_quiet_warnings_with(const ShellOption* option) { quiet_option = option; }

void word_warning(const char* format, ...) {
  if (quiet_option && quiet_option->given) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The words come from the command line: control bytes must not reach the terminal raw.
  char shown[1024];
  printable_copy(shown, sizeof shown, text);
  fprintf(stderr, "%s: warning: %s\n", shell_program(), shown);
  fflush(stderr);
}

void warn_words_beyond(const char* text, int max_tokens) {
  const char* at = text;
  for (int i = 0; i < max_tokens; ++i) {
    at += strspn(at, " ,");
    at += strcspn(at, " ,");
  }
  at += strspn(at, " ,");
  if (*at) word_warning("%s ignored: only the first %d words are read", at, max_tokens);
}

bool word_number(const Token* tokens, int count, int keyword, int* value, const char* instead) {
  if (!token_int_value(tokens, count, keyword, value)) {
    if (!instead) return false;  // the program says it with an error of its own
    if (keyword + 1 >= count)
      word_warning("%s has no value; %s", tokens[keyword], instead);
    else
      word_warning("%s %s is no number; %s", tokens[keyword], tokens[keyword + 1], instead);
    return false;
  }
  // Read as "%d" does, the leading digits: text after them, or a number beyond an int, gives a
  // value other than the one written.
  const char* number = tokens[keyword + 1];
  char* end = nullptr;
  errno = 0;
  const long long read = strtoll(number, &end, 10);
  if (*end != 0 || errno == ERANGE || read > INT_MAX || read < INT_MIN)
    word_warning("%s %s is read as %d", tokens[keyword], number, *value);
  return true;
}

void append_read_as(char* text, size_t size, const Token* tokens, int count, int keyword,
                    const char* word) {
  if (!word || keyword + 1 >= count) return;
  const size_t used = strlen(text);
  if (used + 1 < size)
    snprintf(text + used, size - used, "; %s also counts as the word %s", tokens[keyword + 1], word);
}
