// TCLessons: the courses of the mode Lessons (see tc_lessons.h).
#include "tc_lessons.h"

#include "tc_toolkit.h"

#include <cmath>

namespace
{

// Of two course keys on one key of the keyboard, the one its mark shows.
bool workOnFirst(const TCKeyboardView::CourseMark &a, const TCKeyboardView::CourseMark &b)
{
    using State = TCKeyboardView::CourseState;
    // The lower rank wins the key: learning, then learned, then the remaining states.
    const auto rank = [](State s) {
        return s == State::Learning ? 0 : s == State::Learned ? 1 : 2;
    };
    if (rank(a.state) != rank(b.state))
        return rank(a.state) < rank(b.state);
    // Of two keys being learned, the one with less progress wins, 0.3 before 0.6. In any other tie
    // the answer is false, and the mark placed first stays.
    return a.state == State::Learning && a.progress < b.progress;
}

std::vector<tc_course_key> keys_of(const tc_course *c)
{
    // A copy of the keys' values, which stays as it was while the course changes; update() and
    // addNextKey() need that to compare before with after.
    std::vector<tc_course_key> keys(tc_course_key_count(c));
    for (size_t i = 0; i < keys.size(); i++)
        tc_course_key_at(c, i, &keys[i]);
    return keys;
}

} // namespace

TCLessons::~TCLessons()
{
    // The courses opened by find() are owned here through plain pointers and have to be freed by
    // hand.
    for (tc_course *c : courses)
        tc_course_free(c);
}

const TCGenreLists &TCLessons::find(QString *problem)
{
    // Searching again closes the courses already open, so pointers obtained from course() earlier
    // are no longer valid, and an index may now mean another course.
    for (tc_course *c : courses)
        tc_course_free(c);
    courses.clear();
    genreLists = TCGenreLists{};
    const QString dir = TCPathJoin(TCPathJoin(TCResourceDir(), QStringLiteral("problems")),
                                   QStringLiteral("courses"));
    QStringList names = TCListDir(dir);
    // Sorted so that the indices do not depend on the order in which the directory is read.
    std::sort(names.begin(), names.end());
    for (const QString &name : names) {
        if (!name.endsWith(QLatin1String(".course")) || name.startsWith(QLatin1Char('.')))
            continue;
        const QString path = TCPathJoin(dir, name);
        tc_course *c = nullptr;
        const int st = tc_course_open(TCPathBytes(path).constData(), &c);
        if (st != TC_OK) {
            // A course that does not open is skipped and the rest still load. With several
            // failures `problem` holds the last; with none it is left untouched.
            if (problem)
                *problem = TCSF(TC_MSG_COURSE_OPEN_FAILED, tc_status_message(st));
            continue;
        }
        char setId[96];
        tc_course_set_id(c, setId, sizeof setId);
        // The course and its path, set id and name are added together, and only after a successful
        // open, so one index fits all four lists.
        courses.push_back(c);
        genreLists.paths << path;
        genreLists.setIds << QString::fromUtf8(setId);
        genreLists.names << QString::fromUtf8(tc_course_name(c));
    }
    return genreLists;
}

tc_course *TCLessons::course(qsizetype index) const
{
    // The sign is tested before the conversion to an unsigned type. The methods that take an index
    // come through here and treat null as "no such course".
    return index >= 0 && size_t(index) < courses.size() ? courses[size_t(index)] : nullptr;
}

bool TCLessons::update(qsizetype index, tc_history *h)
{
    tc_course *c = course(index);
    if (!c || !h)
        return false;
    // Keys and target speed are taken before the update, since the course itself then holds only
    // the new values and describe() needs both.
    const std::vector<tc_course_key> before = keys_of(c);
    const double cpmBefore = tc_course_target_cpm(c);
    // On failure the method leaves before describe(), so the text of the last change stays as it
    // was.
    if (tc_course_update(c, h, TCWallSeconds()) != TC_OK)
        return false;
    describe(c, before, cpmBefore);
    return true;
}

