// TCWeakSpeedView: building the Speed view, running the speed analysis,
// the heat map of median times per key, and the three tables (a toolkit
// table model each, asking the view by row and column identifier).
//
// Relies on the core's speed analysis (tc_speed_analyze,
// tc_speed_slowest_pair), the keyboard view's heat mode and legend, the
// finger names and the message table, and on the toolkit layer for
// placing, fonts, colours, formatting and the tables.
//
// Frames are bottom-left in the weak-spot window's content area, whose
// lower part the view covers, so they read like the error view's.
#include "tc_weak_speed_view.h"

#include "tc_keyboard_view.h"
#include "tc_toolkit.h"
#include "tc_toolkit_table.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QList>
#include <QTableView>

#include <algorithm>
#include <climits>
#include <memory>
#include <new>

namespace
{

// Medians closer than this (ms) are "the same" as the previous period's.
constexpr double TREND_MS = 5.0;

// The columns of the character and the pair table, which differ only in
// the first: the item (identifier `id`, header message `title`), median,
// intervals, previous period.
QList<TCTableColumn> item_columns(const char *id, unsigned title)
{
    return {{id, title, 70, false},
            {"median", TC_MSG_SPEED_COL_TIME, 70, true},
            {"intervals", TC_MSG_SPEED_COL_INTERVALS, 74, true},
            {"prev", TC_MSG_COLUMN_PREVIOUS, 170, false}};
}

const QList<TCTableColumn> kCharColumns = item_columns("char", TC_MSG_COLUMN_CHAR);
const QList<TCTableColumn> kPairColumns = item_columns("pair", TC_MSG_SPEED_COL_PAIR);

const QList<TCTableColumn> kFingerColumns = {
    {"finger", TC_MSG_SPEED_COL_FINGER, 104, false},
    {"attempts", TC_MSG_COLUMN_TRIES, 38, true},
    {"rate", TC_MSG_COLUMN_RATE, 56, true},
    {"median", TC_MSG_SPEED_COL_TIME, 48, true},
};

// A median, or "Low" below the minimum of intervals.
QString median_text(const tc_speed_stat &s)
{
    return s.intervals < TC_SPEED_MIN_INTERVALS ? TCStr(TC_MSG_LOW)
                                                : TCSF(TC_MSG_SPEED_MS, s.median_ms);
}

// The previous period beside the current one: its median and whether the
// time got better, worse or stayed; empty without both medians.
QString prev_text(const tc_speed_stat &s, int32_t days)
{
    if (days == 0 || s.median_ms < 0 || s.prev_median_ms < 0)
        return QString();
    const double d = s.median_ms - s.prev_median_ms;
    const unsigned word = d < -TREND_MS  ? TC_MSG_CHANGE_BETTER
                          : d > TREND_MS ? TC_MSG_CHANGE_WORSE
                                         : TC_MSG_CHANGE_SAME;
    const QByteArray prev = TCSF(TC_MSG_SPEED_MS, s.prev_median_ms).toUtf8();
    const QByteArray w = TCStr(word).toUtf8();
    return TCSF(TC_MSG_PREVIOUS_ITEM, prev.constData(), w.constData());
}

int heat_level(double ms)
{
    if (ms < 0)
        return TC_LEVEL_NO_DATA;
    if (ms < TC_SPEED_FAST_BELOW_MS)
        return 1;
    if (ms < TC_SPEED_SLOW_FROM_MS)
        return 2;
    return 3;
}

} // namespace

