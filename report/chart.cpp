// The SVG of a chart. Positions are worked out here and written as numbers with one decimal;
// the page has no script, so what is drawn is what the file holds, on screen and on paper.
#include "report/chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "report/text.h"

namespace {

// Appends one chart to a string as an HTML figure with inline SVG. A first pass gathers the x
// positions and the largest value from the charted runs and the group statistics; if it finds no
// value, nothing is written. The scales follow from these, and then axes, bands and series are
// written in that order, since later SVG elements paint over earlier ones. The section must
// already have its charted keys, because a key's place there chooses the colour.
constexpr double width = 680, height = 300;
// Margins for the axis labels; they leave a plot area of 594 by 240.
constexpr double left = 70, right = 16, top = 14, bottom = 46;

// One colour for each charted run. If max_charted_runs grows, add colours too, or the extra
// entries are null pointers.
const char* const palette[max_charted_runs] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e",
                                               "#9467bd", "#8c564b", "#e377c2", "#4d4d4d",
                                               "#a6a600", "#17becf", "#393b79", "#637939"};
const char* const band_colours[] = {"#6baed6", "#fd8d3c", "#74c476", "#9e9ac8", "#969696"};

void put_number(std::string* out, double v) {
  char text[24];
  snprintf(text, sizeof text, "%.1f", v);
  out->append(text);
}

// A step of 1, 2 or 5 times a power of ten that gives about five grid lines up to `top_value`.
double nice_step(double top_value) {
  // For 120, rough is 24 and power 10; 10 and 20 are too small, so the step is 50. For 37, rough
  // is 7.4 and the fallback gives 10. The value must be above zero for the logarithm.
  const double rough = top_value / 5;
  const double power = std::pow(10, std::floor(std::log10(rough)));
  for (double m : {1.0, 2.0, 5.0})
    if (m * power >= rough) return m * power;
  return 10 * power;
}

int charted_index(const Section& s, const std::string& key) {
  for (size_t i = 0; i < s.charted.size(); ++i)
    if (s.charted[i] == key) return int(i);
  return -1;
}

}  // namespace

// The index must not be negative, so callers drop the -1 of charted_index first.
const char* series_colour(int index) { return palette[index % max_charted_runs]; }

