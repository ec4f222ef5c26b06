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
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cstring>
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
const QList<TCTableColumn> kKanaColumns = item_columns("kana", TC_MSG_COLUMN_KANA);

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

// A kana of the speed analysis: one, or one with its small kana.
QString kana_name(const uint32_t kana[2])
{
    const char32_t k[2] = {char32_t(kana[0]), char32_t(kana[1])};
    return QString::fromUcs4(k, kana[1] != 0 ? 2 : 1);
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
    grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);

    keyboard = new TCKeyboardView(this);
    keyboard->setLegendMessages(TC_MSG_SPEED_FAST, TC_MSG_SPEED_MEDIUM, TC_MSG_SPEED_SLOW,
                                TC_MSG_LEVEL_NO_DATA);
    keyboard->setMinimumSize(380, 150);
    keyboard->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    grid->addWidget(keyboard, 0, 0);

    fingerLabel = TCMakeLineLabel(this, TCStr(TC_MSG_SPEED_FINGERS_TITLE));
    fingerModel = modelOf(Table::Fingers, kFingerColumns);
    fingerTable = TCMakeFixedTable(this, fingerModel, false);
    // Every finger shows: the header and ten rows.
    fingerTable->setFixedWidth(int(248 * std::max(1.0, TCFontScale())));
    fingerTable->setMinimumHeight(fingerTable->horizontalHeader()->sizeHint().height() +
                                  10 * fingerTable->verticalHeader()->defaultSectionSize() + 4);
    // The finger table in one cell beside the keyboard, so that the
    // keyboard's height is not shared out over two rows.
    auto *fingers = new QVBoxLayout;
    fingers->setContentsMargins(0, 0, 0, 0);
    fingers->addWidget(fingerLabel);
    fingers->addWidget(fingerTable, 1);
    grid->addLayout(fingers, 0, 1);

    // The character and pair tables side by side; the kana and kana pairs
    // above them when shown.
    auto *tables = tableGrid = new QGridLayout;
    tables->setHorizontalSpacing(20);
    kanaLabel = TCMakeLineLabel(this, TCStr(TC_MSG_SPEED_KANA_TITLE));
    kanaModel = modelOf(Table::Kana, kKanaColumns);
    kanaTable = TCMakeFixedTable(this, kanaModel);
    kanaPairLabel = TCMakeLineLabel(this, TCStr(TC_MSG_SPEED_KANA_PAIRS_TITLE));
    kanaPairModel = modelOf(Table::KanaPairs, kPairColumns);
    kanaPairTable = TCMakeFixedTable(this, kanaPairModel);
    charLabel = TCMakeLineLabel(this, TCStr(TC_MSG_SPEED_CHARS_TITLE));
    charModel = modelOf(Table::Chars, kCharColumns);
    charTable = TCMakeFixedTable(this, charModel);
    pairLabel = TCMakeLineLabel(this, TCStr(TC_MSG_SPEED_PAIRS_TITLE));
    pairModel = modelOf(Table::Pairs, kPairColumns);
    pairTable = TCMakeFixedTable(this, pairModel);
    tables->addWidget(kanaLabel, 0, 0);
    tables->addWidget(kanaPairLabel, 0, 1);
    tables->addWidget(kanaTable, 1, 0);
    tables->addWidget(kanaPairTable, 1, 1);
    tables->addWidget(charLabel, 2, 0);
    tables->addWidget(pairLabel, 2, 1);
    tables->addWidget(charTable, 3, 0);
    tables->addWidget(pairTable, 3, 1);
    tables->setRowStretch(1, 1);
    tables->setRowStretch(3, 1);
    grid->addLayout(tables, 1, 0, 1, 2);
    grid->setRowStretch(0, 1);
    grid->setRowStretch(1, 1);

    help = TCMakeLabel(this, helpText(), TCSystemFont(TCSmallSystemFontSize()), true);
    TCSetTextColor(help, TCSecondaryTextColor(this));
    TCUseWrappedHeightAt(help, int(600 * std::max(1.0, TCFontScale())));
    grid->addWidget(help, 2, 0, 1, 2);

    // The columns fill the width inside the frame and (but for the finger
    // table, which never scrolls) the vertical scroll bar.
    TCFitTableColumns(fingerTable, kFingerColumns);
    TCFitTableColumns(charTable, kCharColumns);
    TCFitTableColumns(pairTable, kPairColumns);
    TCFitTableColumns(kanaTable, kKanaColumns);
    TCFitTableColumns(kanaPairTable, kPairColumns);
    placeTables();
    updateHeatmap();
}

