// The JSON reader: recursive descent over the bytes, nodes appended to one vector so a line of
// a few thousand values costs a few allocations, not one per value.
#include "report/json_reader.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// Parses one JSON text into a flat vector of nodes plus a pool of unescaped strings. json_read
// sets up a Reader, and read_value and read_children call each other down the nesting, sharing its
// cursor. Each parse step moves the cursor past what it took, or returns false through fail, and
// its callers pass that false straight up. Nodes refer to each other by index and to text by pool
// offset, because both containers may move as they grow.
constexpr int max_depth = 64;  // deeper than any line a program writes; bounds the recursion

// at only moves forward between begin and end; begin is kept so that fail can work out the column.
struct Reader {
  const char* at;
  const char* end;
  const char* begin;
  JsonDocument* d;
  std::string* error;
};

// Returns false so that a caller can report and give up in one statement. The column counts bytes
// from 1 at the cursor: in {"a" 1} the missing colon is noticed at offset 5 and reported as column
// 6.
bool fail(Reader* r, const char* what) {
  char text[96];
  snprintf(text, sizeof text, "%s at column %d", what, int(r->at - r->begin) + 1);
  *r->error = text;
  return false;
}

void skip_space(Reader* r) {
  while (r->at < r->end && (*r->at == ' ' || *r->at == '\t' || *r->at == '\n' || *r->at == '\r'))
    ++r->at;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool read_hex4(Reader* r, uint32_t* out) {
  // Checks the room for all four digits first, so the loop can index without testing the end.
  if (r->end - r->at < 4) return fail(r, "short \\u escape");
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    const int h = hex_digit(r->at[i]);
    if (h < 0) return fail(r, "bad \\u escape");
    v = v * 16 + uint32_t(h);
  }
  r->at += 4;
  *out = v;
  return true;
}

// Lead byte first, then six bits per following byte: U+20AC becomes E2 82 AC.
void put_utf8(std::string* out, uint32_t c) {
  if (c < 0x80) {
    out->push_back(char(c));
  } else if (c < 0x800) {
    out->push_back(char(0xC0 | (c >> 6)));
    out->push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(char(0xE0 | (c >> 12)));
    out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(char(0x80 | (c & 0x3F)));
  } else {
    out->push_back(char(0xF0 | (c >> 18)));
    out->push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(char(0x80 | (c & 0x3F)));
  }
}

// A string after its opening quote, unescaped onto the pool.
bool read_string(Reader* r, uint32_t* at, uint32_t* size) {
  std::string& pool = r->d->pool;
  *at = uint32_t(pool.size());
  for (;;) {
    // Copies each stretch of plain bytes in one append and stops at a quote, a backslash, a
    // control byte or the end. The cast to uint8_t matters: where char is signed, UTF-8 bytes
    // would otherwise compare as below 0x20.
    const char* start = r->at;
    while (r->at < r->end && *r->at != '"' && *r->at != '\\' && uint8_t(*r->at) >= 0x20) ++r->at;
    pool.append(start, size_t(r->at - start));
    if (r->at >= r->end) return fail(r, "unterminated string");
    const char c = *r->at++;
    if (c == '"') break;
    if (c != '\\') return fail(r, "control character in string");
    if (r->at >= r->end) return fail(r, "unterminated string");
    const char e = *r->at++;
    switch (e) {
      case '"': pool.push_back('"'); break;
      case '\\': pool.push_back('\\'); break;
      case '/': pool.push_back('/'); break;
      case 'b': pool.push_back('\b'); break;
      case 'f': pool.push_back('\f'); break;
      case 'n': pool.push_back('\n'); break;
      case 'r': pool.push_back('\r'); break;
      case 't': pool.push_back('\t'); break;
      case 'u': {
        uint32_t c1;
        if (!read_hex4(r, &c1)) return false;
        // A surrogate pair makes one character; a lone half becomes U+FFFD.
        if (c1 >= 0xD800 && c1 < 0xDC00 && r->end - r->at >= 6 && r->at[0] == '\\' && r->at[1] == 'u') {
          r->at += 2;
          uint32_t c2;
          if (!read_hex4(r, &c2)) return false;
          if (c2 >= 0xDC00 && c2 < 0xE000) {
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c1 = 0x10000 + ((c1 - 0xD800) << 10) + (c2 - 0xDC00);
          } else {
            // The second escape is already consumed here, so the lone first half is written now
            // and c1 takes over the second one's character.
            put_utf8(&pool, 0xFFFD);
            c1 = c2 >= 0xD800 && c2 < 0xE000 ? 0xFFFD : c2;
          }
        } else if (c1 >= 0xD800 && c1 < 0xE000) {
          c1 = 0xFFFD;
        }
        put_utf8(&pool, c1);
        break;
      }
      default: return fail(r, "bad escape");
    }
  }
  // Nodes hold 32-bit offsets into the pool shared by the whole document, so its total size is
  // what has to stay in range.
  if (pool.size() > 0xFFFFFFF0u) return fail(r, "text too long");
  *size = uint32_t(pool.size() - *at);
  return true;
}

