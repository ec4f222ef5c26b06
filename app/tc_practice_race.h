// TCPracticeRace: racing the learner's own best or a pacer during a session.
//
// Race My Best replays the best session of the same condition from its
// stored events (tc_replay), with their real timing; the pacer moves at a
// chosen number of characters per minute. Both are compared with the
// running session by progress through the whole session (code points kept,
// across exercises), at the session's own elapsed time, so pauses between
// exercises are left out on both sides. The result is the lead (positive:
// the learner is ahead) and where the race caret stands on the current
// exercise.
#ifndef TC_PRACTICE_RACE_H
#define TC_PRACTICE_RACE_H

#include "tappora.h"

#include <QString>

#include <cstdint>

enum class TCRaceKind { None, Best, Pacer };

class TCPracticeRace
{
  public:
    TCPracticeRace() = default;
    ~TCPracticeRace();
    TCPracticeRace(const TCPracticeRace &) = delete;
    TCPracticeRace &operator=(const TCPracticeRace &) = delete;

    // Loads the best of `condition` to race; the empty text when the race
    // is on, else why not (no best yet, or a best without stored events).
    QString raceBest(tc_history *history, const tc_condition &condition);
    // Races a pacer at `cpm` characters (or keys) per minute.
    void racePacer(uint32_t cpm);
    // Ends any race.
    void stop();
    TCRaceKind kind() const { return raceKind; }
    // The stored session raced (Race My Best), else 0.
    int64_t bestSessionId() const { return raceKind == TCRaceKind::Best ? bestId : 0; }

    struct Standing {
        int64_t lead = 0; // the learner's progress less the racer's
        int caret = -1;   // the racer's code point in the current exercise, -1 not on it
    };
    // Where the race stands for `session` at `nowMs` (none while off).
    Standing standing(const tc_session *session, uint64_t nowMs) const;
    // The status line's part: ahead, behind or even, of the best or pacer.
    QString statusText(const Standing &s) const;

  private:
    TCRaceKind raceKind = TCRaceKind::None;
    tc_replay *best = nullptr;
    int64_t bestId = 0;
    uint32_t pacerCpm = 0;
};

#endif
