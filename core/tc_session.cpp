/* The typing session engine.
 *
 * A session judges every typed code point and backspace against the current
 * exercise, keeps the typed text of that exercise, counts attempts, misses
 * and corrections, records every accepted input as an event, and measures
 * time from the caller's monotonic clock (with an optional time limit and an
 * optional pause between exercises). It never reads a clock itself.
 *
 * Invariants between calls:
 *   1. typed_len <= typed_cap, event_count <= event_cap,
 *      problem_count <= problem_cap.
 *   2. Events are never removed before tc_session_free; arrays only grow.
 *   3. In TC_JUDGE_STRICT every kept code point is correct, so the typed text is
 *      always a prefix of the exercise.
 *   4. problem_done implies problem_active and typed == expected.
 *   5. An input refused with TC_ERR_STATE leaves no event and changes no counter,
 *      except the input that finds the time limit reached: it sets finished.
 *   6. Arrays are replaced only after a successful (re)allocation, so
 *      TC_ERR_MEMORY leaves the session consistent.
 *
 * States and the functions that move between them (assert_session_ok checks
 * the invariants after each of them in debug builds):
 *
 *   created --tc_session_set_problem--> exercise active
 *   exercise active --tc_session_set_problem--> exercise active (the next one)
 *   exercise active --tc_session_input_cp (or _utf8) types the last code
 *                     point correctly--> exercise complete
 *   exercise active --tc_session_input_cp, tc_session_backspace--> exercise
 *                     active (typed text and counters change)
 *   exercise active --tc_session_replace_rest--> exercise active (the
 *                     untyped rest of the expected text respelt)
 *   exercise active --tc_session_start_clock--> exercise active (the clock
 *                     runs, or a pause between exercises ends; nothing
 *                     recorded)
 *   exercise complete --tc_session_set_problem--> exercise active
 *   any state --tc_session_finish, or tc_session_input_cp/_backspace/
 *               _start_clock at or after the time limit--> finished (no
 *               more input or exercises)
 *
 * The clock starts with the first character or backspace input (or
 * tc_session_start_clock), not when an exercise is set. */
#include "tc_session.h"

#include "tc_alloc.h"
#include "tc_events_internal.h"
#include "tc_message.h"
#include "tc_text.h"
#include "tc_text_internal.h"

#include <cassert>
#include <cstring>

namespace tc
{

/* An exercise as written, for a presentation whose expected text was
 * derived from it (tc_session_set_problem_written), and the expected text
 * as it stood when the presentation ended (null while it is the current
 * one). All owned; all null when the presentation was not named. */
struct written {
    char *text, *reading;
    uint64_t id;
    uint32_t *spelling;
    size_t spelling_len;
};

} // namespace tc

struct tc_session {
    int32_t mode;            /* TC_JUDGE_STRICT or TC_JUDGE_FREE, as created */
    uint32_t time_limit_ms;  /* 0 for none; fixed once started */
    int32_t started;         /* 1 from the first input, when the clock starts */
    uint64_t start_ms;       /* caller's clock at the start, moved on by pauses */
    uint32_t last_t_ms;      /* elapsed time of the last recorded input */
    int32_t finished;        /* 1 after tc_session_finish or a time-up input */
    uint32_t elapsed_ms;     /* the final elapsed time, once finished */
    int32_t pause_between;   /* 1: the clock pauses between exercises */
    int32_t paused;          /* 1 from a completion to the next input (pause_between) */
    uint64_t pause_start_ms; /* caller's clock when the pause began */

    uint32_t *expected;     /* code points of the current exercise (owned) */
    size_t expected_len;    /* their count, >= 1 once an exercise is set */
    size_t expected_cap;    /* entries allocated; a replaced rest may grow it */
    int32_t problem_active; /* 1 once the first exercise is set */
    int32_t problem_done;   /* 1 when the current exercise is typed complete */
    uint32_t problem_count; /* exercises given so far, current one included */
    char **problem_texts;   /* UTF-8 text of each exercise given (owned) */
    uint64_t *problem_ids;  /* tc_problem_id of each of those texts */
    tc::written *written;   /* each exercise as written, when it was named */
    size_t problem_cap;     /* capacity of the three problem arrays */

