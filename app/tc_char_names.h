// How the windows name characters and pairs (the weak-spot and speed
// tables, the practice result line), and the result line's report of a
// finished session's slowest pair.
#ifndef TC_CHAR_NAMES_H
#define TC_CHAR_NAMES_H

#include "tappora.h"

#include <QString>

#include <cstdint>

// A character as the weak-spot window's tables show it: the two spaces by
// name, anything else as itself.
QString TCCharName(uint32_t cp);

// A character or a pair as the speed tables show it: the two spaces by
// name, "t→h" for a pair.
QString TCSpeedItemName(uint32_t prev, uint32_t ch);

// The result line's report of a finished session's slowest pair: a line
// feed and message TC_MSG_SPEED_RESULT_PAIR when a pair had at least 5
// intervals, else the empty string. A session of romaji or kana keys
// (`inputMethod` as the history stores it; null for none) names its
// slowest kana pair when one has 5 times, else its slowest key pair.
QString TCSpeedResultLine(const tc_session *session, const char *inputMethod = nullptr);

#endif
