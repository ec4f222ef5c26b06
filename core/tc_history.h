/* The history store: one SQLite database per handle holding every finished
 * session with its exercises and events, goals and settings; the queries of
 * the history window; CSV and JSON export.
 *
 * A handle owns one connection and is used from one thread. Every call ends
 * its statements and transactions before it returns. Statuses: TC_OK,
 * TC_ERR_ARGUMENT a missing argument, TC_ERR_MEMORY, TC_ERR_FILE a file that
 * cannot be written, TC_ERR_EMPTY an empty session, TC_ERR_DATABASE a
 * database failure, TC_ERR_DB_VERSION a file of a newer schema. */
#ifndef TC_HISTORY_H
#define TC_HISTORY_H

#include <stddef.h>
#include <stdint.h>

#include "tc_session.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sessions shorter than this are stored but never count for bests, last
 * results, charts or goals. */
#define TC_HISTORY_MIN_ELAPSED_MS 10000

typedef struct tc_history tc_history; /* opaque */

/* Recording and comparing. */

/* What the caller knows about a session beyond the engine's record; absent
 * texts are stored as empty texts, set_id is required. */
typedef struct tc_save_info {
    int64_t started_unix;
    const char *set_id;
    uint64_t set_version;
    const char *genre, *practice, *input_method, *platform, *app_version;
} tc_save_info;

/* The input methods stored with a session (tc_save_info.input_method):
 * sessions of different input methods are never compared. */
#define TC_INPUT_METHOD_OWN ""          /* the platform's input method, or none */
#define TC_INPUT_METHOD_ROMAJI "romaji" /* Japanese typed as romaji keys */
#define TC_INPUT_METHOD_KANA "kana"     /* Japanese typed as kana keys */

/* A result against the earlier ones under the same condition (set, practice,
 * judge, input method, time limit); all zero when nothing was found. */
typedef struct tc_past_comparison {
    int32_t comparable;
    int32_t has_best;
    double best_cpm;
    int32_t new_best;
    int32_t has_last;
    double last_cpm;
    double last_accuracy;
} tc_past_comparison;

/* A set's goal; a flag of 0 means no goal of that kind (its value is 0). */
typedef struct tc_goal {
    int32_t has_cpm;
    double target_cpm;
    int32_t has_accuracy;
    double target_accuracy;
} tc_goal;

typedef enum tc_goal_state {
    TC_GOAL_NONE = 0,
    TC_GOAL_TOO_SHORT = 1,
    TC_GOAL_NOT_REACHED = 2,
    TC_GOAL_ACHIEVED = 3
} tc_goal_state;

/* Opens (creating or upgrading to schema version 2) the database at the
 * UTF-8 path; *out is none on any failure. TC_ERR_DB_VERSION leaves a newer
 * file untouched; a read-only file opens for reading, and writes to it then
 * give TC_ERR_DATABASE. */
int tc_history_open(tc_history **out, const char *path_utf8);

/* Opens as tc_history_open, telling a busy file from an unreadable one. A
 * file locked elsewhere is given up after one busy wait (TC_ERR_DATABASE,
 * untouched, to be tried again later); a file that SQLite cannot read as a
 * history (not a database, damaged, or tables without the meta table) is
 * set aside first: kept as tc_history_keep_copy keeps it (its journals
 * beside the copy), then removed, and a new history started at path_utf8.
 * copy_path gets the copy's name then ("" otherwise; at most size bytes,
 * always terminated); TC_ERR_FILE when the copy cannot be made, the file
 * then left as it was. tc_history_open itself never writes into a file it
 * refuses. */
int tc_history_open_or_start_anew(tc_history **out, const char *path_utf8, char *copy_path,
                                  size_t size);

/* How long each later statement on the handle waits for a lock held by
 * another program before it fails (TC_ERR_DATABASE): `ms` from 0 (it fails
 * at once) up to TC_HISTORY_BUSY_WAIT_MS, the wait a handle opens with;
 * values outside are taken as the nearer end. Returns the wait it replaced
 * (0 for none: accepts none). */
