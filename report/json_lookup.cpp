// Walking a read JSON tree: members by key or dotted path, elements, and values as text.
#include <cmath>
#include <cstdio>

#include "report/json_reader.h"

namespace {

// Answers lookups on the flat node vector that json_read fills, following first_child and
// next_sibling indexes. The lookups here check their node index through node_at, so -1 or an index
// past the end gives absent or empty, and calls can be chained without a test between them. Keys
// and texts come back as views into the document's pool, valid until that document is changed or
// read again. json_as_text goes the other way and writes a node and its children back out as text.
const JsonNode* node_at(const JsonDocument& d, int node) {
  return node >= 0 && size_t(node) < d.nodes.size() ? &d.nodes[size_t(node)] : nullptr;
}

void append_quoted(std::string* out, std::string_view text) {
  out->push_back('"');
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out->push_back('\\');
      out->push_back(c);
    } else if (uint8_t(c) < 0x20) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\u%04x", unsigned(uint8_t(c)));
      out->append(hex);
    } else {
      out->push_back(c);
    }
  }
  out->push_back('"');
}

// Recurses once per nesting level, which json_read bounds for the trees it makes. quote is false
// just for the outermost value: a lone string comes out bare, while strings inside an array or
// object are quoted and escaped to keep the result JSON.
void append_value(const JsonDocument& d, int node, std::string* out, bool quote) {
  const JsonNode* n = node_at(d, node);
  if (!n) {
    out->append("null");
    return;
  }
  switch (n->type) {
    case json_null_type: out->append("null"); break;
    case json_false_type: out->append("false"); break;
    case json_true_type: out->append("true"); break;
    case json_number_type: {
      char text[32];
      // 15 digits keep 0.1 as "0.1", where 17 would print 0.10000000000000001. A number read as
      // infinite has no JSON form and becomes null.
      snprintf(text, sizeof text, "%.15g", n->number);
      out->append(std::isfinite(n->number) ? text : "null");
      break;
    }
    case json_string_type:
      if (quote) append_quoted(out, json_text(d, node));
      else out->append(json_text(d, node));
      break;
    case json_array_type:
    case json_object_type: {
      const bool object = n->type == json_object_type;
      out->push_back(object ? '{' : '[');
      for (int c = json_first(d, node); c >= 0; c = json_next(d, c)) {
        if (c != n->first_child) out->push_back(',');
        if (object) {
          append_quoted(out, json_key(d, c));
          out->push_back(':');
        }
        append_value(d, c, out, true);
      }
      out->push_back(object ? '}' : ']');
      break;
    }
  }
}

}  // namespace

int json_member(const JsonDocument& d, int node, std::string_view key) {
  const JsonNode* n = node_at(d, node);
  if (!n || n->type != json_object_type) return -1;
  // Scans the members in file order, so the first of two equal keys wins.
  for (int c = n->first_child; c >= 0; c = d.nodes[size_t(c)].next_sibling)
    if (json_key(d, c) == key) return c;
  return -1;
}

int json_path(const JsonDocument& d, int node, std::string_view path) {
  while (node >= 0) {
    const size_t dot = path.find('.');
    // For "read.mb_per_s" the first round finds "read" and the second looks for "mb_per_s" inside
    // it. Without a dot, substr takes the whole rest. A missing step makes node -1 and ends the
    // loop.
    node = json_member(d, node, path.substr(0, dot));
    if (dot == std::string_view::npos) break;
    path.remove_prefix(dot + 1);
  }
  return node;
}

int json_first(const JsonDocument& d, int node) {
  const JsonNode* n = node_at(d, node);
  return n && (n->type == json_array_type || n->type == json_object_type) ? n->first_child : -1;
}

int json_next(const JsonDocument& d, int node) {
  const JsonNode* n = node_at(d, node);
  return n ? n->next_sibling : -1;
}

int json_count(const JsonDocument& d, int node) {
  int count = 0;
  for (int c = json_first(d, node); c >= 0; c = json_next(d, c)) ++count;
  return count;
}

int json_element(const JsonDocument& d, int node, int index) {
  int c = json_first(d, node);
  // Walks the siblings, so the cost grows with index; an index past the last element ends at -1.
  for (int i = 0; c >= 0 && i < index; ++i) c = json_next(d, c);
  return c;
}

JsonType json_type(const JsonDocument& d, int node) {
  const JsonNode* n = node_at(d, node);
  return n ? n->type : json_null_type;
}

std::string_view json_key(const JsonDocument& d, int node) {
  const JsonNode* n = node_at(d, node);
  if (!n) return {};
  // Array elements and the root have key size 0 and give an empty key.
  return std::string_view(d.pool).substr(n->key_at, n->key_size);
}

std::string_view json_text(const JsonDocument& d, int node) {
  const JsonNode* n = node_at(d, node);
  if (!n || n->type != json_string_type) return {};
  return std::string_view(d.pool).substr(n->text_at, n->text_size);
}

bool json_number_of(const JsonDocument& d, int node, double* out) {
  const JsonNode* n = node_at(d, node);
  if (!n || n->type != json_number_type) return false;
  *out = n->number;
  return true;
}

std::string json_as_text(const JsonDocument& d, int node) {
  std::string out;
  append_value(d, node, &out, false);
  return out;
}