TCWeakSpeedView::TCWeakSpeedView(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);

    // The tables' models ask value() of their table.
    const auto modelOf = [this](Table t, const QList<TCTableColumn> &columns) {
        return new TCTableModel(
            columns, [this, t] { return rowCount(t); },
            [this, t](int row, QLatin1String id) { return value(t, id, row); }, this);
    };
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);

    keyboard = new TCKeyboardView(this);
    keyboard->setLegendMessages(TC_MSG_SPEED_FAST, TC_MSG_SPEED_MEDIUM, TC_MSG_SPEED_SLOW,
                                TC_MSG_LEVEL_NO_DATA);
    keyboard->setMinimumSize(380, 150);
    keyboard->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    grid->addWidget(keyboard, 0, 0, 2, 1);

    fingerLabel = TCMakeLineLabel(this, TCStr(TC_MSG_SPEED_FINGERS_TITLE));
    fingerModel = modelOf(Table::Fingers, kFingerColumns);
    fingerTable = TCMakeFixedTable(this, fingerModel, false);
    // Every finger shows: the header and ten rows.
    fingerTable->setFixedWidth(int(248 * std::max(1.0, TCFontScale())));
    fingerTable->setMinimumHeight(fingerTable->horizontalHeader()->sizeHint().height() +
                                  10 * fingerTable->verticalHeader()->defaultSectionSize() + 4);
    grid->addWidget(fingerLabel, 0, 1);
    grid->addWidget(fingerTable, 1, 1);

    // The character and pair tables side by side.
    auto *tables = new QGridLayout;
    tables->setHorizontalSpacing(20);
    charLabel = TCMakeLineLabel(this, TCStr(TC_MSG_SPEED_CHARS_TITLE));
    charModel = modelOf(Table::Chars, kCharColumns);
    charTable = TCMakeFixedTable(this, charModel);
    pairLabel = TCMakeLineLabel(this, TCStr(TC_MSG_SPEED_PAIRS_TITLE));
    pairModel = modelOf(Table::Pairs, kPairColumns);
    pairTable = TCMakeFixedTable(this, pairModel);
    tables->addWidget(charLabel, 0, 0);
    tables->addWidget(pairLabel, 0, 1);
    tables->addWidget(charTable, 1, 0);
    tables->addWidget(pairTable, 1, 1);
    grid->addLayout(tables, 2, 0, 1, 2);
    grid->setRowStretch(1, 1);
    grid->setRowStretch(2, 1);

    help = TCMakeLabel(this,
                       TCSF(TC_MSG_SPEED_HELP, TC_SPEED_PAUSE_MS / 1000, TC_SPEED_MIN_INTERVALS,
                            TC_SPEED_FAST_BELOW_MS, TC_SPEED_SLOW_FROM_MS),
                       TCSystemFont(TCSmallSystemFontSize()), true);
    TCSetTextColor(help, TCSecondaryTextColor(this));
    TCUseWrappedHeightAt(help, int(600 * std::max(1.0, TCFontScale())));
    grid->addWidget(help, 3, 0, 1, 2);

    // The columns fill the width inside the frame and (but for the finger
    // table, which never scrolls) the vertical scroll bar.
    TCFitTableColumns(fingerTable, kFingerColumns);
    TCFitTableColumns(charTable, kCharColumns);
    TCFitTableColumns(pairTable, kPairColumns);
    updateHeatmap();
}

TCWeakSpeedView::~TCWeakSpeedView()
{
    for (QTableView *t : {fingerTable, charTable, pairTable})
        t->setModel(nullptr);
    tc_speed_report_free(&report);
}

QTableView *TCWeakSpeedView::table(Table t) const
{
    return t == Table::Chars ? charTable : t == Table::Pairs ? pairTable : fingerTable;
}

void TCWeakSpeedView::setKeyboard(const tc_keyboard *kb)
{
    if (!kb || kb == keyboard->keyboard())
        return;
    keyboard->setKeyboard(kb);
    if (analysed && isVisible())
        reload(history, oneSet ? setId.constData() : nullptr,
               inputMethod ? inputMethod->constData() : nullptr, days);
    else
        updateHeatmap();
}

void TCWeakSpeedView::resetModels(bool begin)
{
    for (TCTableModel *m : {fingerModel, charModel, pairModel}) {
        if (begin)
            m->beginReload();
        else
            m->endReload();
    }
}