#define TC_HISTORY_BUSY_WAIT_MS 2000
int tc_history_set_busy_wait(tc_history *h, int ms);

/* Closes the connection and releases the handle; accepts none. */
void tc_history_close(tc_history *h);

/* Hands back the memory the connection keeps for pages it has read (up to
 * 4 MiB for a long history), when no window needs quick queries any more;
 * later queries read the pages again. Accepts none. */
void tc_history_release_memory(tc_history *h);

/* Stores a finished session with its exercises and events in one
 * transaction, all or nothing: TC_ERR_EMPTY when nothing was typed,
 * TC_ERR_DATABASE on any database failure (rolled back). The new id goes to *session_id when given.
 */
int tc_history_save(tc_history *h, const tc_save_info *info, const tc_session *s,
                    int64_t *session_id);

/* One composition of the platform's input method in a session: from its
 * first change to its commit (or to its end without one). `keys` counts the
 * changes that added to it or converted it, `deletions` those that took
 * something out of it (Backspace, Escape). `miss_event` is the index in the
 * session's event log of the miss its commit made although the last kana
 * of the composition were the expected reading (a conversion miss: the
 * right keys, the wrong candidate), or -1. */
typedef struct tc_composition {
    uint32_t problem_seq, keys, deletions;
    int64_t miss_event;
} tc_composition;

/* tc_history_save, and in the same transaction the session's compositions
 * (`count` records, in order; null with 0 stores none, exactly
 * tc_history_save): TC_ERR_ARGUMENT also for null records with a count, or a
 * record whose exercise or miss event the session does not have. */
int tc_history_save_composed(tc_history *h, const tc_save_info *info, const tc_session *s,
                             const tc_composition *compositions, size_t count, int64_t *session_id);

/* The keys one composition took, as the typing box saw them: UTF-8, one
 * character a key (letters and marks as typed, ' ' for a conversion);
 * `typed_utf8` every key in order, `taken_back_utf8` those of them that
 * Backspace took back before the commit. Null is the empty text. */
typedef struct tc_composition_keys {
    const char *typed_utf8, *taken_back_utf8;
} tc_composition_keys;

/* tc_history_save_composed, with each composition's keys: `keys` holds
 * `count` records beside `compositions` (null: no keys, exactly
 * tc_history_save_composed). A file that could not gain the keys' columns
 * (opened read-only or locked) stores the compositions without them.
 * TC_ERR_ARGUMENT also for keys that are not well-formed UTF-8 or hold a
 * line break or TAB. */
int tc_history_save_composed_keys(tc_history *h, const tc_save_info *info, const tc_session *s,
                                  const tc_composition *compositions,
                                  const tc_composition_keys *keys, size_t count,
                                  int64_t *session_id);

/* The keys the compositions of stored session `session_id` took, all its
 * compositions in order: `typed` (typed_count code points) and
 * `taken_back` (taken_back_count). `known` is 0 when the session has no
 * composition with stored keys (saved by an older program or without
 * keys, or not typed through the input method); the arrays are then null. */
typedef struct tc_composed_keys {
    int32_t known;
    uint32_t *typed, *taken_back;
    uint64_t typed_count, taken_back_count;
} tc_composed_keys;

/* Fills *out (cleared first): 0; TC_ERR_ARGUMENT for a null history or
 * out, or an unknown session; TC_ERR_DATABASE; TC_ERR_MEMORY. Release with
 * tc_composed_keys_free. */
int tc_history_composed_keys(tc_history *h, int64_t session_id, tc_composed_keys *out);

/* Frees the arrays of *k and clears it; accepts null. */
void tc_composed_keys_free(tc_composed_keys *k);

/* The number of compositions stored with session `session_id` (0 for a
 * session not typed through the input method, or a file without the
 * compositions table): 0; TC_ERR_ARGUMENT for a null history or count, or
 * an unknown session; TC_ERR_DATABASE. */
int tc_history_session_compositions(tc_history *h, int64_t session_id, uint64_t *count);