bool put_chart(std::string* out, const Report& report, const Section& section, int chart,
               const std::vector<std::vector<CellStats>>& group_stats) {
  const Program& p = report.programs[size_t(section.program)];
  // The x positions with a value, in size order, and the largest value drawn.
  std::vector<int> xs;
  double top_value = 0;
  std::vector<std::pair<int, int>> drawn;  // line, colour
  // Lines that share a run key share a colour, but each is drawn as its own series.
  for (int l : section.lines) {
    const Run& r = report.runs[size_t(l)];
    const int colour = charted_index(section, run_key(r));
    if (colour < 0) continue;
    bool any = false;
    for (const Cell& c : r.cells) {
      if (c.chart != chart || std::isnan(c.value)) continue;
      xs.push_back(c.x);
      top_value = std::max(top_value, c.value);
      any = true;
    }
    if (any) drawn.emplace_back(l, colour);
  }
  // Groups may include runs that are not charted, so a band can reach above every drawn line. The
  // n >= 2 test must match the one in the band loop, or px would be asked for an x that is not in
  // xs.
  for (const auto& stats : group_stats)
    for (const CellStats& c : stats)
      if (c.chart == chart && c.n >= 2) {
        xs.push_back(c.x);
        top_value = std::max(top_value, c.max);
      }
  if (xs.empty()) return false;
  std::sort(xs.begin(), xs.end(), [&](int a, int b) {
    return cell_before(p, Cell{chart, a, 0}, Cell{chart, b, 0});
  });
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  // All-zero data would otherwise give nice_step a logarithm of zero; an infinite value would give
  // no usable step.
  if (!(top_value > 0) || !std::isfinite(top_value)) top_value = 1;
  const double step = nice_step(top_value);
  // The axis ends on a whole step: 120 with a step of 50 gives 150.
  const double y_top = std::ceil(top_value / step) * step;
  const double plot_w = width - left - right, plot_h = height - top - bottom;
  // Positions are spaced evenly by rank, not by size: three x values land at 70, 367 and 664, and
  // a single one sits in the middle at 367. The x must be in xs.
  const auto px = [&](int x) {
    const size_t i = size_t(std::find(xs.begin(), xs.end(), x) - xs.begin());
    return left + (xs.size() == 1 ? plot_w / 2 : plot_w * double(i) / double(xs.size() - 1));
  };
  // SVG y grows downwards, so 0 maps to 254 and y_top to 14. Values outside the axis are held at
  // its edges.
  const auto py = [&](double v) { return top + plot_h * (1 - std::clamp(v / y_top, 0.0, 1.0)); };

  out->append("<figure class=\"chart\"><figcaption>");
  put_escaped(out, p.charts[size_t(chart)].title);
  // The size is repeated here as text; change it together with width and height.
  out->append("</figcaption>\n<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 680 300\" "
              "width=\"680\" height=\"300\" role=\"img\" aria-label=\"");
  put_escaped(out, p.charts[size_t(chart)].title);
  out->append("\">\n<g class=\"axes\" font-size=\"11\" fill=\"#333\">");
  // The small allowance keeps the top grid line when repeated adding of step overshoots y_top by a
  // rounding error.
  for (double v = 0; v <= y_top * 1.0001; v += step) {
    out->append("<line x1=\"");
    put_number(out, left);
    out->append("\" x2=\"");
    put_number(out, width - right);
    out->append("\" y1=\"");
    put_number(out, py(v));
    out->append("\" y2=\"");
    put_number(out, py(v));
    out->append("\" stroke=\"#ddd\"/><text x=\"");
    put_number(out, left - 6);
    out->append("\" y=\"");
    put_number(out, py(v) + 4);
    out->append("\" text-anchor=\"end\">");
    out->append(format_value(v));
    out->append("</text>");
  }
  // Labels of every x when they fit, else of every k-th.
  const size_t every = std::max<size_t>(1, (xs.size() + 13) / 14);
  for (size_t i = 0; i < xs.size(); i += every) {
    out->append("<text x=\"");
    put_number(out, px(xs[i]));
    out->append("\" y=\"");
    put_number(out, height - bottom + 16);
    out->append("\" text-anchor=\"middle\">");
    put_escaped(out, p.xs[size_t(xs[i])]);
    out->append("</text>");
  }
  out->append("</g>\n");
  // Bands under the series: the spread of each group of two or more alike runs.
  for (size_t g = 0; g < group_stats.size(); ++g) {
    std::string upper, lower;
    int points = 0;
    for (int x : xs)
      for (const CellStats& c : group_stats[g])
        if (c.chart == chart && c.x == x && c.n >= 2) {
          std::string point;
          put_number(&point, px(x));
          point += ",";
          upper += point;
          put_number(&upper, py(c.max));
          upper += " ";
          std::string low = point;
          put_number(&low, py(c.min));
          // Lower points are put in front, so they run right to left and the outline closes as a
          // ring: upper a, upper b, lower b, lower a.
          lower = low + " " + lower;
          ++points;
        }
    if (points == 0) continue;
    // Numbers count from 1 in group order, including groups that have no band, so they keep
    // matching the section's groups.
    out->append("<polygon class=\"band\" data-group=\"" + std::to_string(g + 1) + "\" fill=\"");
    out->append(band_colours[g % (sizeof band_colours / sizeof band_colours[0])]);
    out->append("\" fill-opacity=\"0.25\" stroke=\"none\" points=\"" + upper + lower + "\"/>\n");
  }
  for (const auto& [l, colour] : drawn) {
    const Run& r = report.runs[size_t(l)];
    std::vector<const Cell*> cells;
    // Missing values are kept here because they mark where the line breaks.
    for (const Cell& c : r.cells)
      if (c.chart == chart) cells.push_back(&c);
    std::sort(cells.begin(), cells.end(), [&](const Cell* a, const Cell* b) { return cell_before(p, *a, *b); });
    out->append("<g class=\"series\" data-run=\"");
    put_escaped(out, run_key(r));
    out->append("\"");
    if (r.cpu >= 0) out->append(" data-cpu=\"" + std::to_string(r.cpu) + "\"");
    out->append(" stroke=\"");
    out->append(series_colour(colour));
    out->append("\" fill=\"");
    out->append(series_colour(colour));
    out->append("\"");
    // Dashes mark a run whose outcome is neither of the two that statistics accept.
    if (r.outcome != "complete" && r.outcome != "test_errors") out->append(" stroke-dasharray=\"5 3\"");
    // Compared by line, so another line with the baseline's run key keeps the normal width.
    out->append(l == report.baseline ? " stroke-width=\"3.2\"" : " stroke-width=\"1.8\"");
    out->append(">");
    // A missing value breaks the line; each stretch is one polyline, each value a dot.
    std::string line;
    const auto close_line = [&]() {
      if (!line.empty()) out->append("<polyline fill=\"none\" points=\"" + line + "\"/>");
      line.clear();
    };
    for (const Cell* c : cells) {
      // Skipped before px is called, since the x of a missing value may not be in xs.
      if (std::isnan(c->value)) {
        close_line();
        continue;
      }
      // Points collect in line while the dots go straight to out, so a stretch's polyline follows
      // its dots. A value standing alone shows only as its dot.
      put_number(&line, px(c->x));
      line += ",";
      put_number(&line, py(c->value));
      line += " ";
      out->append("<circle r=\"2.5\" cx=\"");
      put_number(out, px(c->x));
      out->append("\" cy=\"");
      put_number(out, py(c->value));
      out->append("\"/>");
    }
    // The last stretch has no missing value after it to close it.
    close_line();
    out->append("</g>\n");
  }
  out->append("</svg>\n</figure>\n");
  return true;
}
