/* Internal: the weak-spot analysis's event rows, shared with its benchmark
 * and with the test that proves they are the rows, in the same order, of
 * the single statement they replaced (not part of the public interface;
 * C++ only). */
#ifndef TC_WEAK_INTERNAL_H
#define TC_WEAK_INTERNAL_H

#include "tc_day_totals_internal.h"
#include "tc_events_internal.h"
#include "tc_history_internal.h"
#include "tc_table_internal.h"
#include "tc_weak.h"

#include <cstddef>
#include <cstdint>

typedef struct tc_romaji tc_romaji;

namespace tc
{

/* Every character input and backspace of a period's sessions
 * (TC_EVENTS_OF_PERIOD), with the session's judge and whether the session
 * is in the current period (started at or after ?1). The columns are those
 * of weak_event_column. */
// clang-format off
#define TC_WEAK_EVENT_COLUMNS \
    "SELECT e.session_id, e.problem_seq, e.pos, e.expected, e.actual, e.kind, e.correct," \
    " s.judge, s.started_at >= ?1, e.seq, s.input_method"
constexpr const char *kWeakEventsSql = TC_WEAK_EVENT_COLUMNS TC_EVENTS_OF_PERIOD;
/* The same rows of one day's sessions (EventRange). */
constexpr const char *kWeakEventsSqlOf[EVENTS_OF_KINDS] = {
    kWeakEventsSql,
    TC_WEAK_EVENT_COLUMNS TC_EVENTS_OF_DAY};

/* The exercise of one presentation: its id, its text as written, the text
 * the events' places index (the spelling taken where it was stored, else
 * the text), and the kana of a romaji presentation (its reading where it
 * was stored, else the text: kana, or an older row's guide, which the weak
 * kana read back). The second form serves a file without the spelling
 * columns. */
constexpr const char *kWeakProblemSql =
    "SELECT problem_id, text, COALESCE(typed, text), COALESCE(reading, text)"
    " FROM session_problems WHERE session_id = ?1 AND seq = ?2;";
constexpr const char *kWeakProblemOlderSql =
    "SELECT problem_id, text, text, text FROM session_problems WHERE session_id = ?1 AND seq = ?2;";

/* The events of one session that its compositions mark as conversion
 * misses, and the same question for one event. */
constexpr const char *kWeakMissSeqsSql =
    "SELECT miss_seq FROM compositions WHERE session_id = ?1 AND miss_seq IS NOT NULL;";
constexpr const char *kWeakIsMissSql =
    "SELECT EXISTS(SELECT 1 FROM compositions WHERE session_id = ?1 AND miss_seq = ?2);";
// clang-format on

enum weak_event_column {
    WEAK_SESSION,
    WEAK_PROBLEM_SEQ,
    WEAK_POS,
    WEAK_EXPECTED,
    WEAK_ACTUAL,
    WEAK_KIND,
    WEAK_CORRECT,
    WEAK_JUDGE,
    WEAK_CURRENT,
    WEAK_SEQ,
    WEAK_INPUT
};

/* The analysis's rows: each event of kWeakEventsSql whose presentation has
 * an exercise row, with that exercise (an inner join, as the single
 * statement had it), and on request whether a composition marks the event
 * as a conversion miss. The exercise is looked up once per run of events of
 * one presentation and the conversion misses once per session, where the
 * single statement looked both up for every event.
 *
 * Invariants: after step() returns SQLITE_ROW, event() is on that row and
 * problem() on its exercise's row; both stay there until the next step(). */
class WeakEvents
{
  public:
    /* `conversions`: also prepare the conversion-miss lookups, which a file
     * without the compositions table cannot answer (conversions() false). */
    WeakEvents(sqlite3 *db, bool conversions, EventsOf of = EVENTS_OF_PERIOD);
    ~WeakEvents();
    WeakEvents(const WeakEvents &) = delete;
    WeakEvents &operator=(const WeakEvents &) = delete;

    /* The event and exercise statements are ready. */
    bool ok() const { return events && problems; }
    bool conversions() const { return miss_seqs && is_miss; }
    /* Binds ?1 to ?4 of kWeakEventsSql (null texts stay unbound: no filter). */
    bool bind(const char *current, const char *previous, const char *set_id,
              const char *input_method);
    /* Binds the statement of the range's kind (the one constructed). */
    bool bind(const EventRange &range);
    /* SQLITE_ROW, SQLITE_DONE, or SQLite's error code. */
    int step();
    sqlite3_stmt *event() const { return events; }
    /* Column 0 the exercise's id, 1 its text as written, 2 the text the
     * events' places index, 3 the kana of a romaji presentation. */
    sqlite3_stmt *problem() const { return problems; }
    /* 1 when a composition of the row's session marks the row's event as a
     * conversion miss, 0 when none does, -1 when the lookup failed; only
     * when conversions() is true. */
    int conversion();

  private:
    int find_problem();
    bool load_misses(int64_t session);

