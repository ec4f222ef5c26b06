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

QString TCSpeedResultLine(const tc_session *session, const char *inputMethod)
{
    // Romaji and kana keys name a kana pair when one has enough times.
    tc_speed_kana kana{};
    if (inputMethod &&
        tc_speed_slowest_kana_pair(session, inputMethod, RESULT_MIN_INTERVALS, &kana) == TC_OK) {
        const auto name_of = [](const uint32_t k[2]) {
            const char32_t c[2] = {char32_t(k[0]), char32_t(k[1])};
            return QString::fromUcs4(c, k[1] != 0 ? 2 : 1);
        };
        const QByteArray name =
            (name_of(kana.prev) + QStringLiteral("→") + name_of(kana.kana)).toUtf8();
        return QLatin1Char('\n') + TCSF(TC_MSG_SPEED_RESULT_PAIR, name.constData(),
                                        kana.stat.median_ms, (long long)kana.stat.intervals);
    }
    tc_speed_item slow{};
    if (tc_speed_slowest_pair(session, RESULT_MIN_INTERVALS, &slow) != TC_OK)
        return QString();
    const QByteArray name = TCSpeedItemName(slow.prev, slow.ch).toUtf8();
    return QLatin1Char('\n') + TCSF(TC_MSG_SPEED_RESULT_PAIR, name.constData(), slow.stat.median_ms,
                                    (long long)slow.stat.intervals);
}
