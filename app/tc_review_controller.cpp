// The session review window: a resizable window whose whole content is one
// table of (exercise text, note) pairs, answered by a small model that asks
// the controller by row and column identifier.
#include "tc_review_controller.h"

#include "tappora.h"
#include "tc_toolkit.h"

#include <QAbstractTableModel>
#include <QEvent>
#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace
{

// The columns, in display order: identifier, header message, width at the
// window's first size. The third (what was typed while composing through the
// input method) is shown only for a session that had compositions.
struct Column {
    const char *id;
    unsigned header;
    int width;
};
const Column kColumns[] = {
    {"text", 156, 300}, {"note", 158, 380}, {"composing", TC_MSG_REVIEW_COMPOSING, 160}};
const int kColumnCount = 3;
const int kComposingColumn = 2;
const int kMinColumnWidth = 20;

// A table whose columns always fill the width of its viewport: a change of
// that width is shared equally by both columns (as the practice window's
// table columns resize uniformly with the window).
class FittingTable : public QTableView
{
  public:
    using QTableView::QTableView;

  protected:
    bool viewportEvent(QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            fit();
        return QTableView::viewportEvent(event);
    }

  private:
    void fit()
    {
        QHeaderView *h = horizontalHeader();
        const int avail = viewport()->width();
        int used = 0, fixed = 0;
        for (int i = 0; i < kColumnCount; i++) {
            if (!h->isSectionHidden(i))
                used += h->sectionSize(i);
        }
        if (!h->isSectionHidden(kComposingColumn))
            fixed = h->sectionSize(kComposingColumn);
        const int delta = avail - used;
        if (delta == 0)
            return;
        const int first = std::max(kMinColumnWidth, h->sectionSize(0) + delta / 2);
        const int second = std::max(kMinColumnWidth, avail - fixed - first);
        h->resizeSection(0, first);
        h->resizeSection(1, second);
    }
};

} // namespace

// The table's data source: rows and cells come from the controller.
class TCReviewTableModel : public QAbstractTableModel
{
  public:
    explicit TCReviewTableModel(const TCReviewController *owner)
        : owner(owner), textFont(TCNamedFontOr(QStringLiteral("Monaco"), 12, 12)),
          noteFont(TCSystemFont(13))
    {
    }

    // Wraps a replacement of the controller's list.
    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : owner->numberOfRows();
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : kColumnCount;
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.column() < 0 || index.column() >= kColumnCount)
            return QVariant();
        const bool isText = index.column() == 0;
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole: // the whole text when the cell cuts it off
            return owner->objectValue(QLatin1String(kColumns[index.column()].id), index.row());
        case Qt::FontRole:
            return isText ? textFont : noteFont;
        default:
            return QVariant();
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount)
            return QVariant();
        if (role == Qt::DisplayRole)
            return TCStr(kColumns[section].header);
        return QVariant();
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // Selectable, never editable.
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

  private:
    const TCReviewController *owner;
    QFont textFont, noteFont;
};

TCReviewController::TCReviewController() = default;

TCReviewController::~TCReviewController()
{
    // Detach the data source before the list and the window go.
    if (tableView)
        tableView->setModel(nullptr);
    model.reset();
    items.clear();
    win.reset();
}

void TCReviewController::buildWindow()
{
    // 1. Content 720 x 480, titled, closable, miniaturizable and resizable;
    //    hidden, not destroyed, when closed; at least 400 x 200.
    win = std::make_unique<QWidget>();
    win->setAttribute(Qt::WA_DeleteOnClose, false);
    win->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                        Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    win->setMinimumSize(400, 200);
    win->resize(720, 480);

    // 2. The scroll view fills the content and follows the window's width
    //    and height; vertical scroller only. 3. The table (a scroll view of
    //    its own in Qt) with its two columns.
    model = std::make_unique<TCReviewTableModel>(this);
    tableView = new FittingTable(win.get());
    tableView->setModel(model.get());
    tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableView->setAlternatingRowColors(true);
    tableView->setWordWrap(false);
    tableView->setShowGrid(false);
    tableView->verticalHeader()->hide();
    tableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tableView->verticalHeader()->setMinimumSectionSize(20);
    tableView->verticalHeader()->setDefaultSectionSize(20);
    QHeaderView *header = tableView->horizontalHeader();
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setMinimumSectionSize(kMinColumnWidth);
    for (int i = 0; i < kColumnCount; i++)
        header->resizeSection(i, kColumns[i].width);

    auto *layout = new QVBoxLayout(win.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tableView);
}

void TCReviewController::showItems(const QList<TCReviewItem> &newItems, const QString &genre)
{
    showItems(newItems, genre, QStringList());
}

void TCReviewController::showItems(const QList<TCReviewItem> &newItems, const QString &genre,
                                   const QStringList &composingCells)
{
    if (!win)
        buildWindow();
    model->beginReset();
    items = newItems; // our own copy (implicitly shared, copied on change)
    composing = composingCells;
    model->endReset();
    tableView->setColumnHidden(kComposingColumn, composing.isEmpty());
    const QByteArray name = genre.toUtf8(); // a null genre gives ""
    win->setWindowTitle(TCSF(215, name.constData(), unsigned(items.size())));
    if (!win->isVisible())
        TCCentreWindow(win.get());
    TCShowAndActivate(win.get());
}

int TCReviewController::numberOfRows() const
{
    return int(items.size());
}

QString TCReviewController::objectValue(const QString &columnId, int row) const
{
    if (row < 0 || row >= items.size())
        return QStringLiteral(""); // the empty text, never a null one
    const TCReviewItem &item = items.at(row);
    if (columnId == QLatin1String("composing"))
        return row < composing.size() ? composing.at(row) : QStringLiteral("");
    return columnId == QLatin1String("text") ? item.first : item.second;
}
