// How the windows name characters and pairs, and a session's slowest pair
// on the result line.
#include "tc_char_names.h"

#include "tc_toolkit.h"

#include <QByteArray>
#include <QLatin1Char>

namespace
{

// The fewest intervals for the result line's slowest pair: a session is
// short, so fewer than the analysis's minimum.
constexpr int64_t RESULT_MIN_INTERVALS = 5;

} // namespace

QString TCCharName(uint32_t cp)
{
    if (cp == 0x3000)
        return TCStr(TC_MSG_FULL_WIDTH_SPACE);
    if (cp == 0x20)
        return TCStr(TC_MSG_SPACE);
    const char32_t c = cp;
    return QString::fromUcs4(&c, 1);
}

QString TCSpeedItemName(uint32_t prev, uint32_t ch)
{
    if (prev == 0)
        return TCCharName(ch);
    return TCCharName(prev) + QStringLiteral("→") + TCCharName(ch);
}

QString TCSpeedResultLine(const tc_session *session)
{
    tc_speed_item slow{};
    if (tc_speed_slowest_pair(session, RESULT_MIN_INTERVALS, &slow) != TC_OK)
        return QString();
    const QByteArray name = TCSpeedItemName(slow.prev, slow.ch).toUtf8();
    return QLatin1Char('\n') + TCSF(TC_MSG_SPEED_RESULT_PAIR, name.constData(), slow.stat.median_ms,
                                    (long long)slow.stat.intervals);
}
