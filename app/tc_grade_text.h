// The result line's place on the public scales: keys per second, the score,
// the grade with what the next step needs, and an exam's net characters
// with the grade they correspond to (tc_grade.h has the rules).
#ifndef TC_GRADE_TEXT_H
#define TC_GRADE_TEXT_H

#include "tappora.h"

#include <QString>

// The name of a ladder step, or TC_MSG_GRADE_NONE below the first (-1).
QString TCGradeName(int32_t step);

// "3級 (23 characters per minute more to 2級)", or "... (too many misses
// for 2級 ...)" when the speed would do; the top step alone at the top.
QString TCGradeText(double cpm, double accuracy);

// What the result's first line adds beside speed and accuracy: keys per
// second and the score of `st` (judged keys), then, when it is no exam, the
// grade of `chars`: the session counted in characters, on which the ladder
// is set (for romaji or kana keys, the characters of the exercises they
// spelt, tc_session_chars_of_keys; committed text is `st` itself).
QString TCScoreText(const tc_stats &st, const tc_stats &chars, bool exam);

// The line of an exam (a timed test, `penalty` characters per miss): the
// net characters of `chars` and the grade they correspond to.
QString TCExamLine(const tc_stats &chars, uint32_t penalty);

#endif
