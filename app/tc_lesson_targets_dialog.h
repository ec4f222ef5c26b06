// "Lesson Targets…": the speed and accuracy a key is learned at, the step
// the speed target rises by once every key is learned, and the length of a
// lesson. They are settings of the history (tc_course_store_targets), held
// for every course; each field is checked against its range and a value
// out of range is named with its range, nothing stored. The dialog keeps
// no history handle: whoever opens it stores what it hands over.
#ifndef TC_LESSON_TARGETS_DIALOG_H
#define TC_LESSON_TARGETS_DIALOG_H

#include "tappora.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;

class TCLessonTargetsDialog : public QDialog
{
    Q_OBJECT

  public:
    // Stores the targets, giving TC_OK or the core's status.
    using Store = std::function<int(const tc_course_targets &)>;

    // Shows `now` (the stored targets); Save hands the checked fields to
    // `store`.
    TCLessonTargetsDialog(const tc_course_targets &now, Store store, QWidget *parent = nullptr);

    // Fills the fields as a learner would type them (tests).
    void fill(const QString &cpm, const QString &accuracy, const QString &step,
              const QString &length);
    // Checks and stores the fields, as the Save button does: true when
    // stored (the dialog is then accepted).
    bool save();
    QString message() const;
    QLineEdit *field(int which) const; // TC_COURSE_TARGET_BAD_CPM .. _LENGTH

  signals:
    void saved();

  private:
    void showTargets(const tc_course_targets &t);
    void showSpeedPerKey();

    Store store;
    QLineEdit *cpm, *accuracy, *step, *length;
    QLabel *perKey, *status;
};

#endif
