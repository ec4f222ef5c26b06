// The toolkit's tables: the model that asks its window by row and column
// identifier, the shared set-up and the column fitting.
#include "tc_toolkit_table.h"

#include "tc_toolkit.h"

#include <QEvent>
#include <QFontInfo>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableView>

#include <algorithm>

namespace
{

// A cell wider than its column is set smaller, not below this size, before
// it is cut short.
constexpr double CELL_MIN_FONT = 10;

} // namespace

// Both callbacks are called later without a check, so `rows` and `cell` must hold a callable: an
// empty std::function throws std::bad_function_call. Only `cellFont` may stay unset.
TCTableModel::TCTableModel(QList<TCTableColumn> columns, RowCount rows, Cell cell, QObject *parent)
    : QAbstractTableModel(parent), columns(std::move(columns)), rows(std::move(rows)),
      cell(std::move(cell))
{
}

void TCTableModel::setColumnTitle(int column, unsigned title)
{
    // An unchanged title ends here too, so views are not told to refresh a header for nothing.
    if (column < 0 || column >= int(columns.size()) || columns.at(column).title == title)
        return;
    columns[column].title = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

int TCTableModel::rowCount(const QModelIndex &parent) const
{
    // The model is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : rows();
}

int TCTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columns.size());
}

QVariant TCTableModel::data(const QModelIndex &index, int role) const
{
    // Only the column is checked against a range, because it indexes `columns` below. The row goes
    // to the window's callbacks as it came.
    if (!index.isValid() || index.column() < 0 || index.column() >= int(columns.size()))
        return QVariant();
    // QLatin1String only points at the characters, so each column's `id` must stay valid as long
    // as the model is used.
    const QLatin1String id(columns.at(index.column()).id);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return cell(index.row(), id);
    case Qt::TextAlignmentRole:
        return alignment(index.column());
    case Qt::FontRole:
        // The font depends on the text, so `cell` is called here as well as for the display role.
        // It should be cheap and give the same answer both times.
        return cellFont ? cellFont(index.row(), index.column(), cell(index.row(), id)) : QVariant();
    default:
        return QVariant();
    }
}

QVariant TCTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= int(columns.size()))
        return QVariant();
    if (role == Qt::DisplayRole)
        return TCStr(columns.at(section).title);
    if (role == Qt::TextAlignmentRole && alignedHeaders)
        return alignment(section);
    return QVariant();
}

Qt::ItemFlags TCTableModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QVariant TCTableModel::alignment(int column) const
{
    const Qt::Alignment h = columns.at(column).right ? Qt::AlignRight : Qt::AlignLeft;
    return QVariant::fromValue(h | Qt::AlignVCenter);
}

namespace
{

// A header that measures its titles in the weight it draws them in. The
// stock one measures in bold, which for Japanese titles maps the bold CJK
// font file (several MiB) only to size the titles.
class RegularWeightHeader : public QHeaderView
{
  public:
    using QHeaderView::QHeaderView;

  protected:
    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        if (!model())
            return QSize();
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        // The option is filled by hand, since this initStyleOption overload knows nothing of the
        // section being measured.
        opt.section = logicalIndex;
        opt.text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
        opt.fontMetrics = fontMetrics();
        return style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), this);
    }
};

} // namespace

void TCSetupTable(QTableView *table, TCTableModel *model)
{
    // This comes before any other header setting: a new header starts with its own defaults, so
    // whatever was set on the former one is lost.
    table->setHorizontalHeader(new RegularWeightHeader(Qt::Horizontal, table));
    table->setModel(model);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setAlternatingRowColors(true);
    table->setShowGrid(false);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionsMovable(false);
    // Tab and Shift+Tab leave the table (the arrow keys move between cells).
    table->setTabKeyNavigation(false);
}

// Works from the present widths and adds the same amount to each, so differences between columns
// survive: 50 and 100 fitted to 170 become 60 and 110.
void TCFitColumns(QTableView *table, int width)
{
    QHeaderView *header = table->horizontalHeader();
    // Only the columns shown share the width (the review window hides one).
    int n = 0, sum = 0;
    for (int i = 0; i < header->count(); i++) {
        if (!header->isSectionHidden(i))
            n++, sum += header->sectionSize(i);
    }
    // Also keeps the division below from dividing by zero.
    if (n == 0)
        return;
    const int delta = width - sum;
    // Floor division, so a negative remainder is shared the same way.
    int share = delta / n, rest = delta % n;
    // C++ division rounds toward zero. With three columns and a delta of -7 it gives share -2 and
    // rest -1, which become -3 and 2: the columns change by -2, -2 and -3.
    if (rest < 0) {
        share--;
        rest += n;
    }
    for (int i = 0, k = 0; i < header->count(); i++) {
        if (header->isSectionHidden(i))
            continue;
        // `k` counts shown columns only, so a hidden one does not use up a pixel of the remainder.
        const int w = header->sectionSize(i) + share + (k++ < rest ? 1 : 0);
        // What a column held at the minimum could not give up is not taken from the others, so the
        // sum can stay above `width`.
        header->resizeSection(i, std::max(header->minimumSectionSize(), w));
    }
}

