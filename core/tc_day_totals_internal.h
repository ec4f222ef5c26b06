/* Internal: the history's day totals, which let the weak-spot and speed
 * analyses read whole days as one row per condition instead of every
 * keystroke (not part of the public interface; C++ only).
 *
 * The table TC_DAY_TOTALS keeps, per UTC day of the sessions' start
 * (substr(started_at, 1, 10)), set and input method, the number of
 * sessions, the sum of their ids and two blobs: the weak-spot counts and
 * the speed counts of the day's events, each written and read by its own
 * analysis (tc_weak.cpp, tc_speed.cpp) in the varint form of Bytes below.
 * It is added when absent and filled from the events on first use, each
 * save brings its day's row up to date in the save's transaction, and a
 * row whose session count or id sum no longer matches its sessions (a
 * session written by a program that does not know the table) is built
 * again from the events. A file that cannot be written, or whose sessions
 * the table cannot cover, is analysed from its events as before.
 *
 * The blobs' form is that of this table: a change of what either blob
 * holds takes a table of a new name, so that no program reads rows of a
 * form it does not know (programs of either form then keep a table each).
 * Form 2 (table day_totals_2) added the weak kana and the speed of kana and
 * kana pairs; the table of form 1 (day_totals) is left to the programs
 * that read it. */
#ifndef TC_DAY_TOTALS_INTERNAL_H
#define TC_DAY_TOTALS_INTERNAL_H

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>

#include "tc_alloc.h"
#include "tc_history.h"
#include "tc_message.h"

/* The table's name, of the blobs' form 2. */
#define TC_DAY_TOTALS "day_totals_2"

namespace tc
{

/* ---- the blobs' encoding ------------------------------------------------ */

/* A growable byte buffer written as unsigned LEB128 varints; `failed` once
 * an allocation failed (every later put is then ignored). */
struct Bytes {
    uint8_t *data = nullptr;
    size_t size = 0, cap = 0;
    bool failed = false;

    Bytes() = default;
    Bytes(const Bytes &) = delete;
    Bytes &operator=(const Bytes &) = delete;
    ~Bytes() { mem_free(data); }

    void put(uint64_t v);
    /* Zigzag, so that small negative numbers stay short. */
    void put_signed(int64_t v) { put((uint64_t(v) << 1) ^ uint64_t(v >> 63)); }
    void put_raw(const void *bytes, size_t n);
};

/* Reads what Bytes wrote; `bad` once the bytes ran out or a varint was
 * malformed (every later read then gives 0). */
struct BytesReader {
    const uint8_t *p, *end;
    bool bad = false;

    BytesReader(const void *bytes, size_t n)
        : p(static_cast<const uint8_t *>(bytes)), end(p + (bytes ? n : 0))
    {
    }
    uint64_t get();
    int64_t get_signed()
    {
        const uint64_t v = get();
        return int64_t(v >> 1) ^ -int64_t(v & 1);
    }
    /* The next `n` bytes, or null (and `bad`) when fewer are left. */
    const uint8_t *raw(uint64_t n);
    bool done() const { return !bad && p == end; }
};

/* ---- which sessions a scan reads ---------------------------------------- */

/* The sessions whose events an analysis's scan reads:
 *   PERIOD   every session started at or after `previous` (TC_EVENTS_OF_PERIOD);
 *   DAY      those of them whose start is on UTC day `day` (the first ten
 *            characters of started_at), before `next_day` (null: no bound).
 * Sessions started at or after `current` are of the current period; set and
 * input method filter as in TC_EVENTS_OF_PERIOD (null: any). */
enum EventsOf { EVENTS_OF_PERIOD, EVENTS_OF_DAY, EVENTS_OF_KINDS };

struct EventRange {
    EventsOf of = EVENTS_OF_PERIOD;
    const char *current = "", *previous = "";
    const char *set_id = nullptr, *input_method = nullptr;
    const char *day = nullptr, *next_day = nullptr;
};

/* Binds ?1 to ?4 (PERIOD) or ?1 to ?6 (DAY) of an event statement of the
 * range's kind; false when a binding failed. */
bool bind_range(sqlite3_stmt *st, const EventRange &r);

/* ---- the table ----------------------------------------------------------- */

/* Which analysis's blob. */
enum DayPart { DAY_WEAK, DAY_SPEED };

/* Makes the day totals agree with the sessions, building what is missing or
 * no longer matches; *usable tells whether the analyses may read them.
 * TC_OK (also when they cannot be used: a read-only file, a lock held
 * elsewhere, sessions the table cannot cover), TC_ERR_MEMORY, or
 * TC_ERR_DATABASE when a statement failed. */
int day_totals_ready(tc_history *h, bool *usable);

/* Test hook: false makes day_totals_ready find the totals unusable, so the
 * analyses read every event, as on a file that cannot be written; true (the
 * default) again. Not thread-safe, like mem_fail_after. */
void day_totals_allow(bool allowed);

/* Inside a save's transaction, after session `id` (`s`, with its
 * compositions) and its events were written: brings the row of its day up
 * to date, counting the session from memory. Nothing when the file has
 * no day totals; a failure leaves the row as it was, which the next check
 * finds (its session count no longer matches) and builds again. */
void day_totals_saved(sqlite3 *db, int64_t id, const tc_session *s,
                      const tc_composition *compositions, size_t composition_count);

/* One analysis's whole days of a period from the day totals: every row of
 * `set_id` and `input_method` (null: any) whose day is after `previous_day`
 * and is not `current_day`; current() tells whether the row's day is after
 * `current_day`. With a null `previous_day`, every row, all current. */
class DayRows
{
  public:
    DayRows(sqlite3 *db, DayPart part);
    ~DayRows();
    DayRows(const DayRows &) = delete;
    DayRows &operator=(const DayRows &) = delete;
    bool bind(const char *set_id, const char *input_method, const char *current_day,
              const char *previous_day);
    /* SQLITE_ROW, SQLITE_DONE, or SQLite's error code. */
    int step();
    const void *blob() const;
    size_t blob_size() const;
    bool current() const;

