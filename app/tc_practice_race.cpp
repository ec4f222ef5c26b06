// TCPracticeRace: the best's replay or the pacer against the running
// session's own replay.
#include "tc_practice_race.h"

#include "tc_toolkit.h"

#include <algorithm>

TCPracticeRace::~TCPracticeRace()
{
    // The replay is the only thing released here; stop() also copes with no race being on, as
    // `best` is then null.
    stop();
}

QString TCPracticeRace::raceBest(tc_history *history, const tc_condition &condition)
{
    // The former race ends before anything can fail, so each early return below leaves the kind at
    // None and no old replay behind.
    stop();
    if (!history)
        return TCStr(TC_MSG_RACE_NO_BEST);
    tc_best_session b{};
    tc_replay *r = nullptr;
    if (tc_history_best_replay(history, &condition, &b, &r) != TC_OK || !b.has)
        return TCStr(TC_MSG_RACE_NO_BEST);
    if (!r)
        return TCStr(TC_MSG_RACE_NO_EVENTS);
    // From here this object owns the replay until stop() frees it.
    best = r;
    bestId = b.id;
    raceKind = TCRaceKind::Best;
    return QString();
}

void TCPracticeRace::racePacer(uint32_t cpm)
{
    stop();
    pacerCpm = cpm;
    // A speed of 0 means no race, not a pacer standing still.
    raceKind = cpm > 0 ? TCRaceKind::Pacer : TCRaceKind::None;
}

void TCPracticeRace::stop()
{
    tc_replay_free(best);
    // Cleared so that a second stop(), such as the destructor's, does not free the replay twice.
    // `bestId` may stay, since bestSessionId() looks at the kind first.
    best = nullptr;
    pacerCpm = 0;
    raceKind = TCRaceKind::None;
}

TCPracticeRace::Standing TCPracticeRace::standing(const tc_session *session, uint64_t nowMs) const
{
    Standing s;
    if (raceKind == TCRaceKind::None || !session)
        return s;
    // The learner: the session's own events replayed to their end.
    size_t count = 0;
    const tc_event *events = tc_session_events(session, &count);
    tc_replay *own = nullptr;
    if (tc_replay_new(&own, events, count, tc_session_mode(session)) != TC_OK)
        return s;
    tc_replay_pos me{};
    // The largest time lies past the session's events, so `me` is where the learner stands now.
    tc_replay_at(own, UINT32_MAX, &me);
    tc_replay_free(own);

    const uint32_t t = tc_session_elapsed_ms(session, nowMs);
    uint64_t racer = 0;
    if (raceKind == TCRaceKind::Best) {
        tc_replay_pos p{};
        tc_replay_at(best, t, &p);
        racer = p.progress;
    } else {
        // Widened before multiplying: at 2000 a minute a 32-bit product would overflow after about
        // 36 minutes. The division rounds down: 300 a minute at 10,000 ms gives 50.
        racer = uint64_t(pacerCpm) * t / 60000;
    }
    s.lead = int64_t(me.progress) - int64_t(racer);

    // The current exercise begins after everything typed before it.
    const uint32_t current = tc_session_problem_count(session) - 1;
    // With progress 130 and position 30 the exercise began at 100, so a racer at 112 gets caret
    // 12. Until the learner's replay reaches the current exercise, all the progress so far lies
    // before it.
    const uint64_t base =
        count > 0 && me.problem_seq == current ? me.progress - me.pos : me.progress;
    size_t len = 0;
    tc_session_expected(session, &len);
    // A racer still in an earlier exercise leaves the caret at -1; one already past this exercise
    // is held at its end.
    if (racer >= base)
        s.caret = int(std::min<uint64_t>(racer - base, len));
    return s;
}

QString TCPracticeRace::statusText(const Standing &s) const
{
    if (raceKind == TCRaceKind::None)
        return QString();
    const bool pacer = raceKind == TCRaceKind::Pacer;
    if (s.lead == 0)
        return TCStr(pacer ? TC_MSG_PACER_EVEN : TC_MSG_RACE_EVEN);
    // Capped while still 64 bits wide, so that the narrowing to int cannot overflow.
    const int n = int(std::min<int64_t>(s.lead > 0 ? s.lead : -s.lead, 1000000));
    if (s.lead > 0)
        return TCSF(pacer ? TC_MSG_PACER_AHEAD : TC_MSG_RACE_AHEAD, n);
    return TCSF(pacer ? TC_MSG_PACER_BEHIND : TC_MSG_RACE_BEHIND, n);
}
