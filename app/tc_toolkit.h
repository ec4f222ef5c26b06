// The toolkit layer: the one place where the front end talks to the platform.
//
// Every window and view of the application builds on these helpers and uses
// nothing else of Qt's platform services directly (paths, settings, dialogs,
// fonts, clocks, encodings, file-browser calls). Widgets themselves (QLabel,
// QLineEdit, QComboBox, QPushButton, QTableView, QTextEdit) are used as they
// are; the helpers here place, colour and label them.
//
// Conventions that hold for the whole layer:
//  1. Sizes are points = Qt device-independent pixels.
//  2. Frames are given with the origin at the BOTTOM LEFT of the content area
//     (y grows upwards). TCFlipRect and TCCanvas are the only two conversions
//     to Qt's top-left coordinates.
//  3. Number formatting and parsing never follow the learner's locale: the
//     decimal point is always ".".
//  4. Nothing here logs, and nothing here throws. Failures are reported by
//     return values (an empty string, std::nullopt, false).
//
// The implementation is split by concern: tc_toolkit.cpp (geometry, colours,
// fonts, drawing, windows, dialogs), tc_toolkit_window.cpp (resizable
// windows kept on the screen, placements per screen), tc_toolkit_text.cpp (messages, numbers,
// normalisation, decoders) and tc_toolkit_env.cpp (clock, random numbers,
// preferences, language, folders and files).
#ifndef TC_TOOLKIT_H
#define TC_TOOLKIT_H

#include <QColor>
#include <QFont>
#include <QLineF>
#include <QList>
#include <QLocale>
#include <QMargins>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <optional>

class QAbstractItemView;
class QComboBox;
class QLabel;
class QLineEdit;
class QObject;
class QPainter;
class QPainterPath;
class QPushButton;
class QScreen;
class QTableView;
class QTimer;
class QWidget;

// ---------------------------------------------------------------------------
// Messages and formatting

// The text of message `id` in the current display language.
QString TCStr(unsigned id);

// Formats message `id` in the current display language as a printf format
// with the arguments (C locale: "." is the decimal point whatever the
// learner's locale). Any length; never fails: a formatting error or a result
// that is not valid UTF-8 gives the empty string.
QString TCSF(unsigned id, ...);
QString TCSFv(unsigned id, va_list args);

// The message of a count: `one` when n is 1, else `many`. English nouns and
// verbs change for one ("1 session", "2 sessions"); Japanese texts of both
// messages are the same.
unsigned TCPlural(long long n, unsigned one, unsigned many);

