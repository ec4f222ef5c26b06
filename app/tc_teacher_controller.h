// The teacher's window: the class's roster (who practised, how fast and how
// accurately under the assignment chosen, the trend, the grade, whether the
// assignment is done, the weakest keys, the input), sortable by any column;
// the class panel (a histogram of speeds with the grade steps, the class's
// heat map on the keyboard, the most common confusions); the assignments,
// added and removed here; and the roster as CSV.
//
// Everything comes from the class database through the teacher's login;
// each reading runs on a thread of its own and the window shows the result
// when it arrives, so a slow or absent server never freezes it.
#ifndef TC_TEACHER_CONTROLLER_H
#define TC_TEACHER_CONTROLLER_H

#include "tappora.h"
#include "tc_class_sender.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class QWidget;
class TCKeyboardView;
class TCSpeedHistogramView;
class TCTableModel;

class TCTeacherController : public QObject
{
    Q_OBJECT

  public:
    explicit TCTeacherController(TCClassSettings settings, QObject *parent = nullptr);
    ~TCTeacherController() override;

    QWidget *window() const { return win.get(); }
    void show();

    // Reads the class again; `refreshed` follows when the answer is in.
    void refresh();
    // Adds an assignment through the editor (as the button does), or
    // directly (tests); removes the chosen one.
    void newAssignment();
    void addAssignment(const tc_class_assignment &a);
    void removeAssignment();
    // Writes the roster as shown (sorted) to a CSV file; false when it
    // cannot be written.
    bool exportRoster(const QString &path) const;

    // What the window shows (tests and screenshots).
    int rosterRows() const;
    QString rosterCell(int row, const char *column) const; // in the shown order
    QString statusText() const;
    const TCSpeedHistogramView *histogram() const { return histogramView; }
    QString confusionsText() const;
    int assignmentCount() const { return int(assignments.size()); }
    void chooseAssignment(int index); // 0 is "(no assignment)"

  signals:
    void refreshed();

  private:
    struct Snapshot;
    void buildWindow();
    void apply(const Snapshot &s);
    void readInBackground(std::function<void(tc_class *, Snapshot &)> extra = {});
    QString value(int row, const char *column) const;

    TCClassSettings settings;
    std::unique_ptr<QWidget> win;
    QComboBox *assignmentBox = nullptr;
    QPushButton *newButton = nullptr, *removeButton = nullptr, *refreshButton = nullptr,
                *exportButton = nullptr;
    QLabel *status = nullptr, *confusions = nullptr;
    QTableView *rosterTable = nullptr;
    TCTableModel *rosterModel = nullptr;
    QSortFilterProxyModel *sorted = nullptr;
    TCSpeedHistogramView *histogramView = nullptr;
    TCKeyboardView *keyboard = nullptr;

    QList<tc_class_pupil> roster;
    QList<tc_class_assignment> assignments;
    int64_t chosenAssignment = 0;
    bool reading = false;
};

#endif