/* Compares a stored session with the best (any other id) and the last
 * (newest smaller id) session of its condition lasting at least
 * TC_HISTORY_MIN_ELAPSED_MS; TC_ERR_ARGUMENT for an unknown id. *out is
 * cleared first. */
int tc_history_compare_with_past(tc_history *h, int64_t session_id, tc_past_comparison *out);

/* The number of stored sessions. */
int tc_history_count(tc_history *h, uint64_t *count);

/* Speed units: characters per minute of text committed through the input
 * method (or typed directly), keys per minute of keys judged one by one. */
enum { TC_UNIT_CHARS = 0, TC_UNIT_KEYS = 1 };

/* The speed unit of a stored input method: TC_UNIT_KEYS for "romaji" and
 * "kana", TC_UNIT_CHARS for anything else (the empty text, null). */
int tc_input_unit(const char *input_method);

/* Goals, keyed by set id alone. get: no goal is TC_OK with both flags 0
 * (*out is cleared first). set: both flags 0 removes the goal. These are the
 * goals in characters per minute (tc_history_get_unit_goal with
 * TC_UNIT_CHARS). */
int tc_history_get_goal(tc_history *h, const char *set_id, tc_goal *out);
int tc_history_set_goal(tc_history *h, const char *set_id, const tc_goal *goal);

/* The goal of a set in one speed unit: the goals of TC_UNIT_CHARS and
 * TC_UNIT_KEYS are separate (a set typed both ways has two), and a file of
 * older programs holds only the first. As get/set above; TC_ERR_ARGUMENT
 * also for an unknown unit. */
int tc_history_get_unit_goal(tc_history *h, const char *set_id, int unit, tc_goal *out);
int tc_history_set_unit_goal(tc_history *h, const char *set_id, int unit, const tc_goal *goal);

/* States of the speed and accuracy goals against a session's statistics
 * (none: too short); a place that is not given is skipped. Reaching a
 * target exactly counts as achieved. */
void tc_goal_evaluate(const tc_goal *goal, const tc_stats *stats, tc_goal_state *speed,
                      tc_goal_state *accuracy);

/* Settings as text pairs. get copies the stored value, or the default (the
 * empty text when none), into buf: at most size - 1 bytes, cut before a
 * character so that none is split, and always zero-terminated. When the
 * statement cannot be prepared buf is untouched (TC_ERR_DATABASE). */
int tc_history_get_setting(tc_history *h, const char *key, const char *def, char *buf, size_t size);
int tc_history_set_setting(tc_history *h, const char *key, const char *value);

/* The settings the program stores, with their values. */
#define TC_SETTING_LANGUAGE "language"             /* "auto" or a language code */
#define TC_SETTING_KEYBOARD "keyboard"             /* tc_keyboard_setting_name */
#define TC_SETTING_SHOW_KEYBOARD "show_keyboard"   /* "1" or "0" */
#define TC_SETTING_HIGH_CONTRAST "high_contrast"   /* "1" or "0" (the default) */
#define TC_SETTING_JAPANESE_INPUT "japanese_input" /* TC_JAPANESE_INPUT_* */
#define TC_SETTING_ROMAJI_STYLE "romaji_style"     /* tc_romaji_style_name */
#define TC_SETTING_LAST_SET "last_set"             /* the set id last practised */
#define TC_SETTING_LAST_PRACTICE "last_practice"   /* free, timed-N (minutes), weak, lessons */
#define TC_SETTING_LAST_JUDGE "last_judge"         /* TC_JUDGE_*_NAME */
#define TC_JAPANESE_INPUT_IME "ime"                /* through the input method */
#define TC_JAPANESE_INPUT_ROMAJI "romaji"          /* as romaji keys */
#define TC_JAPANESE_INPUT_KANA "kana"              /* as kana keys (JIS kana input) */

/* Queries. Texts are cut into their fixed-size fields at a character
 * boundary. Arrays are owned by the caller and released with
 * tc_history_free; once the arguments are accepted the array place is none
 * and the length 0 until a complete result is handed over. */

