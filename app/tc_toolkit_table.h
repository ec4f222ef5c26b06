// The toolkit's tables: one model, one set-up and one column fitting for
// every table window (history, weak spots, session review).
//
// A window describes its columns once (identifier, header message, width,
// alignment) and answers the model by row and column identifier; the model
// holds no data of its own, so a window changes its rows between
// beginReload() and endReload().
#ifndef TC_TOOLKIT_TABLE_H
#define TC_TOOLKIT_TABLE_H

#include <QAbstractTableModel>
#include <QLatin1String>
#include <QList>
#include <QString>
#include <QTableView>
#include <QVariant>

#include <functional>

// One column: the identifier the window answers by, the header message, the
// width at the window's first size, and whether values are right-aligned.
struct TCTableColumn {
    const char *id;
    unsigned title;
    int width;
    bool right;
};

class TCTableModel : public QAbstractTableModel
{
  public:
    using RowCount = std::function<int()>;
    using Cell = std::function<QString(int row, QLatin1String columnId)>;
    // The font of a cell showing `text` (an invalid QVariant: the table's).
    using CellFont = std::function<QVariant(int row, int column, const QString &text)>;

    TCTableModel(QList<TCTableColumn> columns, RowCount rows, Cell cell, QObject *parent = nullptr);

    void setCellFont(CellFont font) { cellFont = std::move(font); }
    // Replaces a column's header message (the speed column of a romaji
    // condition says keys per minute).
    void setColumnTitle(int column, unsigned title);
    // Headers take their column's alignment (else the header's default).
    void setAlignedHeaders(bool aligned) { alignedHeaders = aligned; }

    // The window replaces its rows between these two calls.
    void beginReload() { beginResetModel(); }
    void endReload() { endResetModel(); }

    const QList<TCTableColumn> &tableColumns() const { return columns; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    // Display and tool tip (which shows a cell its column cuts short in
    // full): the cell; alignment: the column's; font: CellFont's.
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Selectable, never editable.
    Qt::ItemFlags flags(const QModelIndex &index) const override;

  private:
    QVariant alignment(int column) const;

    QList<TCTableColumn> columns;
    RowCount rows;
    Cell cell;
    CellFont cellFont;
    bool alignedHeaders = false;
};

// What every table of the program shares: read-only rows selected whole,
// alternating row colours, no grid, no word wrap, no row header and columns
// that cannot be moved. Installs `model` (not owned).
void TCSetupTable(QTableView *table, TCTableModel *model);

// Makes the columns shown fill `width`: the difference between `width` and
// the sum of their widths is shared equally among them, the first columns taking one pixel
// more of a remainder; no column becomes narrower than the header's minimum
// section size.
void TCFitColumns(QTableView *table, int width);

// Sizes the columns shown to their longest text (the title or any cell, in
// the fonts they are drawn in), then makes them fill `width`: room left
// over is shared equally (TCFitColumns); when the texts need more than
// `width`, the widest columns give way first, down to the width of the
// next widest, so that short columns are never cut.
void TCFitColumnsToContent(QTableView *table, int width);

// A table whose columns always fill its viewport: a change of the
// viewport's width is shared equally by the columns (TCFitColumns).
class TCFillingTableView : public QTableView
{
  public:
    using QTableView::QTableView;

  protected:
    bool viewportEvent(QEvent *event) override;
    // Fitted again once shown, the viewport's width being final by then.
    void showEvent(QShowEvent *event) override;
};

// The width a table's columns can fill: inside its frame, less the vertical
// scroll bar when the table always shows it.
int TCInnerTableWidth(const QTableView *table);

// Gives a table's columns their widths at the window's first size, then
// makes them fill TCInnerTableWidth (TCFitColumns).
void TCFitTableColumns(QTableView *table, const QList<TCTableColumn> &columns);

// A table of fixed columns inside `parent`, as the weak-spot window's tables
// are (TCSetupTable, then): one row selected at a time, cells cut short at
// their right end, rows 20 high, left-aligned headers that are never
// highlighted, no horizontal scroll bar and a vertical one always shown
// (`scroller`) or never. A cell wider than its column is set smaller
// (TCFittingCellFont) before it is cut short. Installs `model` (not owned).
QTableView *TCMakeFixedTable(QWidget *parent, TCTableModel *model, bool scroller = true);

// Nothing for a cell showing `text` that fits its column of `table` in the
// table's font; else the size at which it fits, not below 10 pixels
// ("全角スペース" in a narrow "Char" column, long English finger names).
QVariant TCFittingCellFont(const QTableView *table, const QString &text, int column);

#endif
