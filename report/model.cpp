// The interned names of a report: charts, x labels and headline figures per program.
#include "report/model.h"

#include <algorithm>
#include <numeric>
#include <string_view>

const char* const host_state_fields[host_state_count] = {"thp", "governor", "boost", "smt",
                                                         "numa_nodes"};

std::string run_key(const Run& run) { return run.run_id + ":" + std::to_string(run.repeat_index); }

int intern_chart(Program* p, const std::string& title, bool higher_is_better) {
  for (size_t i = 0; i < p->charts.size(); ++i)
    if (p->charts[i].title == title) return int(i);
  p->charts.push_back(Chart{title, higher_is_better});
  return int(p->charts.size() - 1);
}

int intern_x(Program* p, const std::string& label, double order) {
  for (size_t i = 0; i < p->xs.size(); ++i)
    if (p->xs[i] == label) return int(i);
  p->xs.push_back(label);
  p->x_order.push_back(order);
  return int(p->xs.size() - 1);
}

int intern_figure(Program* p, const std::string& name) {
  for (size_t i = 0; i < p->figures.size(); ++i)
    if (p->figures[i] == name) return int(i);
  p->figures.push_back(name);
  return int(p->figures.size() - 1);
}

int intern_program(Report* r, const std::string& name) {
  for (size_t i = 0; i < r->programs.size(); ++i)
    if (r->programs[i].name == name) return int(i);
  Program p;
  p.name = name;
  p.burn_in = name == "flopgrind" || name == "wordgrind";
  r->programs.push_back(std::move(p));
  return int(r->programs.size() - 1);
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Digits as a number (leading zeros aside), the rest as text; a name that is the start of the
// other comes first.
int compare_names(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (is_digit(a[i]) && is_digit(b[j])) {
      size_t ei = i, ej = j;
      while (ei < a.size() && is_digit(a[ei])) ++ei;
      while (ej < b.size() && is_digit(b[ej])) ++ej;
      std::string_view na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
      while (na.size() > 1 && na[0] == '0') na.remove_prefix(1);
      while (nb.size() > 1 && nb[0] == '0') nb.remove_prefix(1);
      if (na.size() != nb.size()) return na.size() < nb.size() ? -1 : 1;
      if (const int c = na.compare(nb)) return c;
      i = ei, j = ej;
    } else {
      if (a[i] != b[j]) return (unsigned char)a[i] < (unsigned char)b[j] ? -1 : 1;
      ++i, ++j;
    }
  }
  return int(i < a.size()) - int(j < b.size());
}

}  // namespace

bool figure_name_before(const std::string& a, const std::string& b) {
  if (const int c = compare_names(a, b)) return c < 0;
  return a < b;  // equal but for leading zeros ("4kb", "04kb"): still one order
}

void order_figures(Report* r) {
  std::vector<std::vector<int>> new_index(r->programs.size());
  for (size_t p = 0; p < r->programs.size(); ++p) {
    std::vector<std::string>& names = r->programs[p].figures;
    std::vector<int> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    // A name's shape is the name with its numbers taken out; shapes keep the order they first
    // came in, the names of one shape go by their numbers.
    std::vector<int> shape_rank(names.size());
    {
      std::vector<std::string> shapes;
      for (size_t i = 0; i < names.size(); ++i) {
        std::string shape;
        for (char c : names[i])
          if (!is_digit(c)) shape += c;
          else if (shape.empty() || shape.back() != '#') shape += '#';
        const auto at = std::find(shapes.begin(), shapes.end(), shape);
        shape_rank[i] = int(at - shapes.begin());
        if (at == shapes.end()) shapes.push_back(shape);
      }
    }
    std::sort(order.begin(), order.end(), [&](int a, int b) {
      if (shape_rank[size_t(a)] != shape_rank[size_t(b)]) return shape_rank[size_t(a)] < shape_rank[size_t(b)];
      return figure_name_before(names[size_t(a)], names[size_t(b)]);
    });
    std::vector<std::string> sorted;
    new_index[p].resize(names.size());
    for (size_t i = 0; i < order.size(); ++i) {
      new_index[p][size_t(order[i])] = int(i);
      sorted.push_back(std::move(names[size_t(order[i])]));
    }
    names = std::move(sorted);
  }
  for (Run& run : r->runs) {
    for (auto& f : run.figures) f.first = new_index[size_t(run.program)][size_t(f.first)];
    std::sort(run.figures.begin(), run.figures.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
  }
}