/* One condition with its number of sessions, and the filter argument of the
 * queries below (which read only its five key fields). */
typedef struct tc_condition {
    char set_id[128], genre[128], practice[16], judge[16], input_method[32];
    uint32_t time_limit_ms;
    int64_t sessions;
} tc_condition;

/* One stored session; started is local time "%Y-%m-%d %H:%M". */
typedef struct tc_history_row {
    int64_t id;
    char started[20], set_id[128], genre[128], practice[16], judge[16];
    uint32_t time_limit_ms;
    tc_stats stats;
} tc_history_row;

/* One chart point: a group's speed and accuracy from its sums, and the
 * mean speed of the point and up to six points before it. */
/* Points in a trend point's moving average: the point and those before it. */
#define TC_TREND_WINDOW 7

/* One point of a trend; average_cpm is the plain mean speed of the point
 * and up to TC_TREND_WINDOW - 1 points before it. */
typedef struct tc_trend_point {
    char label[24];
    double speed_cpm, accuracy, average_cpm;
    int64_t sessions;
} tc_trend_point;

typedef struct tc_history_totals {
    int64_t sessions, elapsed_ms, correct_chars, attempts;
} tc_history_totals;

typedef enum tc_trend_period {
    TC_TREND_SESSION = 0,
    TC_TREND_DAY = 1,
    TC_TREND_WEEK = 2,
    TC_TREND_MONTH = 3
} tc_trend_period;

/* One stored session with the input method it was typed with (its speed
 * unit: tc_input_unit). */
typedef struct tc_history_entry {
    tc_history_row row;
    char input_method[32];
} tc_history_entry;

/* Every condition practised, the most recently used first. */
int tc_history_conditions(tc_history *h, tc_condition **out, uint64_t *count);

/* The newest sessions first, of one condition or (filter none) of all;
 * limit 0 lists every session. */
int tc_history_list(tc_history *h, const tc_condition *filter, uint64_t limit, tc_history_row **out,
                    uint64_t *count);

/* tc_history_list with each session's input method. */
int tc_history_list_entries(tc_history *h, const tc_condition *filter, uint64_t limit,
                            tc_history_entry **out, uint64_t *count);

/* The trend of one condition per session, local day, local week from Monday
 * or local month (tc_trend_period), oldest first; sessions shorter than
 * TC_HISTORY_MIN_ELAPSED_MS are left out. A period above TC_TREND_MONTH is
 * TC_ERR_ARGUMENT. */
int tc_history_trend(tc_history *h, const tc_condition *filter, uint32_t period,
                     tc_trend_point **out, uint64_t *count);

/* Totals of one condition or of all sessions, of every length; *out is
 * cleared first. */
int tc_history_get_totals(tc_history *h, const tc_condition *filter, tc_history_totals *out);

/* tc_history_get_totals over the sessions whose input method has speed unit
 * `unit` only, so that characters and keys are never added together:
 * correct_chars is then a number of characters or of keys. TC_ERR_ARGUMENT
 * also for an unknown unit. */
int tc_history_get_unit_totals(tc_history *h, const tc_condition *filter, int unit,
                               tc_history_totals *out);

