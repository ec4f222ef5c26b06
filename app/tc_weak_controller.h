// TCWeakController: the weak-spot window.
//
// Shows the weak-spot analysis of the history for one category (or all) and
// a period of 14 days, 30 days or all time: a summary (sessions, tries, the
// error rate, the trend against the previous period of the same length and
// the error kinds), a table of characters weakest first, a table of
// exercises weakest first, and the error rate of every key as a heat map on
// the keyboard view. A tab bar at the top switches to the Speed view
// (TCWeakSpeedView) of the same category and period. The window only reads
// the history.
//
// The practice controller creates one on first use and keeps it for the
// rest of the run. The history handle is borrowed: it is never opened or
// closed here. The window is built once, hidden (not destroyed) when closed,
// and analysed afresh by showWindowForSet, a change of either pop-up, and
// reloadIfVisible after every saved session; a layout change while the
// window is visible only maps the same report onto the other keyboard.
//
// For a category with romaji sessions (all categories: any romaji session)
// the top row also offers the input, "Input method" or "Romaji": the two
// are analysed apart (romaji sessions hold letters, the others kana).
// Without romaji sessions the pop-up is hidden and every session counts,
// as before there was a romaji practice. With "Romaji" the weak kana come
// first, in a table of their own above the letters' table (each key
// counted on the kana it spelt); with "Kana keys" above the key caps' table
// (か and ゛ both count on が).
//
// Invariants:
//  1. `report` is always safe to free: zeroed at creation and after every
//     failed analysis.
//  2. `charOrder` holds `charRows` indices into report.chars, only of
//     characters with tries in the current period, in table order.
//  3. `setIds` runs parallel to the category pop-up after its first item
//     ("All categories").
//  4. Every table model is reset around every change of the reports, so a
//     table never reads a report that is being replaced.
//  5. `kanaOrder` holds `kanaRows` indices into kanaReport.kana, of kana
//     with tries in the current period, in table order; `kanaReport` is
//     empty unless the romaji sessions are analysed.
#ifndef TC_WEAK_CONTROLLER_H
#define TC_WEAK_CONTROLLER_H

#include "tappora.h"
#include "tc_fitting_label.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class QBoxLayout;
class QComboBox;
class QLabel;
class QTabBar;
class QTableView;
class QWidget;
class TCKeyboardView;
class TCTableModel;
class TCWeakSpeedView;

// The controls of the weak-spot window, created once by buildWindow.
struct TCWeakWidgets {
    QWidget *window = nullptr; // top level; its content area is the window itself
    QLabel *setLabel = nullptr, *periodLabel = nullptr;
    QComboBox *setPopup = nullptr, *periodPopup = nullptr;
    QLabel *inputLabel = nullptr;
    QComboBox *inputPopup = nullptr; // input method, romaji, kana; shown when offered
    TCFittingLabel *layoutField = nullptr;
    TCKeyboardView *keyboardView = nullptr;
    QLabel *summaryField = nullptr;
    QLabel *charLabel = nullptr, *problemLabel = nullptr;
    QTableView *charTable = nullptr, *problemTable = nullptr;
    QLabel *kanaLabel = nullptr;     // the weak kana: shown for romaji sessions
    QTableView *kanaTable = nullptr; // above the letters' table
    QLabel *helpField = nullptr;
    QTabBar *viewTabs = nullptr;          // the error view, the Speed view
    TCWeakSpeedView *speedView = nullptr; // shown instead of the controls above
};

class TCWeakController : public QObject
{
    Q_OBJECT

  public:
    enum class Table { Chars, Problems, Kana };
    // The items of the input pop-up.
    enum class Input { InputMethod = 0, Romaji = 1, Kana = 2 };

    // Borrows `history` (null when it could not be opened) and builds the
    // window, hidden, with `names` in the category pop-up; `setIds` holds
    // the set id of each name, in the same order. The period is 30 days.
    TCWeakController(tc_history *history, const QStringList &setIds, const QStringList &names,
                     QObject *parent = nullptr);
    // Detaches the tables, destroys the window and frees the report.
    ~TCWeakController() override;

    // Shows `kb` on the keyboard view and names it in the layout line
    // (TC_MSG_WEAK_LAYOUT); remaps the current report when the window is visible.
    // Null does nothing.
    void setKeyboard(const tc_keyboard *kb);

