// TCKeyboardView: the on-screen keyboard, one layout drawn scaled to the
// view with a caption line below it.
//
// Two modes:
//  - guide mode (the default): keys coloured by finger; showGuideForChar
//    highlights the key for the next character and the Shift key to hold,
//    and writes the caption naming keys and fingers;
//  - heat mode (showLevels): keys coloured by a level 0 to 3 per key and
//    marked by it (TCLevelMark: a tick, a triangle, a cross), with an
//    optional corner text per key and an optional legend whose swatches
//    carry the same marks.
//
// The view knows nothing of sessions or statistics: callers push data in.
// It draws in bottom-left coordinates (y grows upwards) through TCCanvas.
//
// Painting is partial: every key's look (KeyLook: colours, outline, bold
// labels, corner text) is computed in one place, lookOf, from the data
// pushed in; after each change refreshKeys compares the new looks with the
// ones shown and invalidates only the keys whose look changed (a keystroke
// repaints the old and the new next key, the Shift key and where the old and
// the new caption are drawn). Each key is kept as a pixmap of its look at the
// device pixel ratio (its last two looks), and its face (fonts, label
// positions) is measured once per layout, size and corner texts; each caption
// is drawn once into a pixmap per place, width and colour.
//
// Adding a look: store the data in a member set by a public call that ends
// with refreshKeys(); add what it changes to KeyLook (and to its ==), set it
// in lookOf and draw it in paintKey. Data that changes a key's labels or
// their places instead goes into keyFace and drops the faces (dropFaces).
// Main thread only.
#ifndef TC_KEYBOARD_VIEW_H
#define TC_KEYBOARD_VIEW_H

#include "tappora.h"
#include "tc_colours.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class TCCanvas;

class TCKeyboardView : public QWidget
{
  public:
    // No key (targetKey, shiftKey).
    static constexpr uint64_t NoKey = ~uint64_t(0);

    // The JIS layout, guide mode, nothing highlighted, no caption. The caller
    // places the view (in a layout).
    explicit TCKeyboardView(QWidget *parent = nullptr);
    ~TCKeyboardView() override;

    // Switches to another layout: drops the levels and key texts, leaves heat
    // mode, clears the highlight and redraws. Null or the layout shown does
    // nothing. The caption stays.
    void setKeyboard(const tc_keyboard *kb);
    const tc_keyboard *keyboard() const { return kb; }

    // Stores the text drawn below the keyboard and redraws, unless it equals
    // the current one.
    void setCaption(const QString &caption);
    QString caption() const { return captionText; }

    // Guide for the next character (0 for none): highlights its key and, when
    // needed, the Shift key, and sets the caption (TC_MSG_NEXT_KEY_SHIFTED or TC_MSG_NEXT_KEY); a
    // character the layout cannot type removes the highlight and empties the
    // caption. Leaves heat mode. An unchanged call does not redraw.
    void showGuideForChar(uint32_t cp);
    // Guide for key `index` (NoKey for none), with the Shift key when
    // `shifted`, named `name` in the caption (the key's label when empty).
    void showGuideForKey(uint64_t index, bool shifted, const QString &name = QString());

    // Kana legends: the JIS layout's keys carry their kana (unshifted below,
    // shifted above) on their right half, the letters move to the left
    // half. Off by default; the US layout has none.
    void setKanaLegends(bool on);
    bool showsKanaLegends() const { return kanaLegends; }

    // Guide for a key that types no character (Space, Enter, BS): highlights
    // key `index` (NoKey: none), with no Shift, and leaves heat mode. The
    // caption is the caller's.
    void showGuideForKey(uint64_t index);
    // The index of the key whose main engraving is `label` ("BS", "Enter"),
    // or of the space bar for "Space"; NoKey when the layout has none.
    uint64_t keyLabelled(const char *label) const;

    // The key actually pressed on a miss: drawn in its own colour with a
    // cross for FlashMs, over whatever the keyboard shows; NoKey ends it.
    static constexpr int FlashMs = 300;
    void flashWrongKey(uint64_t index);
    uint64_t wrongKey() const { return wrong; }

    // Heat mode: copies one level byte per key of the layout (null: no
    // levels, keys drawn in grey 0.9), keeps `texts` as the keys'
    // corner texts (by key index; a null QString or a missing entry means no
    // text), stores the legend flag, clears the highlight and redraws. The
    // caption is the caller's.
    void showLevels(const uint8_t *levels, const QStringList &texts, bool legend);

    // The legend's labels for levels 1, 2, 3 and 0 (messages; at creation
    // the error-rate words, TC_MSG_LEVEL_STRONG to TC_MSG_LEVEL_NO_DATA). Redraws when they change.
    void setLegendMessages(unsigned good, unsigned middle, unsigned bad, unsigned none);
    QString legendLabel(int level) const;

    // A course's key states (lessons), by key index of the layout: an empty
    // list shows none. Each key's state is drawn by colour and by a mark, so
    // it never rests on colour alone: not yet (grey, no label), learning (a
    // bar for how far it is to the target), learned (a tick); the focus is
    // outlined. Heat mode leaves them out.
    enum class CourseState { None, NotYet, Learning, Learned };
    struct CourseMark {
        CourseState state = CourseState::None;
        double progress = 0.0; // 0 to 1 while learning
        bool focus = false;
    };
    void showCourse(const std::vector<CourseMark> &byKey);
    const std::vector<CourseMark> &courseMarks() const { return course; }

    bool isHeatMode() const { return heatMode; }
    uint64_t targetKey() const { return target; }
    uint64_t shiftKey() const { return shift; }
    bool showsLegend() const { return showLegend; }
    // The heat levels (count of the layout's keys), or null.
    const uint8_t *levels() const { return levelBytes.get(); }