    uint32_t *typed;             /* typed code points of the current exercise */
    size_t typed_len, typed_cap; /* their count and the array's capacity */

    tc_event *events; /* every recorded input, oldest first */
    size_t event_count, event_cap;

    uint32_t attempts;         /* character inputs judged */
    uint32_t correct_attempts; /* of those, the correct ones */
    uint32_t misses;           /* of those, the wrong ones */
    uint32_t corrections;      /* backspaces recorded */
    uint32_t after_slip;       /* inputs recorded while a wrong one stood (not judged) */
    uint32_t completed;        /* exercises typed complete */
    uint32_t completed_chars;  /* code points of the completed exercises */
};

namespace
{

constexpr uint64_t kMaxU32 = 4294967295u;
constexpr uint64_t kPauseGraceMs = 1000; /* counted part of a gap between exercises */

inline uint64_t diff0(uint64_t a, uint64_t b)
{
    return a > b ? a - b : 0;
}

inline uint32_t cap32(uint64_t v)
{
    return v > kMaxU32 ? static_cast<uint32_t>(kMaxU32) : static_cast<uint32_t>(v);
}

void drop_written(tc::written &w)
{
    tc::mem_free(w.text);
    tc::mem_free(w.reading);
    tc::mem_free(w.spelling);
    w = tc::written{};
}

/* A copy of the zero-terminated `text`, or null when memory runs out. */
char *copy_text(const char *text)
{
    const size_t n = std::strlen(text);
    auto *copy = static_cast<char *>(tc::mem_malloc(n + 1));
    if (copy != nullptr)
        std::memcpy(copy, text, n + 1);
    return copy;
}

/* Elapsed time at `now` of a started, unfinished session. */
uint32_t running_elapsed(const tc_session *s, uint64_t now)
{
    uint64_t e;
    if (s->paused) {
        uint64_t gap = diff0(now, s->pause_start_ms);
        e = diff0(s->pause_start_ms, s->start_ms) + (gap < kPauseGraceMs ? gap : kPauseGraceMs);
    } else {
        e = diff0(now, s->start_ms);
    }
    if (s->time_limit_ms != 0 && e > s->time_limit_ms)
        e = s->time_limit_ms;
    return cap32(e);
}

/* Runs before every character input and backspace is recorded: starts the
 * clock, compensates a pause, and enforces the time limit (TC_ERR_STATE, with
 * the session finished). */
int clock_step(tc_session *s, uint64_t now, uint32_t *t)
{
    if (!s->started) {
        s->started = 1;
        s->start_ms = now;
    } else if (s->paused) {
        uint64_t gap = diff0(now, s->pause_start_ms);
        if (gap > kPauseGraceMs)
            s->start_ms += gap - kPauseGraceMs;
        s->paused = 0;
    }
    uint64_t e = diff0(now, s->start_ms);
    if (s->time_limit_ms != 0 && e >= s->time_limit_ms) {
        s->finished = 1;
        s->elapsed_ms = s->time_limit_ms;
        return TC_ERR_STATE;
    }
    *t = cap32(e);
    return TC_OK;
}

bool push_event(tc_session *s, const tc_event &ev)
{
    if (!tc::grow(s->events, s->event_cap, s->event_count + 1, 256))
        return false;
    s->events[s->event_count++] = ev;
    return true;
}

size_t correct_prefix(const tc_session *s)
{
    size_t n = s->typed_len < s->expected_len ? s->typed_len : s->expected_len;
    size_t i = 0;
    while (i < n && s->typed[i] == s->expected[i])
        i++;
    return i;
}

#ifndef NDEBUG
/* The invariants above, checked in debug builds. */
void assert_session_ok(const tc_session *s)
{
    assert(s->typed_len <= s->typed_cap);
    assert(s->event_count <= s->event_cap);
    assert(s->problem_count <= s->problem_cap);
    assert(s->attempts == s->correct_attempts + s->misses);
    assert(s->event_count == size_t{s->attempts} + s->corrections + s->after_slip);
    assert(s->event_count == 0 || s->events[s->event_count - 1].problem_seq < s->problem_count);
    assert(s->started || s->event_count == 0);
    assert(s->completed <= s->problem_count);
    if (s->problem_active)
        assert(s->expected != nullptr && s->expected_len > 0 && s->problem_count > 0);
    else
        assert(s->problem_count == 0 && !s->problem_done && s->typed_len == 0);
    if (s->mode == TC_JUDGE_STRICT && s->problem_active)
        assert(s->typed_len <= s->expected_len && correct_prefix(s) == s->typed_len);
    if (s->problem_done)
        assert(s->typed_len == s->expected_len && correct_prefix(s) == s->typed_len);
    assert(!s->finished || s->time_limit_ms == 0 || s->elapsed_ms <= s->time_limit_ms);
}
#else
inline void assert_session_ok(const tc_session *) {}
#endif

/* Checks the invariants when a mutating call returns, on every path. */
struct SessionCheck {
    const tc_session *s;
    ~SessionCheck()
    {
        if (s != nullptr)
            assert_session_ok(s);
    }
};

} // namespace

