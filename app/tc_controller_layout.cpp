// TCController, display side: connecting the practice window's controls
// (TCPracticeWindow creates and places them), measuring a category's
// exercise region, the vertical layout that adapts to the set and to the
// screen, the expected text with its done part and cursor, the typed text
// with its errors, the previous-exercise line, the keyboard guide and the
// session heat map, and showing and hiding the keyboard. The menu check
// marks are in tc_controller.cpp, the settings in TCPracticeSettings.
//
// Invariants:
//  1. problemField's font is the one that measureGenre measures with for
//     the same exercise, so a measured region fits what is shown.
#include "tc_accessibility.h"
#include "tc_colours.h"
#include "tc_controller.h"

#include "tc_exercise_view.h"
#include "tc_guide_line_view.h"
#include "tc_heat_map.h"
#include "tc_keyboard_view.h"
#include "tc_toolkit.h"
#include "tc_weak_controller.h"

#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// The longest texts of each font that a category's measurement lays out.
constexpr size_t MEASURED_PER_FONT = 64;

// The expected-text font of one exercise: "Monaco" 22 for sets of only ASCII
// code points, else "HiraKakuPro-W3" 26 (18 from 61 code points); the system
// font 22 when the named font is missing.
QFont expected_font(bool asciiSet, size_t cpCount)
{
    if (asciiSet)
        return TCNamedFontOr(QStringLiteral("Monaco"), 22, 22);
    return TCNamedFontOr(QStringLiteral("HiraKakuPro-W3"), cpCount >= 61 ? 18 : 26, 22);
}

// Whether expected_font gives the smaller of its two sizes.
bool expected_font_is_small(bool asciiSet, size_t cpCount)
{
    return !asciiSet && cpCount >= 61;
}

// The reading under a kanji exercise: the exercise's font, smaller.
QFont reading_font(size_t cpCount)
{
    return TCNamedFontOr(QStringLiteral("HiraKakuPro-W3"), cpCount >= 61 ? 14 : 18, 16);
}

// Letters (ASCII sets, romaji sessions) are typed in the monospaced font.
QFont typed_font(bool letters)
{
    return letters ? TCNamedFontOr(QStringLiteral("Monaco"), 18, 18) : TCSystemFont(18);
}

// The band of the romaji guide line under the exercise: one line of the
// typed-text font and a gap of 4 above it.
double guide_band()
{
    return std::ceil(TCTextSize(QStringLiteral("M"), typed_font(true)).height()) + 4;
}

// The reading shown under an exercise typed through it, or nothing.
QString reading_of(const tc_problem &p, const tc_romaji_readings *readings)
{
    size_t len = 0;
    const uint32_t *kana = tc_romaji_kana_of(&p, readings, &len);
    if (!kana || kana == p.cps)
        return QString();
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(kana), qsizetype(len));
}

// The note shown with an exercise: none when it only repeats the reading
// shown under it (a phrase's note is often its reading).
QString shown_note(const tc_problem &p, const QString &reading)
{
    const QString note = p.note ? QString::fromUtf8(p.note) : QString();
    return !reading.isEmpty() && note.trimmed() == reading ? QString() : note;
}

} // namespace

