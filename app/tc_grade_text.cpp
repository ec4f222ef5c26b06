// The grade lines of a result, from the core's score, ladder and exam rules.
#include "tc_grade_text.h"

#include "tc_toolkit.h"

// Maps a ladder step to its message by offset from TC_MSG_GRADE_FIRST, so step 2 takes the message
// two after it; the message ids must stay consecutive and in ladder order.
QString TCGradeName(int32_t step)
{
    if (step < 0 || step >= TC_GRADE_COUNT)
        return TCStr(TC_MSG_GRADE_NONE);
    return TCStr(TC_MSG_GRADE_FIRST + unsigned(step));
}

QString TCGradeText(double cpm, double accuracy)
{
    tc_grade_result g;
    tc_grade_of(cpm, accuracy, &g);
    QString text = TCGradeName(g.grade);
    // A negative next step means nothing is left to reach; returning here also keeps it from being
    // used as an index below.
    if (g.next < 0)
        return text;
    const QByteArray next = TCGradeName(g.next).toUtf8();
    // The speed shortfall comes first: when speed and accuracy both fall short, the text names the
    // speed alone.
    if (g.cpm_short > 0)
        text += TCSF(TC_MSG_GRADE_MORE, int(g.cpm_short), next.constData());
    else if (g.accuracy_short)
        text += TCSF(TC_MSG_GRADE_MISSES, next.constData(),
                     tc_grade_step_at(size_t(g.next))->min_accuracy);
    return text;
}

QString TCScoreText(const tc_stats &st, const tc_stats &chars, bool exam)
{
    const double perMinute = tc_stats_speed_cpm(&st);
    // A negative speed means there is none to show, so the caller gets an empty string.
    if (perMinute < 0)
        return QString();
    QString text = TCSF(TC_MSG_RESULT_SCORE, perMinute / 60.0, (long long)tc_score(&st));
    if (!exam) {
        const QByteArray grade =
            TCGradeText(tc_stats_speed_cpm(&chars), tc_stats_accuracy(&chars)).toUtf8();
        text += TCSF(TC_MSG_RESULT_GRADE, grade.constData());
    }
    return text;
}

QString TCExamLine(const tc_stats &chars, uint32_t penalty)
{
    // The net speed replaces the raw one for the grade, while the accuracy still comes from the
    // unreduced counts.
    const double net = tc_net_cpm(&chars, penalty);
    if (net < 0)
        return QString();
    const QByteArray grade = TCGradeText(net, tc_stats_accuracy(&chars)).toUtf8();
    return TCSF(TC_MSG_RESULT_EXAM, (long long)tc_net_chars(&chars, penalty),
                unsigned(chars.misses), penalty, net) +
           TCSF(TC_MSG_RESULT_EXAM_GRADE, grade.constData());
}