// How the times are taken, and with the kana shown how a kana's is.
QString TCWeakSpeedView::helpText() const
{
    const QString keys = TCSF(TC_MSG_SPEED_HELP, TC_SPEED_PAUSE_MS / 1000, TC_SPEED_MIN_INTERVALS,
                              TC_SPEED_FAST_BELOW_MS, TC_SPEED_SLOW_FROM_MS);
    if (!byKana)
        return keys;
    // Japanese sentences follow one another without a space.
    const QString gap = keys.endsWith(QStringLiteral("。")) ? QString() : QStringLiteral(" ");
    return keys + gap + TCSF(TC_MSG_SPEED_KANA_HELP, TC_SPEED_PAUSE_MS / 1000);
}

// The kana tables show for romaji and kana keys, and the keys of romaji
// are named as such beneath them.
void TCWeakSpeedView::placeTables()
{
    for (QWidget *w :
         {static_cast<QWidget *>(kanaLabel), static_cast<QWidget *>(kanaTable),
          static_cast<QWidget *>(kanaPairLabel), static_cast<QWidget *>(kanaPairTable)})
        w->setVisible(byKana);
    // Two rows of tables get the larger share of the height; hidden, the
    // kana's row gives up its stretch, which an empty row keeps.
    grid->setRowStretch(1, byKana ? 2 : 1);
    tableGrid->setRowStretch(1, byKana ? 1 : 0);
    help->setText(helpText());
    charLabel->setText(
        TCStr(romajiKeys ? TC_MSG_SPEED_ROMAJI_KEYS_TITLE : TC_MSG_SPEED_CHARS_TITLE));
    pairLabel->setText(
        TCStr(romajiKeys ? TC_MSG_SPEED_ROMAJI_PAIRS_TITLE : TC_MSG_SPEED_PAIRS_TITLE));
}

TCWeakSpeedView::~TCWeakSpeedView()
{
    for (QTableView *t : {fingerTable, charTable, pairTable, kanaTable, kanaPairTable})
        t->setModel(nullptr);
    tc_speed_report_free(&report);
    tc_speed_kana_report_free(&kanaReport);
}

QTableView *TCWeakSpeedView::table(Table t) const
{
    switch (t) {
    case Table::Chars:
        return charTable;
    case Table::Pairs:
        return pairTable;
    case Table::Kana:
        return kanaTable;
    case Table::KanaPairs:
        return kanaPairTable;
    default:
        return fingerTable;
    }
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
    for (TCTableModel *m : {fingerModel, charModel, pairModel, kanaModel, kanaPairModel}) {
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
    tc_speed_kana_report_free(&kanaReport);
    const char *in = inputMethod ? inputMethod->constData() : nullptr;
    romajiKeys = in && std::strcmp(in, TC_INPUT_METHOD_ROMAJI) == 0;
    byKana = romajiKeys || (in && std::strcmp(in, TC_INPUT_METHOD_KANA) == 0);
    int status = TC_ERR_ARGUMENT;
    if (history)
        status = tc_speed_analyze_kana(history, oneSet ? setId.constData() : nullptr, in, days,
                                       TCWallSeconds(), keyboard->keyboard(), &report,
                                       byKana ? &kanaReport : nullptr);
    placeTables();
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
    const uint64_t rows = t == Table::Chars   ? report.char_count
                          : t == Table::Pairs ? report.pair_count
                          : t == Table::Kana  ? kanaReport.kana_count
                                              : kanaReport.pair_count;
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
    tc_speed_stat stat;
    QString name;
    const char *nameColumn = "pair";
    if (t == Table::Chars || t == Table::Pairs) {
        const tc_speed_item &it = t == Table::Chars ? report.chars[row] : report.pairs[row];
        stat = it.stat;
        name = TCSpeedItemName(it.prev, it.ch);
        nameColumn = t == Table::Chars ? "char" : "pair";
    } else {
        const tc_speed_kana &k = t == Table::Kana ? kanaReport.kana[row] : kanaReport.pairs[row];
        stat = k.stat;
        name = kana_name(k.kana);
        if (t == Table::Kana)
            nameColumn = "kana";
        else
            name = kana_name(k.prev) + QStringLiteral("→") + name;
    }
    if (column == QLatin1String(nameColumn))
        return name;
    if (column == QLatin1String("median"))
        return median_text(stat);
    if (column == QLatin1String("intervals"))
        return TCFormat("%lld", (long long)stat.intervals);
    if (column == QLatin1String("prev"))
        return prev_text(stat, days);
    return QString();
}