/* Damage. quick_check runs SQLite's quick check of the whole file (it reads
 * every page, so it takes time on a long history): TC_OK when it ran, with
 * *damaged 1 when it found the file damaged; TC_ERR_DATABASE when it could
 * not run (the file busy). keep_copy copies the file's bytes, as they are, to a new
 * file beside it, "<file>.damaged" (or "<file>.damaged-2" ... when earlier
 * copies exist), and writes that path into copy_path (at most size bytes,
 * always terminated; "" on failure); TC_ERR_FILE when the copy cannot be
 * made. One copy per damage: when an earlier copy holds the same bytes, its
 * name is given and no new file is made. A copy is written under a
 * temporary name and then given its final name, so no copy is ever seen
 * cut.
 * A tc_history_check runs the same check on a connection of its own, opened
 * read-only on the file at path_utf8, so that it can run on another thread
 * while the file's handle is used (the handle's own writes then wait for
 * it, as for any other reader): open it (TC_ERR_DATABASE when the file
 * cannot be opened), run it on any one thread at a time (statuses as quick_check),
 * and close it once no run is in progress. check_stop may be called from
 * any thread while it is open: a run in progress ends within milliseconds
 * with TC_ERR_DATABASE and no damage, and later runs do the same at once.
 * check_prepare, on the check's thread after a run that found no damage,
 * builds what the analyses keep beside the sessions (the per-day totals)
 * on a writing connection of its own, so that the first analysis need not:
 * it holds the write lock for a few tens of milliseconds at a time, so a
 * save waits no longer than that; a read-only file is left as it is, and
 * when the file is locked elsewhere the rest is left to the first analysis
 * (an analysis made meanwhile builds or reads what is still missing, as
 * without it, so nothing is missing from a view). TC_OK, TC_ERR_MEMORY,
 * TC_ERR_DATABASE when it failed or was stopped (check_stop ends it within
 * tens of milliseconds). */
int tc_history_quick_check(tc_history *h, int *damaged);
typedef struct tc_history_check tc_history_check;
int tc_history_check_open(tc_history_check **out, const char *path_utf8);
int tc_history_check_run(tc_history_check *c, int *damaged);
int tc_history_check_prepare(tc_history_check *c);
void tc_history_check_stop(tc_history_check *c);
void tc_history_check_close(tc_history_check *c);
int tc_history_keep_copy(tc_history *h, char *copy_path, size_t size);

/* Kept sessions: a finished session that cannot be saved to the history
 * at history_path (a lock held elsewhere, a read-only or damaged file) is
 * kept whole, with its compositions (count of them, may be 0) and input
 * method, in a small history file of its own beside it, "<history>.kept";
 * journal gets that file's name once the session is in it (at most size
 * bytes, "" on failure; may be null). Statuses as tc_history_open and
 * tc_history_save_composed. save_kept moves every kept session into the
 * open history h, exactly once whatever the moment of a kill (added to the
 * history and removed from the journal in one transaction across the two
 * files), then removes the journal; *saved (may be null) gets the number
 * moved. TC_OK also when nothing was kept; TC_ERR_DATABASE when the move
 * failed (everything then stays kept for a later try). */
int tc_history_keep_session(const char *history_path, const tc_save_info *info, const tc_session *s,
                            const tc_composition *compositions, size_t count, char *journal,
                            size_t size);
int tc_history_save_kept(tc_history *h, uint64_t *saved);
/* tc_history_keep_session with each composition's keys beside it (as
 * tc_history_save_composed_keys; null keys: none), which save_kept moves
 * into the history with the session. */
int tc_history_keep_session_keys(const char *history_path, const tc_save_info *info,
                                 const tc_session *s, const tc_composition *compositions,
                                 const tc_composition_keys *keys, size_t count, char *journal,
                                 size_t size);

/* Releases an array returned by the queries above; accepts none. */
void tc_history_free(void *array);

/* Export of every session to a file created or replaced at the UTF-8 path:
 * CSV (byte-order mark, CR LF lines, header in the display language) or
 * JSON (with every session's exercises and events). Both stream row by row
 * into a new file beside the destination that replaces it only when
 * complete, so on any failure an earlier file of that name stays as it was.
 * TC_ERR_FILE when the file cannot be created, written or finished, or when
 * it is the history's own file (tc_history_is_own_file); TC_ERR_DATABASE
 * when reading fails, or when the sessions do not come in increasing id
 * order (a damaged file). */
int tc_history_export_csv(tc_history *h, const char *path_utf8);
int tc_history_export_json(tc_history *h, const char *path_utf8);

/* 1 when the UTF-8 path names the history's database file, one of its
 * journals or the journal of kept sessions, directly or through a link (same
 * device and inode), or by name in the history's folder while the file is
 * missing; else 0. */
int tc_history_is_own_file(tc_history *h, const char *path_utf8);

#ifdef __cplusplus
}
#endif

#endif
