/* Tappora core library: the umbrella header.
 *
 * Every front end, test and tool includes this one header. It compiles as
 * C11 and as C++20 and pulls in only <stddef.h>, <stdint.h> and <stdio.h>.
 *
 * Words of this system, and the names the code and the stored files keep
 * for them:
 *   exercise    one text to type, with an optional note (`problem`: tc_problem,
 *               tc_problemset, session_problems).
 *   category    one exercise file, shown by its name (`genre`); its set id
 *               (`set_id`) names it in the history.
 *   mode        free practice, a timed test, weak-spot practice or lessons
 *               (`practice`: "free", "timed", "weak", "lesson"); an exam is a
 *               timed test whose misses cost characters ("timed-miss1",
 *               "-miss3", "-miss5").
 *   course      keys brought in one stage at a time, with a word list; its
 *               lessons are written for the key the learner needs most
 *               (tc_course; set id "course:" + its id).
 *   error mode  stop on error or keep errors (`judge`: "strict" and "free",
 *               TC_JUDGE_STRICT and TC_JUDGE_FREE).
 *   condition   set, mode, error mode, input method and time limit: the key
 *               under which results are compared, charted and totalled
 *               (tc_condition).
 *   session     one practice run from the first key to its end (tc_session);
 *               its record in the history is a session row. */
#ifndef TAPPORA_H
#define TAPPORA_H

#include "tc_calendar.h"
#include "tc_class.h"
#include "tc_compose.h"
#include "tc_course.h"
#include "tc_grade.h"
#include "tc_history.h"
#include "tc_kana.h"
#include "tc_keyboard.h"
#include "tc_message.h"
#include "tc_problemset.h"
#include "tc_replay.h"
#include "tc_romaji.h"
#include "tc_session.h"
#include "tc_speed.h"
#include "tc_text.h"
#include "tc_weak.h"

#endif