void TCWeakSpeedView::reload(tc_history *h, const char *set, const char *input, int32_t period)
{
    // Copies first: the arguments may be this view's own stored choices.
    const QByteArray newSet(set ? set : "");
    const std::optional<QByteArray> newInput =
        input ? std::optional<QByteArray>(QByteArray(input)) : std::nullopt;
    history = h;
    oneSet = set != nullptr;
    setId = newSet;
    inputMethod = newInput;
    days = period;
    analysed = true;

    resetModels(true);
    tc_speed_report_free(&report);
    int status = TC_ERR_ARGUMENT;
    if (history)
        status = tc_speed_analyze(history, oneSet ? setId.constData() : nullptr,
                                  inputMethod ? inputMethod->constData() : nullptr, days,
                                  TCWallSeconds(), keyboard->keyboard(), &report);
    updateHeatmap();
    if (!history)
        keyboard->setCaption(TCStr(TC_MSG_WEAK_HISTORY_UNAVAILABLE));
    else if (status != TC_OK)
        keyboard->setCaption(TCSF(TC_MSG_WEAK_FAILED, tc_status_message(status)));
    resetModels(false);
}

void TCWeakSpeedView::updateHeatmap()
{
    const tc_keyboard *kb = keyboard->keyboard();
    if (!kb)
        return;
    const size_t n = size_t(kb->count);
    std::unique_ptr<uint8_t[]> levels(new (std::nothrow) uint8_t[n + 1]());
    if (!levels)
        return; // the heat map stays as it was
    QStringList texts;
    texts.reserve(qsizetype(n));
    const bool mapped = report.key_count == kb->count;
    for (size_t i = 0; i < n; i++) {
        const bool known = mapped && report.keys[i].intervals >= TC_SPEED_MIN_INTERVALS;
        const double ms = known ? report.keys[i].median_ms : -1.0;
        levels[i] = uint8_t(heat_level(ms));
        texts << (ms < 0 ? QString() : TCFormat("%.0f", ms));
    }
    keyTexts = texts;
    keyboard->showLevels(levels.get(), keyTexts, true);
    keyboard->setCaption(TCStr(TC_MSG_SPEED_CAPTION));
}

int TCWeakSpeedView::rowCount(Table t) const
{
    if (t == Table::Fingers)
        return TC_SPEED_FINGERS + 1; // and the row of every character
    const uint64_t rows = t == Table::Chars ? report.char_count : report.pair_count;
    return int(std::min<uint64_t>(rows, uint64_t(INT_MAX)));
}

QString TCWeakSpeedView::value(Table t, const QString &column, int row) const
{
    if (row < 0 || row >= rowCount(t))
        return QString();
    if (t == Table::Fingers) {
        const bool all = row == TC_SPEED_FINGERS;
        tc_speed_stat s{};
        if (all) {
            s.attempts = report.attempts;
            s.misses = report.misses;
            s.intervals = report.intervals;
            s.median_ms = report.median_ms;
        } else {
            s = report.fingers[row];
        }
        if (column == QLatin1String("finger"))
            return all ? TCStr(TC_MSG_SPEED_ALL_FINGERS)
                       : QString::fromUtf8(tc_finger_name(unsigned(row)));
        if (column == QLatin1String("attempts"))
            return TCFormat("%lld", (long long)s.attempts);
        if (column == QLatin1String("rate"))
            return s.attempts < TC_WEAK_MIN_TRIES
                       ? TCStr(TC_MSG_LOW)
                       : TCFormat("%.1f%%", tc_weak_rate(s.attempts, s.misses));
        if (column == QLatin1String("median"))
            return median_text(s);
        return QString();
    }
    const tc_speed_item &it = t == Table::Chars ? report.chars[row] : report.pairs[row];
    if (column == QLatin1String(t == Table::Chars ? "char" : "pair"))
        return TCSpeedItemName(it.prev, it.ch);
    if (column == QLatin1String("median"))
        return median_text(it.stat);
    if (column == QLatin1String("intervals"))
        return TCFormat("%lld", (long long)it.stat.intervals);
    if (column == QLatin1String("prev"))
        return prev_text(it.stat, days);
    return QString();
}
