// A small reader of one JSON text (one line of a JSON Lines file) into a flat tree of nodes.
// The files come from anywhere, so it never trusts them: depth is bounded, every error is a
// return value with the column where the text went wrong, and nothing is read past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum JsonType : uint8_t { json_null_type, json_false_type, json_true_type, json_number_type,
                          json_string_type, json_array_type, json_object_type };

struct JsonNode {
  JsonType type;
  double number;         // json_number_type
  uint32_t key_at;       // the member's key in the pool (objects' members only)
  uint32_t key_size;
  uint32_t text_at;      // json_string_type: the unescaped text in the pool
  uint32_t text_size;
  int32_t first_child;   // arrays and objects: -1 when empty
  int32_t next_sibling;  // -1 for the last
};

struct JsonDocument {
  std::vector<JsonNode> nodes;  // nodes[0] is the root
  std::string pool;             // keys and texts, unescaped (UTF-8)
};

// False with `error` set (a short text naming the column) when `text` is not one JSON value.
bool json_read(const char* text, size_t size, JsonDocument* document, std::string* error);

// Lookups; a node index of -1 (absent) is accepted everywhere and gives absent or empty.
int json_member(const JsonDocument& d, int node, std::string_view key);
// A dotted path of members ("summary.figures").
int json_path(const JsonDocument& d, int node, std::string_view path);
int json_first(const JsonDocument& d, int node);
int json_next(const JsonDocument& d, int node);
int json_count(const JsonDocument& d, int node);
int json_element(const JsonDocument& d, int node, int index);
JsonType json_type(const JsonDocument& d, int node);  // json_null_type when absent
std::string_view json_key(const JsonDocument& d, int node);
std::string_view json_text(const JsonDocument& d, int node);  // empty unless a string
bool json_number_of(const JsonDocument& d, int node, double* out);  // false unless a number
// Any scalar as the text a person reads (numbers in the shortest form, true/false, null);
// arrays and objects as compact JSON.
std::string json_as_text(const JsonDocument& d, int node);