bool TCLessons::addNextKey(qsizetype index, tc_history *h)
{
    tc_course *c = course(index);
    if (!c || !h)
        return false;
    // Taken before the key is added, as in update(), so that describe() can name the key that came
    // in.
    const std::vector<tc_course_key> before = keys_of(c);
    const double cpmBefore = tc_course_target_cpm(c);
    if (tc_course_add_next_key(c, h, TCWallSeconds()) != TC_OK)
        return false;
    describe(c, before, cpmBefore);
    return true;
}

void TCLessons::describe(const tc_course *c, const std::vector<tc_course_key> &before,
                         double cpmBefore)
{
    const std::vector<tc_course_key> after = keys_of(c);
    QStringList parts;
    // The targets are compared as numbers, so a fall or no change in the speed leads to the report
    // key by key.
    if (tc_course_target_cpm(c) > cpmBefore) {
        // Keys judged against the new target are learning again: that is
        // the news, not each of them.
        parts << TCSF(TC_MSG_COURSE_COMPLETE, int(std::lround(tc_course_target_cpm(c))));
    } else {
        // Keys are matched by position, which relies on the course keeping their number and order
        // between the two copies.
        for (size_t i = 0; i < after.size(); i++) {
            const QByteArray name = keyName(after[i].key).toUtf8();
            if (before[i].state != TC_COURSE_LEARNED && after[i].state == TC_COURSE_LEARNED)
                parts << TCSF(TC_MSG_COURSE_KEY_LEARNED, name.constData());
            else if (before[i].state == TC_COURSE_LEARNED && after[i].state == TC_COURSE_LEARNING)
                parts << TCSF(TC_MSG_COURSE_KEY_AGAIN, name.constData());
        }
    }
    // Runs whether or not the target rose, so new keys are named in both cases. With the target
    // unchanged, a key going straight from not yet to learned gets two sentences: learned, and
    // new.
    for (size_t i = 0; i < after.size(); i++)
        if (before[i].state == TC_COURSE_NOT_YET && after[i].state != TC_COURSE_NOT_YET)
            parts << TCSF(TC_MSG_COURSE_NEXT_KEY, keyName(after[i].key).toUtf8().constData());
    change = parts.isEmpty() ? TCStr(TC_MSG_COURSE_NO_CHANGE) : parts.join(QLatin1Char(' '));
}

int TCLessons::lesson(qsizetype index, uint64_t seed, tc_problemset *out,
                      tc_romaji_readings **readings) const
{
    *readings = nullptr;
    tc_course *c = course(index);
    if (!c)
        return TC_ERR_ARGUMENT;
    int st = tc_course_lesson_into(c, seed, out);
    // Only courses that are not plain text need readings; for a text course `*readings` stays null
    // although the call succeeds.
    if (st == TC_OK && tc_course_input(c) != TC_COURSE_TEXT) {
        st = tc_course_readings(out, readings);
        if (st != TC_OK) {
            // A lesson without its readings is not handed out: the set is freed and then zeroed,
            // so the caller holds no pointers to freed memory and sees the status of the failure.
            tc_problemset_free(out);
            *out = tc_problemset{};
        }
    }
    return st;
}

QString TCLessons::keyName(uint32_t key)
{
    // A space would be invisible in a message, so it gets a word.
    if (key == ' ')
        return TCStr(TC_MSG_COURSE_SPACE);
    char b[4];
    // The buffer has no terminating zero, so the length given by the encoder must be passed on.
    return QString::fromUtf8(b, qsizetype(tc_utf8_encode(key, b)));
}

