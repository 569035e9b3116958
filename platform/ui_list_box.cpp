// List boxes: lines drawn with their tab stops (set in dialog units), a horizontal extent, and
// selection without notifying the program of its own changes.
#include "platform/ui_internal.h"

#include <QApplication>
#include <QFontMetrics>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// Draws list box lines with their tabs on the stops, in pixels from the line's left edge.
class TabDelegate : public QStyledItemDelegate {
 public:
  TabDelegate(Control* c, QObject* parent) : QStyledItemDelegate(parent), control_(c) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    QString text = opt.text;
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    QStringList pieces = text.split(QLatin1Char('\t'));
    QFontMetrics m(opt.font);
    // The list is a table: a piece after a tab starts in the column of its neighbours' pieces,
    // so one wider line (a pattern of wide capitals) does not push its figures a stop further.
    std::vector<std::vector<int>> widths;
    const QAbstractItemModel* model = index.model();
    for (int row = 0; model && row < model->rowCount(); ++row) {
      const QStringList line = model->index(row, 0).data(Qt::DisplayRole).toString().split(QLatin1Char('\t'));
      std::vector<int> line_widths;
      for (const QString& piece : line) line_widths.push_back(m.horizontalAdvance(piece));
      widths.push_back(std::move(line_widths));
    }
    std::vector<int> starts;
    tab_columns(widths, 1, control_->tabs.data(), int(control_->tabs.size()),
                8 * m.averageCharWidth(), &starts);
    starts.resize(std::max(starts.size(), size_t(pieces.size())), starts.back());

    painter->save();
    painter->setClipRect(opt.rect);
    painter->setFont(opt.font);
    bool selected = opt.state & QStyle::State_Selected;
    QPalette::ColorGroup group =
        opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    painter->setPen(opt.palette.color(group, selected ? QPalette::HighlightedText
                                                      : QPalette::Text));
    for (int i = 0; i < pieces.size(); ++i)
      painter->drawText(opt.rect.left() + starts[size_t(i)], opt.rect.top() + m.ascent(),
                        pieces[i]);
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    QFontMetrics m(option.font);
    int width = control_->extent;
    if (auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
      width = std::max(width, view->viewport()->width());
    return QSize(width, m.ascent() + m.descent());
  }

 private:
  Control* control_;
};

}  // namespace

// The programs' tables (results, settings) are laid out on tab stops for the original's dialog
// face, whose capitals are narrower than the sans face's: a line of a 16-digit hex pattern
// such as "AAAAAAAAAAAAAAAA" would pass the stop its neighbours keep, and its figures the box's
// edge. The narrow cut of the same family keeps every line within its columns.
void set_up_list_box(Control* c, QListWidget* list) {
  QFont font = list->font();
  if (font.family() == QLatin1String("Liberation Sans")) {
    font.setFamily(QStringLiteral("Liberation Sans Narrow"));
    list->setFont(font);
  }
  list->setItemDelegate(new TabDelegate(c, list));
}

QListWidget* list_of(Dialog* d, int id, Control** control) {
  Control* c = find_kind(d, id, control_list);
  if (control) *control = c;
  return c ? static_cast<QListWidget*>(c->widget) : nullptr;
}

void ui_list_clear(Dialog* dialog, int id) {
  Control* c;
  if (QListWidget* list = list_of(dialog, id, &c)) {
    c->quiet = true;
    list->clear();
    c->quiet = false;
  }
}

void ui_list_add(Dialog* dialog, int id, const char* text) {
  Control* c;
  if (QListWidget* list = list_of(dialog, id, &c)) {
    c->quiet = true;
    list->addItem(text_of(text));
    c->quiet = false;
  }
}

void ui_list_set_tabs(Dialog* dialog, int id, const int* stops, int count) {
  Control* c;
  if (QListWidget* list = list_of(dialog, id, &c)) {
    c->tabs.clear();
    for (int i = 0; stops && i < count; ++i)
      c->tabs.push_back(dialog_x_pixels(dialog->units, stops[i]));
    list->viewport()->update();
  }
}

void ui_list_set_extent(Dialog* dialog, int id, int pixels) {
  Control* c;
  if (QListWidget* list = list_of(dialog, id, &c)) {
    c->extent = std::max(0, pixels);
    list->doItemsLayout();  // item widths follow the extent, and the scroll range with them
  }
}

void ui_list_select(Dialog* dialog, int id, int index) {
  Control* c;
  QListWidget* list = list_of(dialog, id, &c);
  if (list == nullptr) return;
  c->quiet = true;
  if (index >= 0 && index < list->count()) {
    list->setCurrentRow(index);
    list->scrollToItem(list->item(index), QAbstractItemView::EnsureVisible);
  } else {
    list->setCurrentRow(-1);
    list->clearSelection();
  }
  c->quiet = false;
}

int ui_list_selection(Dialog* dialog, int id) {
  QListWidget* list = list_of(dialog, id);
  if (list == nullptr) return -1;
  QList<QListWidgetItem*> selected = list->selectedItems();
  return selected.isEmpty() ? -1 : list->row(selected.first());
}

int ui_list_count(Dialog* dialog, int id) {
  QListWidget* list = list_of(dialog, id);
  return list ? list->count() : 0;
}

int ui_list_text(Dialog* dialog, int id, int index, char* buffer, int size) {
  QListWidget* list = list_of(dialog, id);
  if (list == nullptr || index < 0 || index >= list->count()) {
    copy_out(QString(), buffer, size);
    return -1;
  }
  return copy_out(list->item(index)->text(), buffer, size);
}

int ui_list_top(Dialog* dialog, int id) {
  QListWidget* list = list_of(dialog, id);
  if (list == nullptr || list->count() == 0) return 0;
  list->doItemsLayout();
  // Scrolling is by whole lines, so the scroll position is the first visible line.
  return list->verticalScrollBar()->value();
}

