// The teacher's editor of one assignment: the category, mode, error mode
// and time limit that make its condition, its goals and its due date.
#ifndef TC_ASSIGNMENT_DIALOG_H
#define TC_ASSIGNMENT_DIALOG_H

#include "tappora.h"
#include "tc_genres.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QSpinBox;

class TCAssignmentDialog : public QDialog
{
  public:
    // `categories`: what the pop-up offers (the teacher's own categories).
    TCAssignmentDialog(const TCGenreLists &categories, const tc_class_assignment &start,
                       QWidget *parent = nullptr);

    // The assignment as the fields now give it.
    tc_class_assignment assignment() const;

  private:
    TCGenreLists categories;
    tc_class_assignment start;
    QComboBox *category, *mode, *judge;
    QSpinBox *limit;
    QCheckBox *hasCpm, *hasAccuracy, *hasDue;
    QDoubleSpinBox *cpm, *accuracy;
    QDateEdit *due;
};

#endif
