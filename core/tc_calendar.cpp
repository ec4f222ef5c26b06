/* The practice calendar: day totals from the history and streaks.
 *
 * Sessions are stored with started_at in UTC ("YYYY-MM-DDTHH:MM:SSZ"), so a
 * local day is a range of UTC texts that depends on the time zone. The day
 * totals read the rows of a slightly wider UTC range in started_at order
 * through the index sessions_day (started_at, elapsed_ms), which holds both
 * figures, and place each on its local day here: the time zone's offset is
 * asked once per quarter hour of UTC (offsets change only on such
 * boundaries), not once per row.
 *
 * Relies on tc_history's connection (tc_history_db). Keeps no state. */
#include "tc_calendar.h"

#include "tc_history_internal.h"
#include "tc_message.h"

#include <sqlite3.h>

#include <cstring>
#include <ctime>

namespace
{

using tc::Stmt;

constexpr int64_t kDaySeconds = 86400;
/* Local time lies at most 14 hours (and a little for history) from UTC. */
constexpr int64_t kZoneMargin = 16 * 3600;
constexpr uint32_t kMaxDays = 100000;
constexpr int64_t kOffsetStep = 900;

/* Days since 1970-01-01 of a proleptic Gregorian date. */
int64_t days_from_civil(int64_t y, int64_t m, int64_t d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int64_t floor_div(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

/* The zone's offset from UTC in seconds at a time (0 when unknown). */
int64_t zone_offset(int64_t unix_seconds)
{
    time_t t = static_cast<time_t>(unix_seconds);
    struct tm tm;
    if (localtime_r(&t, &tm) == nullptr)
        return 0;
    const int64_t local =
        days_from_civil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) * kDaySeconds +
        tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    return local - unix_seconds;
}

/* Seconds since 1970 of a stored started_at text; false for another form. */
bool parse_utc(const unsigned char *s, int n, int64_t *out)
{
    if (s == nullptr || n != 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' ||
        s[16] != ':' || s[19] != 'Z')
        return false;
    auto num = [s](int at, int len, int64_t *v) {
        int64_t r = 0;
        for (int i = at; i < at + len; i++) {
            if (s[i] < '0' || s[i] > '9')
                return false;
            r = r * 10 + (s[i] - '0');
        }
        *v = r;
        return true;
    };
    int64_t y, mo, d, h, mi, se;
    if (!num(0, 4, &y) || !num(5, 2, &mo) || !num(8, 2, &d) || !num(11, 2, &h) ||
        !num(14, 2, &mi) || !num(17, 2, &se))
        return false;
    *out = days_from_civil(y, mo, d) * kDaySeconds + h * 3600 + mi * 60 + se;
    return true;
}

/* The local day of a UTC time, asking the zone once per quarter hour. */
class DayOf
{
  public:
    int64_t operator()(int64_t unix_seconds)
    {
        const int64_t step = floor_div(unix_seconds, kOffsetStep);
        if (!known_ || step != step_) {
            step_ = step;
            offset_ = zone_offset(step * kOffsetStep);
            known_ = true;
        }
        return floor_div(unix_seconds + offset_, kDaySeconds);
    }

  private:
    bool known_ = false;
    int64_t step_ = 0;
    int64_t offset_ = 0;
};

// clang-format off
constexpr const char *kFirstRow =
    "SELECT MIN(started_at)"
    " FROM sessions"
    " WHERE elapsed_ms >= ?1;";
// clang-format on

} // namespace

extern "C" {

int64_t tc_local_day(int64_t unix_seconds)
{
    return floor_div(unix_seconds + zone_offset(unix_seconds), kDaySeconds);
}

void tc_day_date(int64_t day, int32_t *year, int32_t *month, int32_t *mday, int32_t *weekday)
{
    /* civil_from_days */
    const int64_t z = day + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    if (year)
        *year = static_cast<int32_t>(yoe + era * 400 + (m <= 2));
    if (month)
        *month = static_cast<int32_t>(m);
    if (mday)
        *mday = static_cast<int32_t>(d);
    if (weekday)
        *weekday = static_cast<int32_t>(floor_div(day + 4, 7) * -7 + day + 4);
}

int tc_history_day_totals(tc_history *h, int64_t first_day, uint32_t count, int64_t *elapsed_ms)
{
    if (h == nullptr || (elapsed_ms == nullptr && count > 0) || count > kMaxDays)
        return TC_ERR_ARGUMENT;
    if (count == 0)
        return TC_OK;
    std::memset(elapsed_ms, 0, count * sizeof *elapsed_ms);
    sqlite3 *db = tc_history_db(h);
    char lo[32], hi[32];
    tc::format_utc(first_day * kDaySeconds - kZoneMargin, lo);
    tc::format_utc((first_day + count) * kDaySeconds + kZoneMargin, hi);
    /* SQLite takes the covering index sessions_day; a file opened
     * read-only that lacks it is read through sessions_started or the
     * table, only slower. */
    Stmt st(db, tc::kDayTotalsSql);
    if (!st)
        return TC_ERR_DATABASE;
    st.text(1, lo);
    st.text(2, hi);
    st.integer(3, TC_HISTORY_MIN_ELAPSED_MS);
    DayOf day_of;
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
        int64_t t;
        if (!parse_utc(sqlite3_column_text(st, 0), sqlite3_column_bytes(st, 0), &t))
            continue;
        const int64_t i = day_of(t) - first_day;
        if (i >= 0 && i < count)
            elapsed_ms[i] += sqlite3_column_int64(st, 1);
    }
    if (rc != SQLITE_DONE) {
        std::memset(elapsed_ms, 0, count * sizeof *elapsed_ms);
        return TC_ERR_DATABASE;
    }
    return TC_OK;
}

int tc_history_first_day(tc_history *h, int64_t *day, int32_t *has)
{
    if (h == nullptr || day == nullptr || has == nullptr)
        return TC_ERR_ARGUMENT;
    *day = 0;
    *has = 0;
    Stmt st(tc_history_db(h), kFirstRow);
    if (!st)
        return TC_ERR_DATABASE;
    st.integer(1, TC_HISTORY_MIN_ELAPSED_MS);
    if (st.step() != SQLITE_ROW)
        return TC_ERR_DATABASE;
    int64_t t;
    if (parse_utc(sqlite3_column_text(st, 0), sqlite3_column_bytes(st, 0), &t)) {
        *day = tc_local_day(t);
        *has = 1;
    }
    return TC_OK;
}

void tc_streaks_of(const int64_t *elapsed_ms, size_t count, tc_streaks *out)
{
    if (out == nullptr)
        return;
    out->current = 0;
    out->longest = 0;
    if (elapsed_ms == nullptr)
        return;
    int32_t run = 0;
    for (size_t i = 0; i < count; i++) {
        run = elapsed_ms[i] > 0 ? run + 1 : 0;
        if (run > out->longest)
            out->longest = run;
    }
    /* Today without practice yet: yesterday's run still stands. */
    if (count > 0 && elapsed_ms[count - 1] == 0) {
        run = 0;
        for (size_t i = count - 1; i-- > 0 && elapsed_ms[i] > 0;)
            run++;
    }
    out->current = run;
}

} // extern "C"
