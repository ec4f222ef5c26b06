/* Internal: the course's structure, shared by its two sources (the file and
 * the key states in tc_course.cpp, the lessons in tc_course_lesson.cpp), and
 * its statements, which its benchmark shows the query plans of (not part of the public interface;
 * C++ only). */
#ifndef TC_COURSE_INTERNAL_H
#define TC_COURSE_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include <sqlite3.h>

#include "tc_course.h"

namespace tc
{

/* The first tries of each lesson session, worked out from its events and
 * kept so that an update need not read every session's events again: a
 * cache of the history, never a source of its own. A row counts only for
 * the session with its id and start time (a session removed takes its row
 * with it, ON DELETE CASCADE; one saved later under a reused id does not
 * match); a missing row is worked out again from the events. `keys`: the
 * distinct characters with a first try (4-byte little-endian code points),
 * `tries`: per first try in order, the code point (4 bytes), right or
 * wrong (1) and its interval in ms (2, 0 for none). Created when absent,
 * like the other tables added after version 2. */
// clang-format off
constexpr const char *kLessonTriesTable =
    "CREATE TABLE IF NOT EXISTS lesson_tries("
    "  session_id INTEGER PRIMARY KEY REFERENCES sessions(id) ON DELETE CASCADE,"
    "  started_at TEXT NOT NULL,"
    "  keys BLOB NOT NULL,"
    "  tries BLOB NOT NULL);";

/* Every lesson session of the course, newest first, with its kept keys
 * when they are the session's (the index sessions_condition_stats gives id,
 * judge and start; the kept row is found by its key). */
constexpr const char *kLessonSessionsSql =
    "SELECT s.id, s.judge, t.keys, s.started_at"
    " FROM sessions AS s"
    " LEFT JOIN lesson_tries AS t ON t.session_id = s.id AND t.started_at = s.started_at"
    " WHERE s.set_id = ?1 AND s.practice = '" TC_PRACTICE_LESSON "'"
    " ORDER BY s.id DESC;";

/* The same where the kept tries cannot be had (a file that cannot be
 * written before the table exists). */
constexpr const char *kLessonSessionsBareSql =
    "SELECT id, judge, NULL, started_at FROM sessions"
    " WHERE set_id = ?1 AND practice = '" TC_PRACTICE_LESSON "'"
    " ORDER BY id DESC;";

/* Whether the history has a lesson session (by the index sessions_condition:
 * a course's set id starts with "course:"). */
constexpr const char *kAnyLessonSql =
    "SELECT 1 FROM sessions"
    " WHERE set_id >= 'course:' AND set_id < 'course;' AND practice = '" TC_PRACTICE_LESSON "'"
    " LIMIT 1;";

/* Every lesson session of any course with no kept first tries, for the
 * backfill of a history that had no lesson_tries. */
constexpr const char *kUnkeptLessonsSql =
    "SELECT id, judge FROM sessions AS s"
    " WHERE practice = '" TC_PRACTICE_LESSON "'"
    " AND NOT EXISTS (SELECT 1 FROM lesson_tries AS t"
    "  WHERE t.session_id = s.id AND t.started_at = s.started_at);";

/* One session's kept first tries. */
constexpr const char *kLessonTriesSql =
    "SELECT tries FROM lesson_tries WHERE session_id = ?1;";

/* Keeps a session's first tries. */
constexpr const char *kKeepLessonTriesSql =
    "INSERT OR REPLACE INTO lesson_tries(session_id, started_at, keys, tries)"
    " SELECT id, started_at, ?2, ?3 FROM sessions WHERE id = ?1;";

/* One session's inputs in order, the three fields every rule needs packed
 * in one column as the speed analysis has them. */
constexpr const char *kLessonEventsSql =
    "SELECT problem_seq, (expected << 2) | ((kind = 1) << 1) | (correct <> 0), t_ms, pos, actual"
    " FROM events"
    " WHERE session_id = ?1"
    " ORDER BY seq;";

/* The newest session of any practice: what an "Add the Next Key" is
 * anchored to. */
constexpr const char *kNewestSessionSql = "SELECT max(id) FROM sessions;";
constexpr const char *kSessionExistsSql = "SELECT 1 FROM sessions WHERE id = ?1;";
// clang-format on

/* One first try: the character expected, whether it was right, its
 * interval (0 for none). */
struct first_try {
    uint32_t cp;
    bool correct;
    uint16_t ms;
};

/* A session whose first tries were worked out from its events but could
 * not be kept in lesson_tries (a file that cannot be written): held by the
 * course for the next update, valid for the session with this id and start
 * time only. `first`, `count`: its tries in tc_course::held_tries. */
struct held_session {
    int64_t id;
    char started_at[32];
    size_t first, count;
    uint64_t mask; /* the course keys it has first tries of */
};

/* Keeps the first tries of the lesson session `id` just saved (judged as
 * `judge`), inside the saving transaction; creates lesson_tries when
 * absent. False when it could not (the update works them out later). */
bool lesson_tries_saved(sqlite3 *db, int64_t id, const char *judge);

/* A history without lesson_tries (made before the table) gets it, with the
 * first tries of every lesson session, once, when it is opened writable:
 * the course updates that follow read kept tries only. Best effort: a
 * failure leaves the file as it was. */
void lesson_tries_backfill(sqlite3 *db);

/* The mask of a word that holds a character no key of the course types. */
constexpr uint64_t kNeverMask = ~uint64_t(0);

/* One word of the list, in rank order (the most frequent first). Offsets
 * are into the course's bytes (text, reading) and code point pool (typed:
 * what is typed, the letters of an English word or the kunrei guide of a
 * Japanese reading). `mask`: bit i for each course key i the typed form
 * uses. `kind`: 0 one kana, 1 a word as typed (English; Japanese in kana),
 * 2 a word with kanji, 3 a phrase (Japanese). `kana`: code points of the
 * reading. */
struct course_word {
    uint32_t text, text_len, reading, reading_len, typed, typed_len, kana;
    uint8_t kind;
    uint64_t mask;
};

/* The character model of pseudo-words: the units (letters; kana of the
 * readings for a romaji course) with the keys each needs, and how often
 * unit b follows unit a (index 0 is a word's start and end). */
constexpr size_t kModelUnits = 160;
struct course_model {
    size_t unit_count;
    uint32_t units[kModelUnits + 1];
    uint64_t masks[kModelUnits + 1];
    uint32_t follows[kModelUnits + 1][kModelUnits + 1];
};

} // namespace tc