void TCFitColumnsToContent(QTableView *table, int width)
{
    QHeaderView *header = table->horizontalHeader();
    QList<int> shown;
    int sum = 0;
    for (int i = 0; i < header->count(); i++) {
        if (header->isSectionHidden(i))
            continue;
        table->resizeColumnToContents(i);
        shown << i;
        sum += header->sectionSize(i);
    }
    // Too wide: the widest columns shrink together to the next widest
    // width, then all of those, until the sum fits.
    while (sum > width && !shown.isEmpty()) {
        // `next` starts at the minimum section size, which is the floor once all shown columns are
        // equally wide.
        int widest = 0, next = header->minimumSectionSize(), count = 0;
        for (int i : shown)
            widest = std::max(widest, header->sectionSize(i));
        for (int i : shown) {
            const int w = header->sectionSize(i);
            if (w == widest)
                count++;
            else
                next = std::max(next, w);
        }
        // Rounded up, so one round can suffice. Widths 200, 200 and 80 for 401 are 79 over: the
        // cut is 40, giving 160, 160 and 80, and TCFitColumns hands the spare pixel to the first.
        const int cut = (sum - width + count - 1) / count;
        const int target = std::max(next, widest - cut);
        // The cut is at least 1 while the sum is too large, so a round either narrows the widest
        // columns or stops here, and the loop ends.
        if (target >= widest)
            break; // every column is at its minimum
        for (int i : shown) {
            if (header->sectionSize(i) == widest) {
                header->resizeSection(i, target);
                // `sum` is kept in step without measuring again, which works because `target` is
                // never below the minimum section size.
                sum -= widest - target;
            }
        }
    }
    TCFitColumns(table, width);
}

bool TCFillingTableView::viewportEvent(QEvent *event)
{
    // The viewport already has its new width when this event arrives. The event still goes on to
    // the base class.
    if (event->type() == QEvent::Resize)
        TCFitColumns(this, viewport()->width());
    return QTableView::viewportEvent(event);
}

void TCFillingTableView::showEvent(QShowEvent *event)
{
    QTableView::showEvent(event);
    TCFitColumns(this, viewport()->width());
}

int TCInnerTableWidth(const QTableView *table)
{
    const int inner = table->width() - 2 * table->frameWidth();
    if (table->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOn)
        return inner;
    // The size hint serves even before the scroll bar has been laid out. A table 300 wide with a
    // frame of 1 and a hint of 14 leaves 284.
    return inner - table->verticalScrollBar()->sizeHint().width();
}

void TCFitTableColumns(QTableView *table, const QList<TCTableColumn> &columns)
{
    // Widths go by position, so `columns` must be in the order of the installed model's columns.
    for (int i = 0; i < columns.size(); i++)
        table->setColumnWidth(i, columns.at(i).width);
    TCFitColumns(table, TCInnerTableWidth(table));
}

QTableView *TCMakeFixedTable(QWidget *parent, TCTableModel *model, bool scroller)
{
    auto *table = new TCFillingTableView(parent);
    TCSetupTable(table, model);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setTextElideMode(Qt::ElideRight);
    table->setVerticalScrollBarPolicy(scroller ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setFrameShape(QFrame::StyledPanel);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(20);
    // Fetched after TCSetupTable, which replaces the header.
    QHeaderView *header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setHighlightSections(false);
    // The model keeps a plain pointer to this table, so it must not be asked for fonts once the
    // table is gone. A model given to a second table takes its fonts from that one.
    model->setCellFont([table](int, int column, const QString &text) {
        return TCFittingCellFont(table, text, column);
    });
    return table;
}

QVariant TCFittingCellFont(const QTableView *table, const QString &text, int column)
{
    // The margin Qt's item delegate leaves on each side of the text. With a style metric of 2 it
    // is 3, so a column of 60 has 54 for text.
    const int margin =
        table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    const double width = table->columnWidth(column) - 2 * margin;
    if (TCTextSize(text, table->font()).width() <= width)
        return QVariant();
    // QFontInfo gives pixels even for a font set in points, where QFont::pixelSize() returns -1.
    const double size = QFontInfo(table->font()).pixelSize();
    // The lower limit never exceeds the table's own size: a table set in 9 pixels keeps 9 as its
    // limit, not 10.
    return TCSystemFont(TCFittingFontSize(text, size, std::min(size, CELL_MIN_FONT), width));
}
