// TCWeakSpeedView: the Speed view of the weak-spot window.
//
// Shows the speed analysis of the history (tc_speed_analyze) for the
// window's category and period: the keyboard in heat mode coloured by each
// key's median time (three bands of its own and their legend), a table of
// the slowest characters, one of the slowest pairs (character or pair,
// median, intervals, previous period) and a per-finger table (finger,
// tries, error rate, median). For romaji and kana-key sessions the slowest
// kana and kana pairs come first (tc_speed_analyze_kana), above the keys'
// own tables. The weak-spot window places it below its category and period
// choices and shows it instead of the error view.
//
// The view owns its report and analyses only when asked (reload); a layout
// change analyses again with the same choices, since keys and fingers
// depend on the layout. The history handle is borrowed.
#ifndef TC_WEAK_SPEED_VIEW_H
#define TC_WEAK_SPEED_VIEW_H

#include "tappora.h"
#include "tc_char_names.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QGridLayout;
class QLabel;
class QTableView;
class TCKeyboardView;
class TCTableModel;

// The bands of the heat map: faster than FAST_BELOW_MS is level 1 (green),
// faster than SLOW_FROM_MS level 2 (yellow), anything slower level 3 (red).
constexpr int TC_SPEED_FAST_BELOW_MS = 250;
constexpr int TC_SPEED_SLOW_FROM_MS = 400;

class TCWeakSpeedView : public QWidget
{
  public:
    enum class Table { Chars, Pairs, Fingers, Kana, KanaPairs };

    // Builds the view's controls inside `parent` (the weak-spot window);
    // the view lays out its own controls (the caller puts it in its layout).
    explicit TCWeakSpeedView(QWidget *parent);
    ~TCWeakSpeedView() override;

    // Shows `kb` on the keyboard view; analyses again when the view has a
    // report and is shown. Null does nothing.
    void setKeyboard(const tc_keyboard *kb);

    // Analyses `history` (null: caption TC_MSG_WEAK_HISTORY_UNAVAILABLE, empty tables) for one
    // set (null: all), one input method (null: all) and `days` (0: all
    // time), and refreshes the heat map and the tables; romaji and kana
    // keys are also analysed by kana, whose tables then show.
    void reload(tc_history *history, const char *setId, const char *inputMethod, int32_t days);

    const tc_speed_report &currentReport() const { return report; }
    const tc_speed_kana_report &currentKana() const { return kanaReport; }
    // The kana tables are shown (romaji or kana keys chosen).
    bool showsKana() const { return byKana; }
    TCKeyboardView *keyboardView() const { return keyboard; }
    QTableView *table(Table t) const;
    QLabel *helpField() const { return help; }
    // The keys' corner texts last handed to the keyboard view (a null string
    // for a key without a median).
    const QStringList &heatTexts() const { return keyTexts; }

    // What the tables show: rows, and a cell by row and column identifier
    // ("char"/"pair", or "kana"/"pair" for the kana tables, "median",
    // "intervals", "prev"; "finger", "attempts", "rate", "median"); the
    // empty string for an unknown column or a row out of range.
    int rowCount(Table t) const;
    QString value(Table t, const QString &column, int row) const;

  private:
    void updateHeatmap();
    void resetModels(bool begin);
    void placeTables();
    QString helpText() const;

    tc_history *history = nullptr;
    QByteArray setId;
    std::optional<QByteArray> inputMethod;
    bool oneSet = false, analysed = false;
    bool byKana = false, romajiKeys = false; // of the last reload
    int32_t days = 30;
    tc_speed_report report{};
    tc_speed_kana_report kanaReport{};
    QStringList keyTexts;

    QGridLayout *grid = nullptr, *tableGrid = nullptr;
    TCKeyboardView *keyboard = nullptr;
    QLabel *fingerLabel = nullptr, *charLabel = nullptr, *pairLabel = nullptr, *help = nullptr;
    QLabel *kanaLabel = nullptr, *kanaPairLabel = nullptr;
    QTableView *fingerTable = nullptr, *charTable = nullptr, *pairTable = nullptr;
    QTableView *kanaTable = nullptr, *kanaPairTable = nullptr;
    TCTableModel *fingerModel = nullptr, *charModel = nullptr, *pairModel = nullptr;
    TCTableModel *kanaModel = nullptr, *kanaPairModel = nullptr;
};

#endif