struct tc_course {
    char *bytes; /* the file's bytes, zero-terminated */
    size_t byte_count;
    char *id, *name;
    int input;
    bool input_known;
    tc_course_key keys[TC_COURSE_MAX_KEYS];
    int8_t ascii[128]; /* 1 + key index of an ASCII character, 0 for none */
    size_t key_count, stage_count, stages_in, keys_in;
    tc::course_word *words;
    size_t word_count, word_cap, skipped;
    uint32_t *pool;
    size_t pool_len, pool_cap;
    tc::course_model *model;
    double target_cpm, target_accuracy, step_cpm, reached_cpm;
    uint32_t lesson_chars;
    uint32_t focus, focus_pair;
    double focus_pair_ms; /* the focus pair's median */
    /* first tries worked out but not kept (see tc::held_session) */
    tc::held_session *held;
    size_t held_count, held_cap;
    tc::first_try *held_tries;
    size_t held_try_count, held_try_cap;
};

namespace tc
{

/* The index of the key that types `cp`, or -1. */
int course_key_index(const tc_course *c, uint32_t cp);

/* The course types Japanese through readings (romaji or kana keys). */
inline bool course_japanese(const tc_course *c)
{
    return c->input == TC_COURSE_ROMAJI || c->input == TC_COURSE_KANA;
}

/* The keys typed for the kana `kana` (n of them) of a Japanese course: the
 * kunrei guide (romaji) or the key caps (kana keys), at most `cap` of them
 * into `out` with their number in *len. TC_OK; TC_ERR_ARGUMENT when the
 * kana cannot be typed or the keys do not fit; TC_ERR_MEMORY. */
int course_typed(const tc_course *c, const uint32_t *kana, size_t n, uint32_t *out, size_t cap,
                 size_t *len);

/* Builds c->model from the words (or, without words, from the keys or the
 * basic kana): TC_OK or TC_ERR_MEMORY. */
int course_build_model(tc_course *c);

} // namespace tc

#endif