// The same for a format written in the code ("%g", "%.1f%%"): printf in the
// C locale, any length, the empty string on failure.
QString TCFormat(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Sets LC_NUMERIC of the process back to "C". Call it right after creating
// the QApplication (Qt applies the user's locale on Unix); TCSF and
// TCLeadingNumber do not depend on it, but sqlite3 and other C code may.
void TCUseCNumericLocale();

// ---------------------------------------------------------------------------
// Text services

// Unicode normalisation form C (precomposed).
QString TCNFC(const QString &s);

// Removes Unicode white space and line breaks (U+3000 included) at both ends.
QString TCTrim(const QString &s);

// The decimal number written with ASCII digits at the start of the text:
// optional leading ASCII blanks, an optional sign, digits with an optional
// decimal point "." and an optional exponent. "12abc" gives 12, "abc", ""
// and "." give 0. Hexadecimal, "inf" and "nan" are not numbers here (0).
// Always the C locale.
double TCLeadingNumber(const QString &s);
double TCLeadingNumber(const char *utf8);

// Strict decoders: std::nullopt when any byte sequence is invalid or
// incomplete; nothing is ever replaced by U+FFFD.
// UTF-16 whose first two bytes are a byte order mark (FE FF or FF FE); the
// mark is not part of the result; unpaired surrogates or an odd length fail.
std::optional<QString> TCDecodeUTF16WithBOM(const QByteArray &bytes);
// UTF-8; a leading byte order mark (EF BB BF) is dropped.
std::optional<QString> TCDecodeUTF8(const QByteArray &bytes);
// Windows code page 932 and plain Shift_JIS, through the C library's iconv.
std::optional<QString> TCDecodeCP932(const QByteArray &bytes);
std::optional<QString> TCDecodeShiftJIS(const QByteArray &bytes);

// Encoding detection for importing a text file, in this order: UTF-16 when
// the data starts with a byte order mark (nothing else is tried when that
// fails), strict UTF-8, code page 932, plain Shift_JIS. On success writes the
// decoded text and its label ("UTF-16", "UTF-8" or "Shift_JIS") and returns
// true; returns false when nothing fits. The text is returned as decoded (not
// normalised).
bool TCDecodeImportedText(const QByteArray &bytes, QString *text, QString *label);

// ---------------------------------------------------------------------------
// Clock and random numbers

// Milliseconds of a monotonic clock (truncated). Every "now" handed to the
// core comes from here.
uint64_t TCNowMs();

// Replaces the clock behind TCNowMs (tests drive time without sleeping);
// an empty function restores the real clock.
void TCSetClock(std::function<uint64_t()> clock);

// True when an input method serves the program. Qt takes its input context
// from QT_IM_MODULES or QT_IM_MODULE; without either, or with "compose" or
// "simple" (dead keys only), no input method composes Japanese.
bool TCInputMethodRunning();

// Replaces the answer of TCInputMethodRunning (tests); an empty function
// restores the environment's.
void TCSetInputMethodProbe(std::function<bool()> probe);

// Wall-clock seconds since 1970 (std::time).
int64_t TCWallSeconds();

// The locale of a display language: the system's when it is of that
// language (a British desktop keeps its day/month order), else the
// language's own (Japanese, English).
QLocale TCInterfaceLocale(int lang);
// A trend point's label (tc_trend_point: "MM/dd HH:mm" for a session,
// "yyyy-MM-dd" for a day or a week, "yyyy-MM" for a month) written in the
// conventions of `locale`; any other text is returned as it is.
QString TCTrendLabelText(const QString &label, const QLocale &locale = QLocale());
// A moment (seconds since 1970) as local "yyyy-MM-dd HH:mm".
QString TCLocalDateTimeText(int64_t unixSeconds);

// The start of the local week (Monday 00:00) that holds a moment.
int64_t TCLocalWeekStart(int64_t unixSeconds);

// Today's local date as "yyyyMMdd", from TCWallSeconds.
QString TCLocalDateStamp();

// The process's pseudo-random generator (std::mt19937). TCRandomSeed seeds
// it; TCRandom returns a uniform integer in [0, 2^31); TCRandomFraction a
// uniform double in [0, 1) made from 31 random bits (r / 2^31).
void TCRandomSeed(uint32_t seed);
uint32_t TCRandom();
double TCRandomFraction();

// ---------------------------------------------------------------------------
// Preferences and language (read only; nothing here is ever written)

// A preference ("user default" in the names below): a "-KEY value" pair on
// the command line first ("-TCLanguage en"), then QSettings (organisation
// and application "Tappora"). std::nullopt when the key is set in neither.
std::optional<QVariant> TCUserDefault(const QString &key);
// The preference as a string when it is set (a list gives nullopt).
std::optional<QString> TCUserDefaultString(const QString &key);
// The preference as a boolean: a number or boolean as it is; a text is true when,
// after blanks, a sign and leading zeros, it starts with Y, T or a digit 1 to
// 9 ("YES", "true", "1"); unset or anything else is false.
bool TCUserDefaultBool(const QString &key);

// Replaces the command line read for preferences (by default
// QCoreApplication::arguments()).
// For tests; the list is the whole command line, program name first.
void TCSetArgumentDomain(const QStringList &arguments);

// The learner's most preferred language code ("ja-JP", "en-GB"), or the empty
// string when the system states none: the preference "AppleLanguages" (its
// first entry) when set, else the first of QLocale::uiLanguages() (the C and
// POSIX locales state no language). The key keeps its name from earlier
// releases, so existing command lines and settings still work.
QString TCPreferredLanguage();

// Installs Qt's own translations (file dialogs, standard buttons, the text
// fields' context menu) for a display language, in place of those installed
// before, and makes TCInterfaceLocale(lang) the default locale; English
// needs no translations, so it only removes them. Japanese comes from
// qtbase_ja.qm in Qt's translations folder (Debian: qt6-translations-l10n);
// false when that cannot be loaded (Qt's texts then stay English).
bool TCUseQtTranslations(int lang);

// Platform label stored with each session, such as "linux-x86_64", and the
// application's version, the CMake project version (TAPPORA_VERSION).
QString TCPlatformLabel();
QString TCAppVersion();

// ---------------------------------------------------------------------------
// Folders and files

// The user's data folder of the program, where the history and the learner's
// own exercises live: "Wordloom" in the user's data location (~/.local/share
// or $XDG_DATA_HOME); the folder name is kept from earlier releases so that
// existing data is found. Not created here (TCMakeDir). std::nullopt when
// the platform reports no data location.
std::optional<QString> TCUserDataDir();
// The history file in it ("history.sqlite3", the first learner's), which
// stands for the whole folder and its learners when one running program
// claims it; std::nullopt without a data folder.
std::optional<QString> TCHistoryFile();

// The application's resource folder, the one that holds "problems": the
// installed data folder (<prefix>/share/tappora next to the executable's
// bin), else the source tree when run from the build tree.
QString TCResourceDir();
// Replaces the resource folder (tests); an empty string restores the default.
void TCSetResourceDir(const QString &dir);

// Creates a folder and its parents; true when it exists afterwards.
bool TCMakeDir(const QString &path);

// The names of a folder's entries (files and folders, hidden ones included,
// without "." and ".."), in no particular order; a missing or unreadable
// folder gives an empty list. A name that is not valid UTF-8 keeps each of
// its stray bytes as one of U+DC80..U+DCFF, so TCPathBytes gives its real
// bytes back and TCReadableName a form to show.
QStringList TCListDir(const QString &path);

// The bytes of a path for the file system and the core: UTF-8, with each of
// U+DC80..U+DCFF (a stray byte of a listed name) as the byte it stands for.
QByteArray TCPathBytes(const QString &path);

// A listed name as the learner reads it: a name that was not valid UTF-8 is
// read as code page 932 (Shift_JIS, common in old archives) when that fits,
// else its stray bytes become U+FFFD. Other names are returned unchanged.
QString TCReadableName(const QString &name);

// Whether `path` names an existing regular file (links followed).
bool TCIsFile(const QString &path);

// What changes when a file is edited: its size and modification time
// (nanoseconds); a size of -1 when the file cannot be looked at.
struct TCFileStamp {
    qint64 size = -1;
    qint64 modifiedNs = 0;
    bool operator==(const TCFileStamp &) const = default;
};
TCFileStamp TCFileStampOf(const QString &path);
// The same for a path given as the file system's bytes.
TCFileStamp TCFileStampOf(const QByteArray &path);

// Joins a folder and a name with "/".
QString TCPathJoin(const QString &dir, const QString &name);

// A path with "." and ".." resolved and separators made single (QDir).
QString TCCleanPath(const QString &path);

// The file name without its folder and its last extension ("a/b.c.txt" gives
// "b.c").
QString TCBaseName(const QString &path);

// Whether something (a file or a folder) exists at the path.
bool TCPathExists(const QString &path);

enum class TCReadStatus { Ok, Unreadable, TooLarge };
// Reads a whole file. A file larger than `maxBytes` (when > 0) is not read
// and gives TooLarge. `out` is emptied unless the result is Ok.
TCReadStatus TCReadFile(const QString &path, qint64 maxBytes, QByteArray *out);

// Writes a whole file under a temporary name beside it and renames it over
// `path` once complete, so the file is either as before or entirely new;
// false (and nothing left behind) on any failure.
bool TCWriteFileAtomically(const QString &path, const QByteArray &bytes);

// Removes a folder when it is empty; false when it is not removed.
bool TCRemoveEmptyDir(const QString &path);

// Opens a folder in the platform's file browser; false when that failed.
bool TCOpenInFileBrowser(const QString &dir);
// Replaces what TCOpenInFileBrowser does (tests); empty restores it.
void TCSetFileBrowserHandler(std::function<bool(const QString &)> handler);

// ---------------------------------------------------------------------------
// Geometry

// A bottom-left frame converted to Qt's top-left coordinates in a content
// area of height `contentHeight`: Qt y = contentHeight - y - height.
QRectF TCFlipRect(const QRectF &frame, double contentHeight);

// ---------------------------------------------------------------------------
// Colours

// An sRGB colour, and the grey whose components all equal w (0 black, 1 white).
QColor TCRGB(double r, double g, double b, double a = 1.0);
QColor TCGrey(double w, double a = 1.0);

// Blends towards white by f: every component c becomes c + (1 - c) * f.
QColor TCBlendWhite(const QColor &c, double f);

// Theme colours. `w` picks the palette (the application's when null).
QColor TCControlTextColor(const QWidget *w = nullptr); // WindowText
// Secondary text (explanations, status lines, notes, chart axes): the
// disabled WindowText tone, darkened or lightened to read at least
// TC_SECONDARY_CONTRAST against Window and Base.
QColor TCSecondaryTextColor(const QWidget *w = nullptr);
QColor TCControlBackgroundColor(const QWidget *w = nullptr); // Base
QColor TCOrangeColor();                                      // (1.0, 0.5, 0.0)
QColor TCGreyColor();                                        // grey 0.5
QColor TCGreenColor();                                       // (0, 0.5, 0): success text
QColor TCFailureLineColor(); // (0.85, 0.15, 0.15): a status or result line reporting a failure

// The contrast ratio of two colours (WCAG 2: 1 to 21), and the least that
// secondary text keeps against its background.
double TCContrastRatio(const QColor &a, const QColor &b);
constexpr double TC_SECONDARY_CONTRAST = 4.5;

// ---------------------------------------------------------------------------
// Fonts
//
// Sizes follow the desktop font: every size the program names is for a
// desktop font of TC_DESIGN_FONT_SIZE points and is scaled by TCFontScale,
// so a learner who chose a larger font gets every text larger in the same
// proportion (the exercise text stays larger than the labels).

constexpr double TC_DESIGN_FONT_SIZE = 13;
// The desktop (application) font's size in points over TC_DESIGN_FONT_SIZE.
double TCFontScale();

// The system font at `size` points (scaled by TCFontScale), regular or bold.
QFont TCSystemFont(double size, bool bold = false);

// Whether `text` has characters that come from the CJK fallback font (kana,
// ideographs, full-width forms: U+2E80 and above). Such a text is set in
// the regular weight where others are bold: a bold weight would map a second
// CJK font file of several MiB for as long as the program runs.
bool TCUsesCJKFont(const QString &text);

// The size of the platform's small system font (11 points).
double TCSmallSystemFontSize();

// A named font at `size` points: the family itself when installed, else its
// platform equivalent ("Monaco": a monospaced family; "HiraKakuPro-W3": a
// Japanese Gothic family such as "Noto Sans CJK JP"). std::nullopt when
// neither exists, so the caller applies its own stated fallback.
std::optional<QFont> TCNamedFont(const QString &name, double size);
// The same, falling back to the system font of `fallbackSize` points.
QFont TCNamedFontOr(const QString &name, double size, double fallbackSize);

// The size of a line of text drawn at a point: its advance width and the
// font's line height.
QSizeF TCTextSize(const QString &text, const QFont &font);

// The rectangle the glyphs of one line of `text` cover when its line box's
// lower-left corner is at `lowerLeft` (bottom-left coordinates, as
// TCCanvas::drawText draws it); empty for blank text.
QRectF TCTextInkRect(const QString &text, const QFont &font, const QPointF &lowerLeft);

// The height of `text` wrapped at word boundaries to `width` points, as a
// wrapping label (TCMakeLabel with wrap) shows it.
double TCWrappedTextHeight(const QString &text, const QFont &font, double width);

// The largest system-font size from `size` down to `minSize`, in half-point
// steps, at which one line of `text` is at most `width` wide (`minSize` when
// none is): long texts in fixed frames are set smaller rather than cut.
double TCFittingFontSize(const QString &text, double size, double minSize, double width);

// ---------------------------------------------------------------------------
// Drawing in custom views

// A painter whose coordinates have the origin at the bottom left of a view of
// height `height`, with antialiasing on. Rectangles are (x, y, w, h) with y
// at the bottom edge; text is drawn upright with its line box's lower-left
// corner at the given point. Dash patterns are lengths in points.
class TCCanvas
{
  public:
    TCCanvas(QPainter &painter, double height);

    QPainter &painter() { return p; }
    double height() const { return h; }

    QPointF toQt(const QPointF &pt) const;
    QRectF toQt(const QRectF &r) const;

    void fillRect(const QRectF &r, const QColor &c);
    // A border of `lineWidth` drawn inside the rectangle.
    void frameRect(const QRectF &r, const QColor &c, double lineWidth = 1.0);
    void fillRoundedRect(const QRectF &r, double radius, const QColor &c);
    // The outline stroked centred on the rounded rectangle's edge.
    void strokeRoundedRect(const QRectF &r, double radius, const QColor &c, double lineWidth);
    void strokeLine(const QPointF &a, const QPointF &b, const QColor &c, double lineWidth,
                    const QList<qreal> &dash = {});
    // A polyline through the points (in order).
    void strokePolyline(const QList<QPointF> &points, const QColor &c, double lineWidth,
                        const QList<qreal> &dash = {});
    // Vertical bars of the line width for a series drawn by pixel column,
    // each from (x, low) to (x, high) and reaching half the line width past
    // both ends (a bar of no height is a square dot); filled in one go,
    // on whole pixels.
    void strokeBars(const QList<QLineF> &bars, const QColor &c, double lineWidth);
    void fillCircle(const QPointF &centre, double radius, const QColor &c);
    void strokeCircle(const QPointF &centre, double radius, const QColor &c, double lineWidth);
    void drawText(const QString &text, const QPointF &lowerLeft, const QFont &font,
                  const QColor &c);

  private:
    QPainter &p;
    double h;
};

// ---------------------------------------------------------------------------
// Controls and windows

// A label: non-editable, non-selectable, no frame or background, in `font`
// and the control text colour. `wrap` lets it wrap at word boundaries;
// otherwise it is one line.
QLabel *TCMakeLabel(QWidget *parent, const QString &text, const QFont &font, bool wrap = false);
// The controls of a window built on layouts, in the system font at 13
// points (a field at `fontSize`, wide enough for `characters` digits or
// letters at least).
QPushButton *TCMakeButton(QWidget *parent, const QString &title);
QLineEdit *TCMakeField(QWidget *parent, int characters, double fontSize = 13);
QComboBox *TCMakePopup(QWidget *parent);
// Gives a wrapping label the height its text takes at `width` as its
// minimum, and no height-for-width (a window's minimum size leaves out what
// such labels need at its minimum width, so they would overlap what follows).
void TCUseWrappedHeightAt(QLabel *label, int width);
// A one-line label in the system font at 13 points, aligned `h`.
QLabel *TCMakeLineLabel(QWidget *parent, const QString &text, Qt::Alignment h = Qt::AlignLeft);
// Gives a table rows of one fixed, compact height that fits its font: the
// font's line height and 2 points above and below (the style's own rows are
// far taller).
void TCUseCompactRows(QTableView *table);
double TCCompactRowHeight(const QFont &font);

// Draws a table's cells without the focus frame of the current cell (a
// table that only shows rows would otherwise frame its first cell as soon as
// it has the focus).
void TCHideCellFocusFrame(QAbstractItemView *view);

// Sets a label's (or any widget's) text colour.
void TCSetTextColor(QWidget *w, const QColor &c);

// The available geometry (the visible frame) of the window's screen, in Qt
// coordinates.
QRectF TCScreenVisibleFrame(const QWidget *window);

// Centres a window on its screen's available geometry.
void TCCentreWindow(QWidget *window);

// Windows on the screen (tc_toolkit_window.cpp). A window is resizable: its
// layout's minimum size (everything shown at the current font) is the
// window's minimum, and it grows as far as the screen allows.
//
// Titles a top-level window built on a layout; closing it hides it (it is
// not destroyed). With a `placementName` its size and position are
// remembered per screen (TCScreenKey) in the user's settings and brought
// back each time the program shows it; every show keeps it on the screen
// (TCKeepOnScreen).
void TCSetupWindow(QWidget *window, const QString &title, const QString &placementName);
// Only the placement part of TCSetupWindow, for a window whose sizing is
// its own (Qt's file panel): kept on the screen at every show, its size and
// position remembered per screen.
void TCKeepPlacement(QWidget *window, const QString &placementName);
// For a window whose height follows its content: the height the content
// asks for now. Its remembered height is then what the learner added to
// the height asked for at the time, and comes back on top of what the
// content asks for when it is shown again.
void TCSetAskedHeight(QWidget *window, int height);
// A screen's name and geometry ("HDMI-1 0,0 1920x1080"), the key of a
// remembered placement.
QString TCScreenKey(const QScreen *screen);
// The window frame `frame` (its content inside `margins`, at least
// `minimum`) fitted inside `available`: the content shrinks to the room
// there is but never below its minimum, then the frame moves inside with
// its top-left corner first, so a title bar never leaves the screen.
QRect TCFitFrameInside(const QRect &frame, const QMargins &margins, const QSize &minimum,
                       const QRect &available);
// The content size that `window`'s screen has room for: its available
// geometry less the window's frame (a title bar when not yet framed).
QSize TCRoomOnScreen(const QWidget *window);
// Moves and if needed shrinks `window` so that its frame (title bar
// included) lies inside its screen's available geometry.
void TCKeepOnScreen(QWidget *window);

// Shows a window, brings it to the front and makes it the active (key) one.
void TCShowAndActivate(QWidget *window);
// Escape and the platform's Close key (Ctrl+W) close `window` while it is
// the active one (the secondary windows).
void TCCloseOnEscape(QWidget *window);

// Calls `handler` each time `window` becomes the active window
// (QEvent::WindowActivate). The filter is owned by the window.
void TCOnWindowActivate(QWidget *window, std::function<void()> handler);
// Calls `handler` each time `window` is hidden or closed, after it is (not
// when the window system only minimises it). The filter is owned by the
// window.
void TCOnWindowHidden(QWidget *window, std::function<void()> handler);

// Hands heap memory that the program has freed back to the system, where
// the C library keeps it otherwise (glibc); elsewhere nothing.
void TCReturnFreedMemory();

// Once the event loop is idle again and if `window` is still hidden, gives
// back what the window system holds for drawing it (its native window and
// backing store: 4 bytes a pixel, several MiB for a large window), then the
// freed heap (TCReturnFreedMemory). Showing it again makes them anew; the
// widgets and their contents stay.
void TCReleaseHiddenWindow(QWidget *window);

// Calls `handler` when `window` is asked to close (QEvent::Close), before
// it closes.
void TCOnWindowClose(QWidget *window, std::function<void()> handler);

// Ends the application's event loop (the program then quits).
void TCQuitApplication();

// Calls `handler` from the event loop when the program is asked to end by
// a signal (SIGTERM, SIGHUP, SIGINT), in place of the default action that
// ends it at once; the handler ends what runs and quits. A later call
// replaces the handler; an empty one just quits.
void TCOnTerminationRequest(std::function<void()> handler);

// Calls `handler` when the program exits without leaving its event loop
// (the toolkit ends it when the display connection is lost); an empty
// handler removes it. The handler must not touch windows.
void TCOnAbruptExit(std::function<void()> handler);

// A repeating timer of 0.1 s calling `tick`; created stopped, owned by
// `parent`.
QTimer *TCRepeatingTimer(QObject *parent, std::function<void()> tick);

// ---------------------------------------------------------------------------
// Message boxes and file dialogs (modal). Each can be answered by a handler instead
// of a real dialog, so offscreen tests do not block; an empty handler
// restores the dialog.

// An alert with a message, an informative text and buttons (the first is the
// default). Returns the index of the button chosen, -1 when dismissed.
int TCRunAlert(QWidget *parent, const QString &message, const QString &informative,
               const QStringList &buttons);
void TCSetAlertHandler(std::function<int(const QString &message, const QString &informative,
                                         const QStringList &buttons)>
                           handler);

// A dialog asking for one line of text, starting from `initial`;
// std::nullopt when cancelled.
std::optional<QString> TCAskText(QWidget *parent, const QString &prompt, const QString &initial);
void TCSetAskTextHandler(
    std::function<std::optional<QString>(const QString &prompt, const QString &initial)> handler);

// A file dialog opening one text file (*.txt, *.TXT); the empty string when
// cancelled.
QString TCOpenTextFilePanel(QWidget *parent);
// The same for a certificate file (*.crt, *.pem, *.cer, or any file).
QString TCOpenCertificatePanel(QWidget *parent);
void TCSetOpenPanelHandler(std::function<QString()> handler);

// A file dialog saving to a file named `proposedName` at first; the chosen
// path, or the empty
// string when cancelled.
QString TCSavePanel(QWidget *parent, const QString &proposedName);
void TCSetSavePanelHandler(std::function<QString(const QString &proposedName)> handler);

// The About dialog: application name, icon and version, and the credits: the
// author line and the licence line, both in the system font of 11 points,
// centred. One dialog, built on first use, shown and brought to the front.
void TCShowAboutPanel(QWidget *parent, const QString &name, const QString &version,
                      const QString &authorLine, const QString &licenceLine);

#endif