  private:
    sqlite3 *db;
    DayPart part;
    sqlite3_stmt *st = nullptr; /* prepared by bind */
};

/* The days a period's cutoffs cut through: the day of the cutoff text
 * `current` (its first ten characters) and a bound above every text that
 * starts with it, from the day after `current_unix` (null when none is
 * sure: the scan then has no bound), and the same for `previous`. */
struct PeriodDays {
    char current_day[16], previous_day[16];
    const char *current_next, *previous_next; /* into the buffers, or null */
    char current_buf[32], previous_buf[32];
};
void period_days(const char *current, int64_t current_unix, const char *previous,
                 int64_t previous_unix, PeriodDays *out);

/* A period's analysis from the day totals (tc_weak.cpp, tc_speed.cpp):
 * every whole day's row of `part` goes to add(blob, size, current), then
 * the days the period's cutoffs cut through (the cutoff texts of
 * `period`, "" for none, of the instants `current_unix` and
 * `previous_unix`) go to scan(days, count) as EVENTS_OF_DAY ranges, the
 * current period's day first. Returns the first status other than TC_OK,
 * TC_ERR_DATABASE when the rows could not be read, else scan's status. */
template <typename AddDay, typename ScanDays>
int gather_period_days(sqlite3 *db, DayPart part, const EventRange &period, int64_t current_unix,
                       int64_t previous_unix, AddDay &&add, ScanDays &&scan)
{
    PeriodDays d{};
    period_days(period.current, current_unix, period.previous, previous_unix, &d);
    const bool cut_current = period.current[0] != '\0';
    const bool cut_previous = period.previous[0] != '\0';
    {
        DayRows rows(db, part);
        if (!rows.bind(period.set_id, period.input_method, cut_current ? d.current_day : nullptr,
                       cut_previous ? d.previous_day : nullptr))
            return TC_ERR_DATABASE;
        int rc;
        while ((rc = rows.step()) == SQLITE_ROW) {
            const int st = add(rows.blob(), rows.blob_size(), rows.current());
            if (st != TC_OK)
                return st;
        }
        if (rc != SQLITE_DONE)
            return TC_ERR_DATABASE;
    }
    EventRange days[2];
    size_t count = 0;
    const auto cut = [&](const char *day, const char *next_day) {
        EventRange &r = days[count++];
        r = period;
        r.of = EVENTS_OF_DAY;
        r.day = day;
        r.next_day = next_day;
    };
    if (cut_current)
        cut(d.current_day, d.current_next);
    if (cut_previous)
        cut(d.previous_day, d.previous_next);
    return scan(static_cast<const EventRange *>(days), count);
}

} // namespace tc

#endif
