// The interned names of a report: charts, x labels and headline figures per program.
#include "report/model.h"

// Turns names into indexes that runs and cells store in place of text. Each intern function
// searches its list from the start and returns the position of an equal name, or appends the name
// and returns the new last position. Reordering a list therefore means renumbering whatever points
// into it.
const char* const host_state_fields[host_state_count] = {"thp", "governor", "boost", "smt",
                                                         "numa_nodes"};

std::string run_key(const Run& run) { return run.run_id + ":" + std::to_string(run.repeat_index); }

// The first call for a title settles higher_is_better; later calls with that title do not change
// it.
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
  // Kept in step with xs: entry i of both belongs to one label.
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
