// TCWeakSpots: weak-spot practice's reads of the history.
#include "tc_weak_spots.h"

TCWeakSpots::~TCWeakSpots()
{
    tc_speed_kana_report_free(&speedKana);
    tc_speed_report_free(&speed);
    tc_weak_kana_report_free(&kana);
    tc_weak_report_free(&report);
}

std::unique_ptr<TCWeakSpots> TCReadWeakSpots(tc_history *history, const QByteArray &setId,
                                             const QByteArray &input, int days, int64_t now)
{
    auto spots = std::make_unique<TCWeakSpots>();
    spots->setId = setId;
    spots->input = input;
    // The input keeps its own analysis: romaji practice learns from the
    // kana of the romaji sessions, a Japanese set typed through the input
    // method from its input-method sessions; ASCII sets from all of theirs.
    const char *method = input.isNull() ? nullptr : input.constData();
    spots->status = tc_weak_analyze_kana(history, setId.constData(), method, days, now,
                                         &spots->report, &spots->kana);
    const bool byKana = input == TC_INPUT_METHOD_ROMAJI || input == TC_INPUT_METHOD_KANA;
    const int speed = tc_speed_analyze_kana(history, setId.constData(), method, days, now, nullptr,
                                            &spots->speed, byKana ? &spots->speedKana : nullptr);
    if (spots->status == TC_OK)
        spots->status = speed;
    return spots;
}

std::unique_ptr<TCWeakSpots> TCReadWeakSpotsAt(const QByteArray &path, const QByteArray &setId,
                                               const QByteArray &input, int days, int64_t now)
{
    tc_history *own = nullptr;
    const int opened = tc_history_open(&own, path.constData());
    std::unique_ptr<TCWeakSpots> spots;
    if (opened == TC_OK) {
        spots = TCReadWeakSpots(own, setId, input, days, now);
    } else {
        spots = std::make_unique<TCWeakSpots>();
        spots->setId = setId;
        spots->input = input;
        spots->status = opened;
    }
    tc_history_close(own);
    return spots;
}