QString TCLessons::focusLine(qsizetype index) const
{
    tc_course *c = course(index);
    if (!c)
        return QString();
    // Stays 0 when the focus is a single key. Otherwise the focus is a pair and both names are
    // joined: t and h give "th".
    uint32_t second = 0;
    const uint32_t focus = tc_course_focus(c, &second);
    QString name = keyName(focus);
    if (second != 0)
        name += keyName(second);
    const int targetMs = int(std::lround(tc_course_target_ms(c)));
    // "97", "95.5": the accuracy target as the learner set it
    const QByteArray targetAccuracyText = TCFormat("%g", tc_course_target_accuracy(c)).toUtf8();
    // Points into targetAccuracyText, which therefore has to live until the last message below is
    // built.
    const char *targetAccuracy = targetAccuracyText.constData();
    // A pair shows its median and the accuracy of the key it ends in.
    const uint32_t measured = second != 0 ? second : focus;
    for (const tc_course_key &k : keys_of(c)) {
        if (k.key != measured)
            continue;
        // The test for tries also keeps the division from being by zero. With 20 tries and 1 miss
        // the accuracy is 100 * 19 / 20 = 95.
        if (second != 0 && k.tries > 0) {
            const double accuracy = 100.0 * double(k.tries - k.misses) / double(k.tries);
            return TCSF(TC_MSG_COURSE_FOCUS_LINE, name.toUtf8().constData(),
                        int(std::lround(tc_course_focus_pair_ms(c))), targetMs, accuracy,
                        targetAccuracy);
        }
        // Without tries, or with a negative median, there is nothing to measure against the
        // targets, so the line presents the key as new. A pair whose last key has no tries ends
        // here too.
        if (k.tries == 0 || k.median_ms < 0)
            return TCSF(TC_MSG_COURSE_FOCUS_NEW, name.toUtf8().constData());
        const double accuracy = 100.0 * double(k.tries - k.misses) / double(k.tries);
        return TCSF(TC_MSG_COURSE_FOCUS_LINE, name.toUtf8().constData(), int(k.median_ms), targetMs,
                    accuracy, targetAccuracy);
    }
    // Reached when the measured key is not among the course's keys.
    return QString();
}

QString TCLessons::wordsLine(qsizetype index) const
{
    tc_course *c = course(index);
    // The condition covers both tests, so a missing course gives an empty line just as a course
    // with words does.
    return c && tc_course_word_count(c) == 0 ? TCStr(TC_MSG_COURSE_NO_WORDS) : QString();
}

std::vector<TCKeyboardView::CourseMark> TCLessons::marks(qsizetype index,
                                                         const tc_keyboard *kb) const
{
    std::vector<TCKeyboardView::CourseMark> byKey;
    tc_course *c = course(index);
    if (!c || !kb)
        return byKey;
    // One mark for each key of the keyboard, at that key's index; those the course does not use
    // keep the default mark.
    byKey.assign(kb->count, {});
    uint32_t second = 0;
    const uint32_t focus = tc_course_focus(c, &second);
    // A kana course's keys are kana caps, on the keys of the JIS kana
    // layout (a small kana on the key of its large one).
    const bool kana = tc_course_input(c) == TC_COURSE_KANA;
    for (const tc_course_key &k : keys_of(c)) {
        uint64_t at = 0;
        // The keyboard is compared by address, so a kana course gets marks only on the very layout
        // that tc_keyboard_get returns for JIS. On another keyboard all its keys are skipped.
        const bool found =
            kana ? kb == tc_keyboard_get(TC_LAYOUT_JIS) && tc_kana_key(k.key, &at, nullptr, nullptr)
                 : tc_keyboard_lookup(kb, k.key, &at, nullptr);
        // The index is checked against the size of byKey before it is used below.
        if (!found || at >= kb->count)
            continue;
        TCKeyboardView::CourseMark mark;
        // A state that is neither learned nor learning is shown as not yet.
        mark.state = k.state == TC_COURSE_LEARNED    ? TCKeyboardView::CourseState::Learned
                     : k.state == TC_COURSE_LEARNING ? TCKeyboardView::CourseState::Learning
                                                     : TCKeyboardView::CourseState::NotYet;
        mark.progress = k.confidence;
        mark.focus = k.key == focus || (second != 0 && k.key == second);
        // A key that types two course keys (; and :, あ and ぁ) shows the
        // one still to work on: a key in before one not yet, learning
        // before learned, the lower bar.
        TCKeyboardView::CourseMark &m = byKey[at];
        if (m.state == TCKeyboardView::CourseState::None || workOnFirst(mark, m)) {
            // The focus is merged whichever mark wins. If ; is learned and in focus while : is
            // still being learned, the key shows the bar of : and keeps the focus.
            mark.focus = mark.focus || m.focus;
            m = mark;
        } else {
            m.focus = m.focus || mark.focus;
        }
    }
    return byKey;
}