    // Geometry for the current size, in bottom-left coordinates: points per
    // key unit, the keyboard's left edge, one key's rectangle (inset 2 points
    // in its cell), and where the caption and the legend start.
    double scale() const;
    // The height that draws the keyboard at `pitch` points per key unit
    // (the keys and the caption line under them).
    double heightAtPitch(double pitch) const;
    // The key pitch at which the smallest labels, a key's shifted and
    // unshifted characters (0.28 of it each), are set at 9 points (as much
    // larger as the desktop font is): the least at which they stay readable.
    static constexpr double ReadableKeyPitch = 32;
    double originX() const;
    QRectF keyRect(uint64_t index) const;
    QPointF captionOrigin() const;
    QFont captionFont(double available) const;
    double legendWidth() const;
    QPointF legendOrigin() const;

    // What is written on a key: its labels, its home mark (a bar, on keys
    // with `home`) and, in heat mode, its level's mark and its corner text;
    // texts with their font and the lower-left corner of their line box. The
    // level's mark sits in the upper right corner, the corner text in the
    // lower right one; when either would come closer than 0.08 * s to a
    // label's glyphs or the home mark, the labels and the home mark are
    // centred in the part of the key left of it, and a corner text too wide
    // for that is set smaller.
    struct KeyText {
        QString text;
        QFont font;
        QPointF at;
    };
    struct KeyFace {
        QList<KeyText> labels;
        std::optional<QRectF> homeMark;
        std::optional<KeyText> corner;
        // Heat mode: where the level's mark goes (MarkSize * s square, 0.08 * s
        // inside the upper right corner), on every key that can have a level.
        std::optional<QRectF> mark;
    };
    static constexpr double MarkSize = 0.18;
    KeyFace keyFace(uint64_t index) const;

    // How one key is drawn: its fill, its outline, its labels' colour and
    // weight, and whether its corner text is drawn.
    struct KeyLook {
        QColor fill;
        QColor outline;
        double outlineWidth = 1.0;
        QColor label;
        bool bold = false;
        bool corner = false;
        bool crossed = false;                   // the wrong key pressed
        CourseState course = CourseState::None; // its mark
        int progress = 0;                       // the bar's length in tenths
        bool labels = true;                     // drawn (not for a key not yet in)
        TCLevelMark mark = TCLevelMark::None;   // its heat level's mark

        bool operator==(const KeyLook &) const = default;
    };
    // The look of key `index` from the data pushed in (the one place that
    // decides it).
    KeyLook lookOf(uint64_t index) const;

    // The part of the view (Qt coordinates) that a key's drawing can touch:
    // its cell, which neighbouring keys do not share.
    QRect keyCell(uint64_t index) const;

    // Number of redraws requested so far (what the caller caused).
    int redrawRequests() const { return redraws; }

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

  private:
    void requestRedraw(const QRegion &region);
    void refreshKeys();
    void dropFaces();
    QRect captionLine() const;
    double captionRoom() const;
    // A caption fitted to its room and drawn: its pixmap and where it goes
    // (Qt coordinates).
    struct FittedCaption {
        QRect rect;
        QPixmap pixmap;
    };
    // What a fitted caption depends on besides its text.
    struct CaptionPlace {
        QPointF origin;
        double room = -1.0;
        QColor colour;
        double ratio = 0.0;
        bool operator==(const CaptionPlace &) const = default;
    };
    const FittedCaption &fittedCaption(const QString &text) const;
    // Where `text` would be drawn as the caption; empty for no text.
    QRect captionRect(const QString &text) const;
    const KeyFace &faceOf(uint64_t index, bool bold) const;
    KeyFace measureFace(uint64_t index, bool bold) const;
    void paintKey(TCCanvas &canvas, uint64_t index, const KeyLook &look) const;
    const QPixmap &keyPixmap(uint64_t index, const KeyLook &look, double dpr);
    void drawLegendAt(TCCanvas &canvas, const QPointF &p) const;

    const tc_keyboard *kb = nullptr;
    bool heatMode = false;
    uint64_t target = NoKey;
    uint64_t shift = NoKey;
    uint64_t wrong = NoKey;
    QTimer *flashTimer = nullptr;
    std::unique_ptr<uint8_t[]> levelBytes;
    QStringList keyTexts;
    std::vector<CourseMark> course;
    QString captionText;
    bool showLegend = false;
    bool kanaLegends = false;
    unsigned legendIds[4] = {TC_MSG_LEVEL_NO_DATA, TC_MSG_LEVEL_STRONG, TC_MSG_LEVEL_PRACTICE,
                             TC_MSG_LEVEL_WEAK}; // by level 0 to 3
    int redraws = 0;

    // What is on screen or about to be: the look each key was last
    // invalidated with (empty until the first refresh after a change of
    // layout or size).
    std::vector<KeyLook> shownLooks;
    // Measured faces by key, plain and bold (the highlighted keys' labels);
    // emptied by dropFaces.
    mutable std::vector<std::optional<KeyFace>> faces[2];
    // Each key's last two drawn looks and their pixmaps, newest first, at
    // pixmapRatio device pixels per point.
    struct DrawnKey {
        KeyLook look;
        QPixmap pixmap;
    };
    std::vector<std::array<DrawnKey, 2>> drawn;
    double pixmapRatio = 0.0;
    // Captions fitted and drawn for `fittedPlace`, by text.
    mutable QHash<QString, FittedCaption> fittedCaptions;
    mutable CaptionPlace fittedPlace;
    // Each key's cell (keyCell) for the layout `cellsOf` at `cellsSize`.
    mutable std::vector<QRect> cells;
    mutable const tc_keyboard *cellsOf = nullptr;
    mutable QSize cellsSize;
};

#endif