    // Shows the window: the first time (and whenever it is hidden) it
    // selects the category of `setId` ("All categories" when empty or
    // unknown) and centres the window; always analyses afresh and brings it
    // to the front and activates it (the window with focus).
    void showWindowForSet(const QString &setId);

    // Replaces the categories (the practice window's list was rebuilt),
    // keeping the selected one when it is still there, else "All
    // categories"; analyses afresh when the window is visible.
    void setSetIds(const QStringList &setIds, const QStringList &names);

    // Analyses afresh when the window is visible (after a saved session).
    void reloadIfVisible();

    // Names older romaji and kana-key records as written: called after an
    // analysis of either input with the set ids analysed (one, or every
    // category's) and the report (TCNameGuidesAsWritten and
    // TCNameCapsAsWritten with each category's exercises).
    using ExerciseNamer = std::function<void(const QStringList &setIds, tc_weak_report &report)>;
    void setExerciseNamer(ExerciseNamer namer) { exerciseNamer = std::move(namer); }

    // Selects the input analysed when the pop-up is offered (the practice
    // window passes the learner's Japanese input); does not reload.
    void setInput(Input input);
    // The input pop-up is shown: the selection has romaji sessions.
    bool offersInput() const { return inputOffered; }

    bool isVisible() const;
    const TCWeakWidgets &widgets() const { return ui; }
    const tc_weak_report &currentReport() const { return report; }
    const tc_weak_kana_report &currentKana() const { return kanaReport; }
    // Misses of the current report that an input method's conversion made
    // (counted apart from its error kinds).
    int64_t currentConversionMisses() const { return conversionMisses; }
    int32_t periodDays() const { return days; }
    const QStringList &categorySetIds() const { return setIds; }
    // The corner texts last handed to the keyboard view, by key index (a
    // null string for a key with fewer than 10 tries).
    const QStringList &heatTexts() const { return keyTexts; }

    // What the tables show: the number of rows, and the text of a cell by
    // row and column identifier ("char", "rate", "attempts", "confused",
    // "prev"; "text", "rate", "attempts", "shown"; "kana", "rate",
    // "attempts", "prev"); the empty string for an
    // unknown column or a row out of range.
    int rowCount(Table table) const;
    QString value(Table table, const QString &column, int row) const;

    // Shows the error view (0) or the Speed view (1), analysing the speed
    // for the selected category and period.
    void showView(int index);

  public slots:
    // Action of both pop-ups.
    void optionChanged();
    // Runs the analysis for the selected category and period and refreshes
    // the summary, the tables and the heat map.
    void reloadData();

  private:
    void buildWindow(const QStringList &names);
    void fillSetPopup(const QStringList &names);
    void placeTopRow();
    // The letters' table alone, or below the kana table (romaji sessions).
    void placeCharTables();
    void updateHeatmap();
    void reloadSpeed();
    const char *selectedInput() const;
    QString summaryText(int64_t prevAttempts, int64_t prevMisses) const;
    // Whether the selection (one set id, or all when null) has romaji
    // sessions; shows or hides the input pop-up and places the top row.
    void offerInput(const char *setId);
    // Shows `text` in the summary, set smaller when it would not fit.
    void setSummary(const QString &text);

    tc_history *history = nullptr;
    QStringList setIds;
    ExerciseNamer exerciseNamer;
    TCWeakWidgets ui;
    TCTableModel *charModel = nullptr, *problemModel = nullptr, *kanaModel = nullptr;

    tc_weak_report report{};
    int64_t conversionMisses = 0; // the report's misses made by a conversion
    std::unique_ptr<uint64_t[]> charOrder;
    uint64_t charRows = 0;
    tc_weak_kana_report kanaReport{};
    std::unique_ptr<uint64_t[]> kanaOrder;
    // The window's rows and the heat map's row in it, whose share of the
    // height goes to the Speed view while that is shown.
    QBoxLayout *windowRows = nullptr;
    QBoxLayout *heatRow = nullptr;
    uint64_t kanaRows = 0;
    bool kanaShown = false;  // romaji or kana-key sessions: the kana table shown
    bool romajiKeys = false; // romaji sessions: the letters' table holds romaji keys
    int32_t days = 30;
    bool inputOffered = false;
    QStringList keyTexts;
};

#endif
