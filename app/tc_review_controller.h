// TCReviewController: the session review window.
//
// Lists every exercise with a note that the learner completed in the current
// session, with its note, in a two-column table ("text" and "note"), so the
// notes can be read again at leisure. The practice controller creates it on
// first use, keeps it, and calls showItems() with its review list and the
// category's name each time the learner presses the Review button.
//
// Unlike the other windows this one is resizable (720 x 480 at first, at least
// 400 x 200); the table fills it and both columns share its width.
//
// Invariants:
//  1. The window, the table and its model are built once, on the first
//     showItems(), and live until the controller is destroyed; closing the
//     window only hides it.
//  2. `items` is the controller's own copy: later changes to the practice
//     controller's list show only at the next showItems().
//  3. The table's model answers from `items` alone; a row outside the list
//     gives the empty text. The model is detached from the table before the
//     list and the window are released.
#ifndef TC_REVIEW_CONTROLLER_H
#define TC_REVIEW_CONTROLLER_H

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

class QTableView;
class QWidget;
class TCTableModel;

// A review item: the exercise's text (as stored in its file) and its note.
using TCReviewItem = QPair<QString, QString>;

class TCReviewController : public QObject
{
    Q_OBJECT

  public:
    TCReviewController();
    ~TCReviewController() override;

    // Builds the window on first use, shows a copy of `items`, titles the
    // window with TC_MSG_REVIEW_TITLE (the category name, empty when null, and the
    // number of items), centres it unless it is already visible, and brings
    // it to the front and activates it (the window with focus).
    void showItems(const QList<TCReviewItem> &items, const QString &genre);
    // The same with a third column, "composing": for each item what was
    // typed while composing through the input method (`composingCells`,
    // one per item); the column is hidden when the list is empty.
    void showItems(const QList<TCReviewItem> &items, const QString &genre,
                   const QStringList &composingCells);
    // The same with a fourth column, "typed": for each item the spelling
    // the learner took in a romaji session (`typedCells`, one per item);
    // the column is hidden when the list is empty.
    void showItems(const QList<TCReviewItem> &items, const QString &genre,
                   const QStringList &composingCells, const QStringList &typedCells);

    // The table's data source: the number of items, and the cell text of a
    // row for a column identifier ("text" gives the exercise's text,
    // "composing" its composing counts, "typed" its spelling taken, any
    // other identifier its note; the empty text outside the list).
    int numberOfRows() const;
    QString objectValue(const QString &columnId, int row) const;

    // The window and its table; null before the first showItems().
    QWidget *window() const { return win.get(); }
    QTableView *table() const { return tableView; }

  private:
    void buildWindow();

    std::unique_ptr<QWidget> win;
    QTableView *tableView = nullptr; // owned by the window
    std::unique_ptr<TCTableModel> model;
    QList<TCReviewItem> items;
    QStringList composing;
    QStringList typed;
};

#endif