namespace
{

QString from_cps(const uint32_t *cps, size_t n)
{
    return n ? QString::fromUcs4(reinterpret_cast<const char32_t *>(cps), qsizetype(n)) : QString();
}

// One run of rich text in a font (family, size, weight) and colours. The
// size goes over as the QFont's own point size, so the run renders exactly
// like the font the toolkit made.
QString html_run(const QString &text, const QFont &font, const QColor &color,
                 const QString &extra = QString())
{
    if (text.isEmpty())
        return QString();
    return QStringLiteral("<span style=\"font-family:'%1'; font-size:%2pt; font-weight:%3; "
                          "color:%4;%5\">%6</span>")
        .arg(font.family().toHtmlEscaped())
        .arg(font.pointSizeF())
        .arg(font.bold() ? 700 : 400)
        .arg(color.name(), extra, text.toHtmlEscaped());
}

QString html_block(const QString &runs)
{
    return QStringLiteral("<p style=\"margin:0; white-space:pre-wrap\">%1</p>").arg(runs);
}

// The typing box's formats: right text in the text colour, wrong text red
// and underlined. Kept for the last font and palette (made on every key).
struct TypedFormats {
    QTextCharFormat normal, wrong;
};
const TypedFormats &typed_formats(const QFont &font, const QPalette &palette)
{
    static QFont madeFor;
    static QColor text, base;
    static TypedFormats formats;
    const QColor nowText = palette.color(QPalette::Text), nowBase = palette.color(QPalette::Base);
    if (formats.normal.isValid() && font == madeFor && nowText == text && nowBase == base)
        return formats;
    madeFor = font;
    text = nowText;
    base = nowBase;
    formats.normal = QTextCharFormat();
    formats.normal.setFont(font);
    formats.normal.setForeground(text);
    formats.wrong = formats.normal;
    formats.wrong.setForeground(TCWrongTextColour(base));
    formats.wrong.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    return formats;
}

// Whether `doc` holds exactly the text of `runs` in one block, each
// character in its run's font and colour.
bool shows_runs(const QTextDocument &doc,
                const QList<std::pair<QString, const QTextCharFormat *>> &runs)
{
    if (doc.blockCount() != 1)
        return false;
    const QTextBlock block = doc.firstBlock();
    qsizetype run = 0, offset = 0; // the run and the unit in it that come next
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        const QString text = fragment.text();
        for (qsizetype k = 0; k < text.size();) {
            if (run >= runs.size())
                return false;
            const QString &want = runs[run].first;
            const qsizetype n = std::min(text.size() - k, want.size() - offset);
            if (QStringView(text).mid(k, n) != QStringView(want).mid(offset, n) ||
                format.foreground() != runs[run].second->foreground() ||
                format.font() != runs[run].second->font())
                return false;
            k += n;
            offset += n;
            if (offset == want.size())
                run++, offset = 0;
        }
    }
    return run == runs.size() && offset == 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Layout

// ---------------------------------------------------------------------------
// Building the window

void TCController::buildWindow()
{
    ui.build(settings.keyboard, typed_font(true));
    ui.fillGenrePopup(genreLists.names);
    // The last session's condition, when its category is still there.
    const qsizetype last = genreLists.setIds.indexOf(settings.lastSetId);
    if (last >= 0)
        ui.genrePopup->setCurrentIndex(int(last));
    ui.practicePopup->setCurrentIndex(settings.lastPractice);
    ui.judgePopup->setCurrentIndex(settings.lastJudge);
    TCOnWindowActivate(ui.window, [this] { windowActivated(); });
    connect(ui.genrePopup, &QComboBox::activated, this, [this] { genreChanged(); });
    connect(ui.practicePopup, &QComboBox::activated, this, [this] { practiceChanged(); });
    connect(ui.startButton, &QPushButton::clicked, this, &TCController::start);
    connect(ui.stopButton, &QPushButton::clicked, this, &TCController::stop);
    connect(ui.inputView, &TCInputView::keyTyped, this, &TCController::typedKey);
    connect(ui.inputView, &TCInputView::textCommitted, this, &TCController::typedText);
    connect(ui.inputView, &TCInputView::compositionRefused, this,
            &TCController::refusedComposition);
    connect(ui.inputView, &TCInputView::backspacePressed, this, &TCController::typedBackspace);
    connect(ui.inputView, &TCInputView::compositionChanged, this,
            &TCController::compositionChanged);
    connect(ui.reviewButton, &QPushButton::clicked, this, &TCController::showReview);
    connect(ui.keyboardButton, &QPushButton::clicked, this, &TCController::toggleKeyboard);
    connect(ui.romajiOfferButton, &QPushButton::clicked, this, &TCController::practiseAsRomaji);
    connect(ui.historyButton, &QPushButton::clicked, this, &TCController::showHistory);
    connect(ui.weakButton, &QPushButton::clicked, this, &TCController::showWeakAnalysis);
    ui.historyButton->setEnabled(isCommandAvailable(TCMenuCommand::ShowHistory));
    ui.weakButton->setEnabled(isCommandAvailable(TCMenuCommand::ShowWeakAnalysis));

    setProblemPlain(TCStr(TC_MSG_CHOOSE_AND_START), TCSystemFont(18));
    if (genreLists.isEmpty()) {
        ui.startButton->setEnabled(false);
        setProblemPlain(TCStr(TC_MSG_NO_BUILTIN_EXERCISES), TCSystemFont(18));
    }

    ui.keyboardView->setKanaLegends(
        TCMakeTypingMode(settings.japaneseInput, false)->showsKanaLegends());
    showIdleKeyboard();
    updateKeyboardButton();
    measureGenre(ui.genrePopup->currentIndex());
    ui.exerciseBox->resized = [this] { layoutProblem(); };
    relayout();
}

// The menu bar takes screen height too, so the window is fitted again.
void TCController::setMenuBar(QMenuBar *bar)
{
    ui.window->setMenuBar(bar);
    relayout();
}

// ---------------------------------------------------------------------------
// Measuring and laying out

namespace
{

// A text to measure and its length (code points for exercises, bytes for
// notes).
struct Candidate {
    size_t length;
    const char *text;
};

// The greatest wrapped height of the texts in `font`, at least `floor`: a
// wrapped text grows with its length, so only the longest of them are laid
// out, and none once `cap` is reached.
double tallest(std::vector<Candidate> &texts, const QFont &font, double floor, double cap)
{
    const size_t n = std::min(texts.size(), MEASURED_PER_FONT);
    std::partial_sort(texts.begin(), texts.begin() + qsizetype(n), texts.end(),
                      [](const Candidate &a, const Candidate &b) { return a.length > b.length; });
    double best = floor;
    for (size_t i = 0; i < n && best < cap; i++)
        best = std::max(best, TCWrappedTextHeight(QString::fromUtf8(texts[i].text), font,
                                                  TCPracticeWindow::TEXT_WIDTH));
    return best;
}

// An exercise shown with its reading: a length (of its text or its
// reading) and its index in the set.
struct Shown {
    size_t length;
    size_t index;
};

// The indexes of the MEASURED_PER_FONT longest of `shown` (reordered).
std::vector<size_t> longest(std::vector<Shown> &shown)
{
    const size_t n = std::min(shown.size(), MEASURED_PER_FONT);
    std::partial_sort(shown.begin(), shown.begin() + qsizetype(n), shown.end(),
                      [](const Shown &a, const Shown &b) { return a.length > b.length; });
    std::vector<size_t> indexes;
    for (size_t i = 0; i < n; i++)
        indexes.push_back(shown[i].index);
    return indexes;
}

} // namespace

// The exercise region of `set` (with its readings, may be null) into `m`:
// the tallest exercise with its reading, the guide line, the notes.
void TCController::measureSet(const tc_problemset &set, const tc_romaji_readings *setReadings,
                              bool ascii, Measure &m) const
{
    // Three fonts at most, each resolved once for the whole category.
    const bool readingsShown = TCMakeTypingMode(japaneseInputNow(), ascii)->showsReading();
    const QFont large = expected_font(ascii, 0), small = expected_font(ascii, 61);
    std::vector<Candidate> largeTexts, smallTexts, notes;
    bool guided = false; // some exercise has kana or a reading to guide
    try {
        for (size_t i = 0; i < set.count; i++) {
            const tc_problem &p = set.items[i];
            size_t kanaLen = 0;
            guided = guided || (!ascii && tc_romaji_kana_of(&p, setReadings, &kanaLen));
            (expected_font_is_small(ascii, p.cp_count) ? smallTexts : largeTexts)
                .push_back({p.cp_count, p.text});
            // A lesson's notes are its readings; a note that repeats the
            // reading shown is not shown.
            if (p.note && !lessonMode() &&
                !(readingsShown && shown_note(p, reading_of(p, setReadings)).isEmpty()))
                notes.push_back({std::strlen(p.note), p.note});
        }
    } catch (const std::bad_alloc &) {
        largeTexts.clear(), smallTexts.clear(), notes.clear();
    }
    // The caps are for the design's font, as much larger as the learner's.
    const double grow = std::max(1.0, TCFontScale());
    const double textCap = 136 * grow, noteCap = 46 * grow;
    double textMax = tallest(largeTexts, large, 28, textCap);
    textMax = tallest(smallTexts, small, textMax, textCap);
    // An exercise typed through its reading shows it below: only those
    // exercises are laid out with it, those with the longest texts and
    // those with the longest readings (a category can hold a million).
    if (readingsShown && tc_romaji_readings_count(setReadings) > 0 && textMax < textCap) {
        std::vector<Shown> byText, byReading;
        try {
            for (size_t i = 0; i < set.count; i++) {
                const tc_problem &p = set.items[i];
                size_t len = 0;
                const uint32_t *kana = tc_romaji_kana_of(&p, setReadings, &len);
                if (kana != nullptr && kana != p.cps) {
                    byText.push_back({p.cp_count, i});
                    byReading.push_back({len, i});
                }
            }
        } catch (const std::bad_alloc &) {
            byText.clear(), byReading.clear();
        }
        for (std::vector<Shown> *shown : {&byText, &byReading}) {
            for (const size_t i : longest(*shown)) {
                if (textMax >= textCap)
                    break;
                const tc_problem &p = set.items[i];
                textMax = std::max(textMax, TCWrappedTextHeight(QString::fromUtf8(p.text),
                                                                expected_font(ascii, p.cp_count),
                                                                TCPracticeWindow::TEXT_WIDTH) +
                                                TCWrappedTextHeight(reading_of(p, setReadings),
                                                                    reading_font(p.cp_count),
                                                                    TCPracticeWindow::TEXT_WIDTH));
            }
        }
    }
    m.hasNotes = !notes.empty();
    m.height = std::min(textCap, textMax) + 4;
    // The romaji guide line: of the keys in romaji practice, of the
    // composition through the input method.
    if (guided)
        m.height += guide_band();
    if (m.hasNotes)
        m.height += std::min(noteCap, tallest(notes, TCSystemFont(14), 0, noteCap)) + 4;
}

void TCController::measureGenre(int index)
{
    if (index < 0 || index >= genreLists.count()) {
        regionHeight = 40;
        setHasNotes = false;
        return;
    }
    const QString &path = genreLists.paths.at(index);
    // A way of typing that shows readings adds them to the region, so the
    // ways of typing are measured apart; an edited file is measured again
    // (its size or time changed).
    const std::unique_ptr<TCTypingMode> japanese = TCMakeTypingMode(japaneseInputNow(), false);
    QString key = path + QLatin1Char('\n') + QLatin1String(japanese->inputMethodName());
    // A course's lessons grow with the keys in: measured again as they come.
    if (lessonMode())
        key += QLatin1Char('\n') + QString::number(tc_course_keys_in(lessons.course(index)));
    const TCFileStamp stamp = TCFileStampOf(path);
    const auto cached = regionCache.constFind(key);
    if (cached != regionCache.constEnd() && cached->stamp == stamp) {
        regionHeight = cached->height;
        setHasNotes = cached->hasNotes;
        return;
    }

    Measure m{32, false, stamp};
    tc_problemset set{};
    const QByteArray file = TCPathBytes(path);
    if (lessonMode()) {
        // A course's region is the tallest of a few of its lessons.
        for (uint64_t seed = 0; seed < 8; seed++) {
            tc_romaji_readings *lessonReadings = nullptr;
            Measure one{32, false, stamp};
            if (lessons.lesson(index, seed, &set, &lessonReadings) == TC_OK)
                measureSet(set, lessonReadings, TCIsAsciiSet(set), one);
            tc_romaji_readings_free(lessonReadings);
            tc_problemset_free(&set);
            m.height = std::max(m.height, one.height);
        }
    } else if (session != nullptr) {
        // During a session the readings held are the session's: the file
        // is read for the measurement alone.
        if (stamp.size <= MAX_PRACTICE_BYTES &&
            tc_problemset_load_file(&set, file.constData()) == TC_OK &&
            tc_problemset_long_line(&set) == 0) {
            const bool ascii = TCIsAsciiSet(set);
            tc_romaji_readings *setReadings = ascii ? nullptr : TCLoadReadingsFor(path);
            measureSet(set, setReadings, ascii, m);
            tc_romaji_readings_free(setReadings);
        }
    } else if (!ensureLoaded(path)) {
        return; // measured when it has been read (categoryLoaded)
    } else if (loadedCategory->usable()) {
        // A category that cannot be practised (too large, a line too long)
        // is not measured: Start says why.
        measureSet(loadedCategory->set, loadedCategory->ascii ? nullptr : readings,
                   loadedCategory->ascii, m);
    }
    tc_problemset_free(&set);
    regionCache.insert(key, m);
    regionHeight = m.height;
    setHasNotes = m.hasNotes;
}

void TCController::relayout()
{
    ui.arrange(regionHeight, setHasNotes, settings.keyboardShown);
    layoutProblem();
}

// The exercise, its guide line and its note from the top of the exercise
// region down, at the region's width; the exercise gets what the others
// leave of the region's height.
void TCController::layoutProblem()
{
    const double width = std::max<double>(ui.exerciseBox->width(), TCPracticeWindow::TEXT_WIDTH);
    layoutRegion = ui.exerciseBox->height();
    const QString note = ui.noteField->text();
    const double noteHeight =
        note.isEmpty() ? 0
                       : std::min(46.0 * std::max(1.0, TCFontScale()),
                                  TCWrappedTextHeight(note, ui.noteField->font(), width));
    const double readingHeight =
        readingPlain.isEmpty() ? 0 : TCWrappedTextHeight(readingPlain, readingFontUsed, width);
    const double textHeight =
        std::max(28.0, TCWrappedTextHeight(problemPlain, problemFontUsed, width) + readingHeight);
    const bool guide = session && mode->showsGuideLine();
    const double guideHeight = guide ? guide_band() : 0;
    const double available = layoutRegion - guideHeight - (noteHeight > 0 ? noteHeight + 4 : 0);
    const double fieldHeight = std::max(0.0, std::min(available, textHeight));

    const QRect problemFrame = QRectF(0, 0, width, fieldHeight).toRect();
    const QRect guideFrame = QRectF(0, fieldHeight + 4, width, guideHeight - 4).toRect();
    const QRect noteFrame = QRectF(0, fieldHeight + guideHeight + 4, width, noteHeight).toRect();
    ui.guideView->setVisible(guide);
    if (ui.problemField->geometry() == problemFrame && ui.noteField->geometry() == noteFrame &&
        (!guide || ui.guideView->geometry() == guideFrame))
        return;
    ui.problemField->setGeometry(problemFrame);
    if (guide)
        ui.guideView->setGeometry(guideFrame);
    ui.noteField->setGeometry(noteFrame);
    ui.exerciseBox->update();
}

// problemField showing a message (or the measured plain form of an exercise).
void TCController::setProblemPlain(const QString &text, const QFont &font)
{
    problemPlain = text;
    problemFontUsed = font;
    readingPlain.clear();
    ui.problemField->setLine({text, font});
}

// ---------------------------------------------------------------------------
// The expected text, the typed text and the previous exercise

// A new exercise: its font, its note and the frames of both fields, which
// stay the same while it is typed (updateProblemDisplay only recolours).
void TCController::showProblem()
{
    const tc_problem &p = problems.items[current];
    problemPlain = from_cps(p.cps, p.cp_count);
    problemFontUsed = expected_font(asciiProblems, p.cp_count);
    readingPlain = mode->showsReading() ? reading_of(p, readings) : QString();
    readingFontUsed = reading_font(p.cp_count);
    ui.problemField->setLine({problemPlain, problemFontUsed, readingPlain, readingFontUsed});
    // A lesson's note is its reading, shown with the exercise already.
    ui.noteField->setText(lessonRunning ? QString() : shown_note(p, readingPlain));
    layoutProblem();
}

void TCController::updateProblemDisplay()
{
    if (!session || !problemsLoaded)
        return;
    const size_t k = tc_session_correct_prefix(session);
    // The code points marked: the exercise's own, or what the way of typing
    // types for it.
    const TCMarkedText m = mode->marked(typingContext(), k);
    const uint32_t *cps = m.cps;
    const size_t n = m.count;
    size_t begin = m.begin, end = m.end;
    begin = std::min(begin, n);
    end = std::clamp(end, begin, n);
    // The marks in UTF-16 units of the marked text (a code point above
    // U+FFFF takes two). A kanji exercise shows as it is, its reading below
    // with the marks.
    const auto units = [](const uint32_t *cp, size_t count) {
        int u = 0;
        for (size_t i = 0; i < count; i++)
            u += cp[i] > 0xFFFF ? 2 : 1;
        return u;
    };
    const int beginUnit = units(cps, begin);
    const QString markedText = from_cps(cps, n);
    TCExerciseLine line{markedText,
                        problemFontUsed,
                        {},
                        {},
                        true,
                        beginUnit,
                        beginUnit + units(cps + begin, end - begin),
                        lastWasMiss};
    // The race caret stands before what the racer types next: the way of
    // typing marks it as it marks the learner's own position (for romaji
    // and kana keys, the kana the racer's key spells).
    if (raceCaret >= 0)
        line.race = units(cps, std::min(mode->marked(typingContext(), size_t(raceCaret)).begin, n));
    if (!readingPlain.isEmpty()) {
        line.text = problemPlain;
        line.reading = markedText;
        line.readingFont = readingFontUsed;
    }
    ui.problemField->setLine(line);
    updateGuideLine();
    updateKeyboardGuide();
}

void TCController::updateGuideLine()
{
    ui.guideView->setLine(session ? mode->guideLine(typingContext()) : TCGuideLine{});
}

const TCGuideLine &TCController::guideLine() const
{
    return ui.guideView->line();
}

void TCController::updateInputDisplay()
{
    TCInputView *view = ui.inputView;
    if (!session) {
        view->clear();
        return;
    }
    size_t len = 0;
    const uint32_t *typed = tc_session_typed(session, &len);
    // Judged against the session's expected text: the exercise, or in a
    // romaji session its (respelt) guide.
    size_t expectedLen = 0;
    const uint32_t *expected = tc_session_expected(session, &expectedLen);

    const TypedFormats &formats =
        typed_formats(typed_font(mode->typesLetters(typingContext())), view->palette());
    const QTextCharFormat &normal = formats.normal, &wrong = formats.wrong;

    // Runs of equal colour; a code point above U+FFFF takes two UTF-16 units
    // and is inserted whole, so the colours stay aligned.
    QList<std::pair<QString, const QTextCharFormat *>> runs;
    size_t i = 0;
    while (i < len) {
        const bool bad = i >= expectedLen || typed[i] != expected[i];
        size_t j = i + 1;
        while (j < len && (j >= expectedLen || typed[j] != expected[j]) == bad)
            j++;
        runs.append({from_cps(typed + i, j - i), bad ? &wrong : &normal});
        i = j;
    }
    // A right key has usually left the box showing just that (the typing box
    // inserts the key itself): then it is not rebuilt.
    if (!shows_runs(*view->document(), runs)) {
        view->clear();
        QTextCursor cursor(view->document());
        for (const auto &[text, format] : runs)
            cursor.insertText(text, *format);
    }
    // Usually the key itself left the cursor at the end in the right format.
    if (!view->textCursor().atEnd())
        view->moveCursor(QTextCursor::End);
    if (view->currentCharFormat() != normal)
        view->setCurrentCharFormat(normal);
}

void TCController::setReviewLine(const QString &text, const QString &note)
{
    const std::optional<QFont> monaco = TCNamedFont(QStringLiteral("Monaco"), 12);
    const QFont textFont =
        asciiProblems && monaco ? *monaco : TCSystemFont(13, !TCUsesCJKFont(text));
    ui.reviewField->setText(html_block(
        html_run(TCStr(TC_MSG_PREVIOUS), TCSystemFont(12), TCSecondaryTextColor(ui.content)) +
        html_run(text, textFont, TCControlTextColor(ui.content)) +
        html_run(QStringLiteral("\u3000\u2026\u3000") + note, TCSystemFont(13),
                 TCControlTextColor(ui.content))));
}

void TCController::clearReview()
{
    reviewItems.clear();
    reviewComposing.clear();
    reviewSpellings.clear();
    ui.reviewField->clear();
    ui.reviewButton->setEnabled(false);
}

// ---------------------------------------------------------------------------
// The keyboard

void TCController::updateKeyboardGuide()
{
    if (!session || !problemsLoaded)
        return;
    mode->showKeyboardGuide(typingContext(), *ui.keyboardView);
    // The typing box has the focus: a screen reader speaks its description
    // when it changes, so it carries the next key and finger.
    TCAnnounceDescription(ui.inputView, ui.keyboardView->caption());
}

void TCController::showIdleKeyboard()
{
    TCAnnounceDescription(ui.inputView, TCStr(TC_MSG_A11Y_TYPING_HINT));
    ui.keyboardView->showGuideForChar(0);
    // A kana course shows the kana of the keys whatever the Japanese input.
    ui.keyboardView->setKanaLegends(
        TCMakeTypingMode(japaneseInputNow(), false)->showsKanaLegends());
    if (lessonMode()) {
        // The course's keys by state, and its focus line under them.
        const int index = ui.genrePopup->currentIndex();
        ui.keyboardView->showCourse(lessons.marks(index, settings.keyboard));
        ui.keyboardView->setCaption(lessons.focusLine(index));
        return;
    }
    ui.keyboardView->showCourse({});
    ui.keyboardView->setCaption(TCStr(TC_MSG_CAPTION_FINGERS));
}

// The keys of the session (TCTypingMode::sessionKeys): red with the error
// count where the learner missed, green where every try was right.
void TCController::showSessionKeyboard()
{
    TCAnnounceDescription(ui.inputView, TCStr(TC_MSG_A11Y_TYPING_HINT));
    if (lessonRunning) { // after a lesson: the course's keys as they stand now
        showIdleKeyboard();
        return;
    }
    if (!session || !problemsLoaded || !mode->hasKeyHeatMap(typingContext()) ||
        !settings.keyboard) {
        showIdleKeyboard();
        return;
    }
    const size_t keys = size_t(settings.keyboard->count);
    std::vector<uint32_t> tries, errors;
    TCKeyHeat heat;
    TCSessionKeyCaptions captions;
    bool anyError = false;
    try {
        tries.assign(keys, 0);
        errors.assign(keys, 0);
        captions = mode->sessionKeys(typingContext(), tries, errors);
        anyError = TCHeatOfSessionKeys(tries, errors, &heat);
    } catch (const std::bad_alloc &) {
        showIdleKeyboard();
        return;
    }
    ui.keyboardView->showLevels(heat.levels.data(), heat.texts, false);
    ui.keyboardView->setCaption(TCStr(anyError ? captions.errors : captions.none));
}

void TCController::updateKeyboardButton()
{
    ui.keyboardButton->setText(TCStr(settings.keyboardShown ? TC_MSG_KEYBOARD_BUTTON_SHOWN
                                                            : TC_MSG_KEYBOARD_BUTTON_HIDDEN));
}

// Qt resizes at once; the window keeps its top edge and relayout() places
// every control for the new height, so the band of 210 points appears or
// disappears at the bottom of the status row.
void TCController::applyKeyboardShown(bool shown)
{
    if (shown == settings.keyboardShown)
        return;
    settings.keyboardShown = shown;
    updateKeyboardButton();
    relayout();
}