// Checks the JSON grammar by hand before converting, since from_chars also takes forms JSON
// forbids, such as "inf" or ".5".
bool read_number(Reader* r, double* out) {
  const char* start = r->at;
  if (r->at < r->end && *r->at == '-') ++r->at;
  if (r->at >= r->end || *r->at < '0' || *r->at > '9') return fail(r, "bad number");
  // A leading zero stands alone: "01" ends after the 0, and the caller then refuses the 1 as an
  // unexpected character.
  if (*r->at == '0') {
    ++r->at;
  } else {
    while (r->at < r->end && *r->at >= '0' && *r->at <= '9') ++r->at;
  }
  if (r->at < r->end && *r->at == '.') {
    ++r->at;
    if (r->at >= r->end || *r->at < '0' || *r->at > '9') return fail(r, "bad number");
    while (r->at < r->end && *r->at >= '0' && *r->at <= '9') ++r->at;
  }
  if (r->at < r->end && (*r->at == 'e' || *r->at == 'E')) {
    ++r->at;
    if (r->at < r->end && (*r->at == '+' || *r->at == '-')) ++r->at;
    if (r->at >= r->end || *r->at < '0' || *r->at > '9') return fail(r, "bad number");
    while (r->at < r->end && *r->at >= '0' && *r->at <= '9') ++r->at;
  }
  // from_chars ignores the locale, so the decimal point is a dot everywhere. It leaves the output
  // untouched when the value is out of range, which is why that case sets it below.
  const std::from_chars_result got = std::from_chars(start, r->at, *out);
  // Out of a double's range: the grammar held, so the number is kept as infinite (shown as
  // missing), not the whole line refused.
  if (got.ec == std::errc::result_out_of_range) *out = start[0] == '-' ? -HUGE_VAL : HUGE_VAL;
  else if (got.ec != std::errc() || got.ptr != r->at) return fail(r, "bad number");
  return true;
}

bool literal(Reader* r, const char* word, int length) {
  if (r->end - r->at < length) return fail(r, "unexpected end");
  for (int i = 0; i < length; ++i)
    if (r->at[i] != word[i]) return fail(r, "unexpected character");
  r->at += length;
  return true;
}

bool read_value(Reader* r, int depth, int* index);

// Members or elements up to the closing bracket, linked as children of `parent`.
bool read_children(Reader* r, int depth, int parent, bool object) {
  const char close = object ? '}' : ']';
  // Index of the child read before this one; -1 until there is one, which tells whether to link
  // from the parent or from a sibling.
  int last = -1;
  skip_space(r);
  if (r->at < r->end && *r->at == close) {
    ++r->at;
    return true;
  }
  for (;;) {
    uint32_t key_at = 0, key_size = 0;
    if (object) {
      skip_space(r);
      if (r->at >= r->end || *r->at != '"') return fail(r, "expected a key");
      ++r->at;
      if (!read_string(r, &key_at, &key_size)) return false;
      skip_space(r);
      if (r->at >= r->end || *r->at != ':') return fail(r, "expected ':'");
      ++r->at;
    }
    int child;
    // The child's node exists only once read_value has appended it, so the key is held in locals
    // until then. No reference to a node may be kept across this call, as the vector can move.
    if (!read_value(r, depth + 1, &child)) return false;
    r->d->nodes[size_t(child)].key_at = key_at;
    r->d->nodes[size_t(child)].key_size = key_size;
    if (last < 0) r->d->nodes[size_t(parent)].first_child = child;
    else r->d->nodes[size_t(last)].next_sibling = child;
    last = child;
    skip_space(r);
    if (r->at >= r->end) return fail(r, "unexpected end");
    const char c = *r->at++;
    if (c == close) return true;
    // After a comma the loop demands another member or element, so a trailing comma as in [1,]
    // fails on the next round.
    if (c != ',') return fail(r, object ? "expected ',' or '}'" : "expected ',' or ']'");
  }
}

bool read_value(Reader* r, int depth, int* index) {
  // The root has depth 0, so values down to depth 64 are read and one at depth 65 is refused.
  if (depth > max_depth) return fail(r, "nested too deeply");
  skip_space(r);
  if (r->at >= r->end) return fail(r, "unexpected end");
  *index = int(r->d->nodes.size());
  // Appended before any child is read, which puts the root at nodes[0] and each parent ahead of
  // its children.
  r->d->nodes.push_back(JsonNode{json_null_type, 0, 0, 0, 0, 0, -1, -1});
  JsonNode n = r->d->nodes.back();
  const char c = *r->at;
  bool ok = true;
  if (c == '{' || c == '[') {
    ++r->at;
    r->d->nodes[size_t(*index)].type = c == '{' ? json_object_type : json_array_type;
    // Returns without storing the local copy n: the children link themselves into the node in the
    // vector, and writing n over it would lose first_child and the type.
    return read_children(r, depth, *index, c == '{');
  }
  if (c == '"') {
    ++r->at;
    n.type = json_string_type;
    ok = read_string(r, &n.text_at, &n.text_size);
  } else if (c == 't') {
    n.type = json_true_type;
    ok = literal(r, "true", 4);
  } else if (c == 'f') {
    n.type = json_false_type;
    ok = literal(r, "false", 5);
  } else if (c == 'n') {
    ok = literal(r, "null", 4);
  } else {
    n.type = json_number_type;
    ok = read_number(r, &n.number);
  }
  r->d->nodes[size_t(*index)] = n;
  return ok;
}


}  // namespace

// Clearing keeps the capacity, so a reused document seldom allocates. After a false return the
// document may hold a partial tree and should not be used.
bool json_read(const char* text, size_t size, JsonDocument* document, std::string* error) {
  document->nodes.clear();
  document->pool.clear();
  Reader r{text, text + size, text, document, error};
  int root;
  if (!read_value(&r, 0, &root)) return false;
  skip_space(&r);
  // Just white space may follow the value, so two objects on one line are refused.
  if (r.at != r.end) return fail(&r, "text after the value");
  return true;
}