extern "C" {

tc_session *tc_session_new(int mode)
{
    auto *s = static_cast<tc_session *>(tc::mem_calloc(1, sizeof(tc_session)));
    SessionCheck check{s};
    if (s != nullptr)
        s->mode = mode;
    return s;
}

void tc_session_free(tc_session *s)
{
    if (s == nullptr)
        return;
    for (uint32_t i = 0; i < s->problem_count; i++) {
        tc::mem_free(s->problem_texts[i]);
        drop_written(s->written[i]);
    }
    tc::mem_free(s->problem_texts);
    tc::mem_free(s->problem_ids);
    tc::mem_free(s->written);
    tc::mem_free(s->expected);
    tc::mem_free(s->typed);
    tc::mem_free(s->events);
    tc::mem_free(s);
}

int tc_session_set_time_limit(tc_session *s, uint32_t limit_ms)
{
    SessionCheck check{s};
    if (s == nullptr)
        return TC_ERR_ARGUMENT;
    if (s->started)
        return TC_ERR_STATE;
    s->time_limit_ms = limit_ms;
    return TC_OK;
}

int tc_session_set_pause_between(tc_session *s, int flag)
{
    SessionCheck check{s};
    if (s == nullptr)
        return TC_ERR_ARGUMENT;
    s->pause_between = flag != 0 ? 1 : 0;
    return TC_OK;
}

int tc_session_set_problem(tc_session *s, const uint32_t *cps, size_t len)
{
    SessionCheck check{s};
    if (s == nullptr || cps == nullptr || len == 0)
        return TC_ERR_ARGUMENT;
    if (s->finished)
        return TC_ERR_STATE;
    if (s->problem_count == s->problem_cap) {
        size_t cap = s->problem_cap;
        size_t id_cap = s->problem_cap;
        size_t written_cap = s->problem_cap;
        /* All three arrays must grow; a first success that is not followed
         * by the others only leaves spare room, the recorded capacity
         * stays. */
        if (!tc::grow(s->problem_texts, cap, cap + 1, 32) ||
            !tc::grow(s->problem_ids, id_cap, id_cap + 1, 32) ||
            !tc::grow(s->written, written_cap, written_cap + 1, 32))
            return TC_ERR_MEMORY;
        s->problem_cap = cap;
    }
    if (len > (static_cast<size_t>(-1) - 1) / 4 || len > static_cast<size_t>(-1) / sizeof(uint32_t))
        return TC_ERR_MEMORY;
    auto *text = static_cast<char *>(tc::mem_malloc(len * 4 + 1));
    auto *copy = static_cast<uint32_t *>(tc::mem_malloc(len * sizeof(uint32_t)));
    if (text == nullptr || copy == nullptr) {
        tc::mem_free(text);
        tc::mem_free(copy);
        return TC_ERR_MEMORY;
    }
    size_t n = 0;
    for (size_t i = 0; i < len; i++)
        n += tc_utf8_encode(cps[i], text + n);
    text[n] = '\0';
    std::memcpy(copy, cps, len * sizeof(uint32_t));
    /* The spelling of the presentation that ends here is the expected text
     * it was left with. */
    if (s->problem_count > 0) {
        tc::written &last = s->written[s->problem_count - 1];
        if (last.text != nullptr) {
            last.spelling = s->expected;
            last.spelling_len = s->expected_len;
            s->expected = nullptr;
        }
    }

    s->problem_texts[s->problem_count] = text;
    s->written[s->problem_count] = tc::written{};
    s->problem_ids[s->problem_count] = tc_problem_id(text, n);
    tc::mem_free(s->expected);
    s->expected = copy;
    s->expected_len = len;
    s->expected_cap = len;
    s->problem_active = 1;
    s->problem_done = 0;
    s->typed_len = 0;
    s->problem_count++;
    return TC_OK;
}

int tc_session_replace_rest(tc_session *s, const uint32_t *cps, size_t len)
{
    if (s == nullptr || cps == nullptr || len == 0)
        return TC_ERR_ARGUMENT;
    if (!s->problem_active || s->problem_done || s->finished || s->typed_len > s->expected_len)
        return TC_ERR_STATE;
    const size_t keep = s->typed_len;
    if (len > static_cast<size_t>(-1) / sizeof(uint32_t) - keep)
        return TC_ERR_MEMORY;
    if (!tc::grow(s->expected, s->expected_cap, keep + len, 64))
        return TC_ERR_MEMORY;
    std::memmove(s->expected + keep, cps, len * sizeof(uint32_t));
    s->expected_len = keep + len;
    return TC_OK;
}

int tc_session_set_problem_written(tc_session *s, uint64_t id, const char *text_utf8,
                                   const char *reading_utf8)
{
    SessionCheck check{s};
    if (s == nullptr || !tc::valid_utf8_field(text_utf8, false) ||
        (reading_utf8 != nullptr && !tc::valid_utf8_field(reading_utf8, true)))
        return TC_ERR_ARGUMENT;
    if (!s->problem_active || s->finished)
        return TC_ERR_STATE;
    char *text = copy_text(text_utf8);
    char *reading = reading_utf8 != nullptr ? copy_text(reading_utf8) : nullptr;
    if (text == nullptr || (reading_utf8 != nullptr && reading == nullptr)) {
        tc::mem_free(text);
        tc::mem_free(reading);
        return TC_ERR_MEMORY;
    }
    tc::written &w = s->written[s->problem_count - 1];
    drop_written(w);
    w.text = text;
    w.reading = reading;
    w.id = id;
    return TC_OK;
}

const char *tc_session_problem_written(const tc_session *s, size_t index, uint64_t *id,
                                       const char **reading)
{
    const tc::written *w =
        s != nullptr && index < s->problem_count && s->written[index].text != nullptr
            ? &s->written[index]
            : nullptr;
    if (id != nullptr)
        *id = w != nullptr ? w->id : 0;
    if (reading != nullptr)
        *reading = w != nullptr ? w->reading : nullptr;
    return w != nullptr ? w->text : nullptr;
}

const uint32_t *tc_session_problem_spelling(const tc_session *s, size_t index, size_t *len)
{
    const uint32_t *cps = nullptr;
    size_t n = 0;
    if (tc_session_problem_written(s, index, nullptr, nullptr) != nullptr) {
        if (index + 1 == s->problem_count) {
            cps = s->expected;
            n = s->expected_len;
        } else {
            cps = s->written[index].spelling;
            n = s->written[index].spelling_len;
        }
    }
    if (len != nullptr)
        *len = n;
    return cps;
}

const uint32_t *tc_session_expected(const tc_session *s, size_t *len)
{
    if (s == nullptr || !s->problem_active) {
        if (len != nullptr)
            *len = 0;
        return nullptr;
    }
    if (len != nullptr)
        *len = s->expected_len;
    return s->expected;
}

int tc_session_start_clock(tc_session *s, uint64_t now_ms)
{
    if (s == nullptr)
        return TC_ERR_ARGUMENT;
    if (!s->problem_active || s->problem_done || s->finished)
        return TC_ERR_STATE;
    uint32_t t;
    return clock_step(s, now_ms, &t);
}

int tc_session_input_cp(tc_session *s, uint32_t cp, uint64_t now_ms)
{
    SessionCheck check{s};
    if (s == nullptr)
        return TC_ERR_ARGUMENT;
    if (!s->problem_active || s->problem_done || s->finished)
        return TC_ERR_STATE;
    uint32_t t;
    int st = clock_step(s, now_ms, &t);
    if (st != TC_OK)
        return st;

    const size_t pos = s->typed_len;
    const bool in_range = pos < s->expected_len;
    const uint32_t expected = in_range ? s->expected[pos] : 0;
    const bool correct = in_range && cp == expected;
    /* One slip, one miss: while a kept wrong character stands, the inputs
     * after it are recorded and kept but not judged again (tc_event_judged). */
    const bool judged = correct_prefix(s) == s->typed_len;
    tc_event ev{t,  s->problem_count - 1, static_cast<uint32_t>(pos),           expected,
                cp, TC_EVENT_CHAR,        static_cast<uint8_t>(correct ? 1 : 0)};
    if (!push_event(s, ev))
        return TC_ERR_MEMORY;
    s->last_t_ms = t;

    bool keep;
    if (!judged) {
        s->after_slip++;
        keep = true;
    } else if (correct) {
        s->attempts++;
        s->correct_attempts++;
        keep = true;
    } else {
        s->attempts++;
        s->misses++;
        keep = s->mode == TC_JUDGE_FREE;
    }
    if (keep) {
        if (!tc::grow(s->typed, s->typed_cap, s->typed_len + 1, 64))
            return TC_ERR_MEMORY;
        s->typed[s->typed_len++] = cp;
    }

    if (s->typed_len == s->expected_len && correct_prefix(s) == s->typed_len) {
        s->problem_done = 1;
        s->completed++;
        s->completed_chars += static_cast<uint32_t>(s->typed_len);
        if (s->pause_between && s->time_limit_ms == 0) {
            s->paused = 1;
            s->pause_start_ms = now_ms;
        }
    }
    return TC_OK;
}

int tc_session_input_utf8(tc_session *s, const char *bytes, size_t len, uint64_t now_ms)
{
    SessionCheck check{s};
    if (s == nullptr || (bytes == nullptr && len != 0))
        return TC_ERR_ARGUMENT;
    /* Typed text arrives in small pieces; longer text takes a heap buffer.
     * The count is in code points, not bytes: 300 bytes of kana fit here. */
    uint32_t small[256];
    size_t count = tc_utf8_decode(bytes, len, small, 256);
    if (count == 0)
        return TC_OK;
    uint32_t *cps = small;
    if (count > 256) {
        cps = static_cast<uint32_t *>(tc::mem_malloc(count * sizeof(uint32_t)));
        if (cps == nullptr)
            return TC_ERR_MEMORY;
        tc_utf8_decode(bytes, len, cps, count);
    }
    int st = TC_OK;
    for (size_t i = 0; i < count; i++) {
        const uint32_t misses_before = s->misses;
        st = tc_session_input_cp(s, cps[i], now_ms);
        if (st != TC_OK || s->problem_done)
            break;
        if (s->mode == TC_JUDGE_STRICT && s->misses != misses_before)
            break; /* stop on error: the rest of the text is dropped */
    }
    if (cps != small)
        tc::mem_free(cps);
    return st;
}

int tc_session_backspace(tc_session *s, uint64_t now_ms)
{
    SessionCheck check{s};
    if (s == nullptr)
        return TC_ERR_ARGUMENT;
    if (s->mode == TC_JUDGE_STRICT)
        return TC_OK;
    if (!s->problem_active || s->problem_done)
        return TC_ERR_STATE;
    if (s->typed_len == 0)
        return TC_OK;
    if (s->finished)
        return TC_ERR_STATE;
    uint32_t t;
    int st = clock_step(s, now_ms, &t);
    if (st != TC_OK)
        return st;
    const size_t pos = s->typed_len - 1;
    const uint32_t expected = pos < s->expected_len ? s->expected[pos] : 0;
    tc_event ev{t,        s->problem_count - 1, static_cast<uint32_t>(pos),
                expected, s->typed[pos],        TC_EVENT_BACKSPACE,
                0};
    if (!push_event(s, ev))
        return TC_ERR_MEMORY;
    s->last_t_ms = t;
    s->corrections++;
    s->typed_len--;
    return TC_OK;
}

void tc_session_finish(tc_session *s, uint64_t now_ms)
{
    SessionCheck check{s};
    if (s == nullptr || s->finished)
        return;
    s->elapsed_ms = s->started ? running_elapsed(s, now_ms) : 0;
    s->finished = 1;
}

int tc_session_finished(const tc_session *s, uint64_t now_ms)
{
    if (s == nullptr || s->finished)
        return 1;
    if (!s->started || s->time_limit_ms == 0)
        return 0;
    return now_ms >= s->start_ms && now_ms - s->start_ms >= s->time_limit_ms ? 1 : 0;
}

int tc_session_paused(const tc_session *s, uint64_t now_ms)
{
    if (s == nullptr || !s->paused || s->finished || now_ms < s->pause_start_ms)
        return 0;
    return now_ms - s->pause_start_ms > kPauseGraceMs ? 1 : 0;
}

uint32_t tc_session_elapsed_ms(const tc_session *s, uint64_t now_ms)
{
    if (s == nullptr || !s->started)
        return 0;
    if (s->finished)
        return s->elapsed_ms;
    return running_elapsed(s, now_ms);
}

int tc_session_problem_done(const tc_session *s)
{
    return s != nullptr && s->problem_done ? 1 : 0;
}

size_t tc_session_correct_prefix(const tc_session *s)
{
    if (s == nullptr || !s->problem_active)
        return 0;
    return correct_prefix(s);
}

const uint32_t *tc_session_typed(const tc_session *s, size_t *len)
{
    if (s == nullptr) {
        if (len != nullptr)
            *len = 0;
        return nullptr;
    }
    if (len != nullptr)
        *len = s->typed_len;
    return s->typed;
}

const tc_event *tc_session_events(const tc_session *s, size_t *count)
{
    if (s == nullptr) {
        if (count != nullptr)
            *count = 0;
        return nullptr;
    }
    if (count != nullptr)
        *count = s->event_count;
    return s->events;
}

uint32_t tc_session_problem_count(const tc_session *s)
{
    return s != nullptr ? s->problem_count : 0;
}

const char *tc_session_problem_utf8(const tc_session *s, size_t index, uint64_t *id)
{
    if (s == nullptr || index >= s->problem_count) {
        if (id != nullptr)
            *id = 0;
        return nullptr;
    }
    if (id != nullptr)
        *id = s->problem_ids[index];
    return s->problem_texts[index];
}

int tc_session_mode(const tc_session *s)
{
    return s != nullptr ? s->mode : 0;
}

uint32_t tc_session_time_limit(const tc_session *s)
{
    return s != nullptr ? s->time_limit_ms : 0;
}

tc_stats *tc_session_stats(tc_stats *out, const tc_session *s)
{
    if (out == nullptr)
        return nullptr;
    *out = tc_stats{};
    if (s == nullptr)
        return out;
    if (s->finished)
        out->elapsed_ms = s->elapsed_ms;
    else if (s->started)
        out->elapsed_ms = s->last_t_ms;
    out->correct_chars = s->completed_chars;
    if (s->problem_active && !s->problem_done)
        out->correct_chars += static_cast<uint32_t>(correct_prefix(s));
    out->attempts = s->attempts;
    out->correct_attempts = s->correct_attempts;
    out->misses = s->misses;
    out->corrections = s->corrections;
    out->completed = s->completed;
    return out;
}

void tc_events_judged(const tc_event *events, size_t count, int mode, uint8_t *judged)
{
    if (events == nullptr || judged == nullptr)
        return;
    tc::try_rule rule;
    for (size_t i = 0; i < count; i++) {
        const tc_event &e = events[i];
        if (i == 0 || e.problem_seq != events[i - 1].problem_seq)
            rule.begin(mode == TC_JUDGE_FREE);
        if (e.kind == TC_EVENT_BACKSPACE) {
            rule.backspace([&] { return e.actual != e.expected; });
            judged[i] = 0;
            continue;
        }
        /* Past the end (expected 0) is judged a miss by the engine. */
        judged[i] = rule.pending == 0 ? 1 : 0;
        rule.typed(e.correct != 0);
    }
}

double tc_stats_speed_cpm(const tc_stats *st)
{
    if (st == nullptr || st->elapsed_ms == 0)
        return -1.0;
    return static_cast<double>(st->correct_chars) * 60000.0 / static_cast<double>(st->elapsed_ms);
}

double tc_stats_accuracy(const tc_stats *st)
{
    if (st == nullptr || st->attempts == 0)
        return -1.0;
    return static_cast<double>(st->correct_attempts) * 100.0 / static_cast<double>(st->attempts);
}

} // extern "C"