    Stmt events, problems;
    Stmt miss_seqs, is_miss; /* not prepared without `conversions` */
    /* The presentation problem() is on: its session and exercise place
     * (only kept when the place is an integer), and whether it has a row. */
    bool problem_known = false, problem_found = false;
    int64_t problem_session = 0, problem_seq = 0;
    /* The conversion misses of session `miss_session`, when `misses_known`;
     * `misses_exact` is false when one of them is not an integer, and each
     * event of that session is then asked on its own. */
    bool misses_known = false, misses_exact = true;
    int64_t miss_session = 0;
    int64_t *misses = nullptr;
    size_t miss_count = 0, miss_cap = 0;
};

/* The weak-spot counts of the events of `range`, all as one period, added
 * to `old` (a blob this function wrote, or null) and written into `out` as
 * a day-totals blob (tc_day_totals_internal.h); the analysis adds such
 * blobs to what it gathers. TC_OK, TC_ERR_MEMORY, or TC_ERR_DATABASE (also
 * for an `old` it cannot read). */
int weak_day_totals(sqlite3 *db, const EventRange &range, const void *old, size_t old_size,
                    Bytes &out);
/* The same for session `s` as it is being saved under `id` with its
 * compositions, from memory: what weak_day_totals would give for the
 * stored session, without reading it back (`input_method` as the session
 * row stores it); `spellings` as
 * tc::spelling_columns says of the file (the save stores by it). */
int weak_session_totals(const tc_session *s, int64_t id, const char *input_method, bool spellings,
                        const tc_composition *compositions, size_t composition_count,
                        const void *old, size_t old_size, Bytes &out);

/* The text the history stores as the kana of presentation `seq` of a
 * session being saved (the reading of an exercise named as written, else
 * its text; COALESCE(reading, text) of the stored row): `spellings` as
 * tc::spelling_columns says of the file. Null when there is none. */
const char *session_kana_text(const tc_session *s, uint32_t seq, bool spellings);

/* A small kana that joins the kana before it into one spelling (しゃ), in
 * hiragana or katakana. */
bool joins_before(uint32_t cp);

/* The kana a code point counts as: hiragana for hiragana and katakana, ー,
 * or 0 for anything else. */
uint32_t kana_of(uint32_t cp);

/* Charges the keys of romaji presentations to the kana they spelt
 * (tc_weak_kana.cpp): begin() at each presentation, key() and backspace()
 * for each of its events in order, count() for each key that is a try.
 *
 * Invariant: `matcher` is null, or a matcher of the `kana` buffer with at
 * most `typed_len` letters typed. */
class KanaTally
{
  public:
    KanaTally() = default;
    ~KanaTally();
    KanaTally(const KanaTally &) = delete;
    KanaTally &operator=(const KanaTally &) = delete;

    /* How a session was typed: its keys have no kana, are romaji keys, or
     * are kana keys (judged against key caps, が as か and ゛). */
    enum Input { OTHER, ROMAJI, KANA_KEYS };
    /* The Input of a session by its stored input method (null: OTHER). */
    static Input input_of(const char *input_method);
    /* A new presentation whose kana are stored as `stored` (UTF-8, `bytes`
     * long: kana, or the guide typed, or the key caps), in a session typed
     * as `input`, keeping errors or not; false when memory ran out. */
    bool begin(Input input, const char *stored, size_t bytes, bool keep_errors);
    /* A key `actual` at position `pos` of the session's expected text that
     * the session judged `correct` or not: `unit` gets the kana it counts
     * on ({0, 0}: none) and `start` (when given) the index of that kana's
     * first kana or key cap in the presentation, which tells two of the
     * same kana apart (SIZE_MAX with none). False when memory ran out. */
    bool key(uint32_t actual, uint64_t pos, bool correct, uint32_t unit[2],
             size_t *start = nullptr);
    void backspace();
    /* A try on `unit` in the current period or the previous one. */
    bool count(const uint32_t unit[2], bool current, bool miss);
    /* `tries` tries with `missed` misses on `unit` (a day's totals). */
    bool add(const uint32_t unit[2], bool current, int64_t tries, int64_t missed);
    /* The records gathered so far, in no order. */
    const tc_weak_kana *gathered(size_t *n) const
    {
        *n = record_count;
        return records;
    }
    /* Hands the records, sorted, to `out`. */
    void take(tc_weak_kana_report *out);

  private:
    tc_romaji *matcher = nullptr;
    uint32_t *text = nullptr; /* the stored text, decoded */
    size_t text_cap = 0, text_len = 0;
    bool caps = false;        /* `text` holds the key caps of a kana-key session */
    uint32_t *kana = nullptr; /* the presentation's kana, the matcher's text */
    size_t kana_cap = 0;
    size_t typed_len = 0; /* characters the session's typed text holds */
    bool keep_errors = false;
    id_table ids;
    tc_weak_kana *records = nullptr;
    size_t record_count = 0, record_cap = 0;
    int64_t attempts = 0, misses = 0;
};

} // namespace tc

#endif
