// TCLessons: the courses of the mode Lessons for the practice controller.
//
// It lists the built-in courses (the resource folder's problems/courses),
// keeps each one opened (tc_course) once it is listed, works out the states
// of the selected course from the history before and after each lesson,
// writes the lessons, and puts into words what the learner sees: the focus
// line, what changed after a lesson, and the keyboard's key marks.
//
// Invariant: `courses` and `lists` hold the same courses in the same order;
// each course is open (non-null) for as long as it is listed.
#ifndef TC_LESSONS_H
#define TC_LESSONS_H

#include "tappora.h"
#include "tc_genres.h"
#include "tc_keyboard_view.h"

#include <QString>

#include <vector>

class TCLessons
{
  public:
    TCLessons() = default;
    ~TCLessons();
    TCLessons(const TCLessons &) = delete;
    TCLessons &operator=(const TCLessons &) = delete;

    // Lists the courses found (paths, set ids "course:" + id, names), in
    // file-name order; a file that cannot be opened is left out, with the
    // reason in `*problem` (the last one).
    const TCGenreLists &find(QString *problem);
    const TCGenreLists &lists() const { return genreLists; }

    // The course at `index` of the lists (null out of range).
    tc_course *course(qsizetype index) const;

    // The course's states from the history (null: none read); keeps the
    // states before for changeLine(). False when the history could not be
    // read (the states stay).
    bool update(qsizetype index, tc_history *h);
    // Brings the course's next key in now ("Add the Next Key").
    bool addNextKey(qsizetype index, tc_history *h);

    // One lesson of the course into `out` (zeroed first) and, for a romaji
    // course, its readings into `*readings` (null otherwise). TC_OK or the
    // core's status.
    int lesson(qsizetype index, uint64_t seed, tc_problemset *out,
               tc_romaji_readings **readings) const;

    // "Focus: e    speed 412 ms (target 343 ms)    accuracy 95.1 % (target 97 %)".
    QString focusLine(qsizetype index) const;
    // What the last update changed ("e is learned. Next key: r."), or the
    // no-change line; empty before a second update of the same course.
    QString changeLine() const { return change; }
    // A line for a course without usable words, or empty.
    QString wordsLine(qsizetype index) const;
    // The key marks of the course on `kb`, by key index.
    std::vector<TCKeyboardView::CourseMark> marks(qsizetype index, const tc_keyboard *kb) const;

    // How a key is named in the lines: its character, or Space.
    static QString keyName(uint32_t key);

  private:
    // The change line from the states `before` (and the target then).
    void describe(const tc_course *c, const std::vector<tc_course_key> &before, double cpmBefore);

    std::vector<tc_course *> courses;
    TCGenreLists genreLists;
    QString change;
};

#endif
