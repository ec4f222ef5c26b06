// Tests of the toolkit layer: formatting in the C locale, numbers, decoders,
// placing, drawing, fonts, clock, random numbers, defaults and files.
#include "tc_toolkit.h"
#include "tc_toolkit_table.h"

#include "layout_check.h"
#include "qt_print.h"
#include "tappora.h"

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <clocale>
#include <cstdio>
#include <gtest/gtest.h>
#include <langinfo.h>
#include <locale.h>
#include <memory>

namespace
{

// Sets the display language for one test and restores Japanese afterwards.
struct LangScope {
    explicit LangScope(int lang) { tc_lang_set(lang); }
    // The destructor sets Japanese, not the language that was active before, so an inner scope
    // would leave the outer one in Japanese. It also runs when a failed ASSERT returns early from
    // a test.
    ~LangScope() { tc_lang_set(TC_LANG_JA); }
};

// A locale whose decimal point is ",", or null when the machine has none
// (scripts/setup.sh generates de_DE.UTF-8).
locale_t comma_locale()
{
    // Systems spell the same locale differently, so German and French are listed in more than one
    // form. A name that is not installed makes newlocale return null and the loop goes on to the
    // next.
    static const char *const names[] = {"de_DE.UTF-8", "de_DE.utf8",  "de_DE",       "fr_FR.UTF-8",
                                        "fr_FR.utf8",  "nl_NL.UTF-8", "es_ES.UTF-8", "it_IT.UTF-8",
                                        "ru_RU.UTF-8", "pt_BR.UTF-8"};
    for (const char *name : names) {
        // Only the numeric category is taken from the named locale; with a null base the other
        // categories come from the C locale.
        locale_t loc = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(0));
        // The name alone does not prove the decimal point, so it is read back from the locale. A
        // locale that passes belongs to the caller, who must free it; one that fails is freed
        // below before the next name is tried.
        if (loc && std::string(nl_langinfo_l(RADIXCHAR, loc)) == ",")
            return loc;
        if (loc)
            freelocale(loc);
    }
    return static_cast<locale_t>(0);
}

// Builds raw test data from integers. Zero bytes are kept, whereas a QByteArray made from a plain
// string literal ends at the first zero, and values above 0x7f need no cast at the call.
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list)
        b.append(char(v));
    return b;
}

} // namespace

TEST(ToolkitFormat, LongResultIsWholeNotTruncated)
{
    LangScope en(TC_LANG_EN);
    // The fixed text before the argument has 30 characters, so the whole result is 730 bytes, well
    // past the 511 that fit the stack buffer with its terminating zero.
    const std::string arg(700, 'x');
    const QString s =
        TCSF(TC_MSG_EXERCISES_LOAD_FAILED, arg.c_str()); // "Could not load the exercises: %s"
    EXPECT_EQ(s, QStringLiteral("Could not load the exercises: ") + QString::fromStdString(arg));
    EXPECT_GT(s.toUtf8().size(), 511);

    // Exactly at the stack buffer's edge: 511 bytes fit, 512 need the heap.
    for (int len : {511, 512, 513}) {
        const std::string t(size_t(len), 'y');
        // The text is plain ASCII, so the length in UTF-16 units that size() returns equals the
        // number of bytes formatted.
        EXPECT_EQ(TCFormat("%s", t.c_str()).size(), len) << len;
    }
}

TEST(ToolkitFormat, InvalidUtf8ResultGivesEmptyString)
{
    LangScope en(TC_LANG_EN);
    // The bytes 0xff and 0xfe never occur in UTF-8. One bad argument empties the whole message,
    // including its valid beginning. An empty QString equals a null one here, so only emptiness is
    // checked.
    EXPECT_EQ(TCSF(TC_MSG_EXERCISES_LOAD_FAILED, "\xff\xfe"), QString());
    EXPECT_EQ(TCSF(TC_MSG_EXERCISES_LOAD_FAILED, "ok"),
              QStringLiteral("Could not load the exercises: ok"));
    // An id beyond the table has the empty text, which formats to "".
    EXPECT_EQ(TCSF(TC_MESSAGE_COUNT), QString());
    // Japanese is the current language by default.
    tc_lang_set(TC_LANG_JA);
    EXPECT_EQ(TCSF(TC_MSG_CATEGORY_CUSTOM, "A"), QStringLiteral("A（自作）"));
}

// Checks formatting and parsing under both ways a comma can get in: the locale of this thread, set
// by uselocale, and the global one, set by setlocale. The two parts are kept apart because a
// thread locale hides the global one.
TEST(ToolkitFormat, DecimalPointIsDotUnderACommaLocale)
{
    locale_t comma = comma_locale();
    if (!comma)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    LangScope en(TC_LANG_EN);

    // The thread's locale set to the comma locale (as uselocale would leave
    // it) and, separately, the process-wide LC_NUMERIC.
    locale_t old = uselocale(comma);
    char probe[16];
    // Plain snprintf follows the active locale. Without this proof the checks below could pass
    // merely because the comma locale never took effect.
    std::snprintf(probe, sizeof probe, "%.1f", 12.5);
    EXPECT_STREQ(probe, "12,5"); // the fixture really has a decimal comma
    EXPECT_EQ(TCSF(TC_MSG_SPEED_CPM, 12.5), QStringLiteral("12.5 chars/min"));
    EXPECT_EQ(TCFormat("%g", 97.5), QStringLiteral("97.5"));
    EXPECT_DOUBLE_EQ(TCLeadingNumber("97.5"), 97.5);
    // The comma ends the number instead of acting as a decimal point, so "12,5" reads as 12 even
    // while the active locale would accept it.
    EXPECT_DOUBLE_EQ(TCLeadingNumber("12,5"), 12.0);
    // The thread must leave the comma locale before the end of the test, since freeing a locale
    // that is still in use is undefined.
    uselocale(old);

    // The string is copied because a later setlocale call may overwrite the buffer that the
    // returned pointer refers to.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // setlocale needs a name, not a locale object, so the name is read back from the object
    // through a glibc extension. This reuses whichever candidate comma_locale() found.
    ASSERT_NE(std::setlocale(LC_NUMERIC, nl_langinfo_l(_NL_LOCALE_NAME(LC_NUMERIC), comma)),
              nullptr);
    // 3.25 is exact in binary and lies halfway between 3.2 and 3.3; the tie goes to the even
    // digit, which gives 3.2.
    EXPECT_EQ(TCSF(TC_MSG_TIME_LEFT, 3.25), QStringLiteral("3.2 s left"));
    EXPECT_DOUBLE_EQ(TCLeadingNumber(QStringLiteral("0.75")), 0.75);
    TCUseCNumericLocale();
    // With a null second argument setlocale only reports the current name, so this check changes
    // nothing.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    std::setlocale(LC_NUMERIC, saved.c_str());
    freelocale(comma);
}

// The longest prefix that forms a decimal number counts, and 0 stands for no number at all.
// "-3.5e2x" gives -350, while in "1e" and "1e+" the exponent has no digits and is left out, giving
// 1. Unlike strtod, the function takes no hexadecimal, "inf" or "nan": "0x10" stops after its
// first 0.
TEST(ToolkitText, LeadingNumber)
{
    struct Case {
        const char *text;
        double value;
    } cases[] = {
        {"12abc", 12}, {"abc", 0}, {"", 0},    {"97.5", 97.5},   {"-3.5e2x", -350}, {"+.5", 0.5},
        {".", 0},      {"-", 0},   {"1e", 1},  {"1e+", 1},       {"2E3", 2000},     {" 7", 7},
        {"0x10", 0},   {"inf", 0}, {"nan", 0}, {"300 cpm", 300}, {"5.", 5},
    };
    for (const Case &c : cases) {
        // Each text goes through both overloads, so the one for C strings and the one for QString
        // cannot drift apart.
        EXPECT_DOUBLE_EQ(TCLeadingNumber(c.text), c.value) << c.text;
        EXPECT_DOUBLE_EQ(TCLeadingNumber(QString::fromUtf8(c.text)), c.value) << c.text;
    }
    // A null C string counts as an empty text and gives 0.
    EXPECT_DOUBLE_EQ(TCLeadingNumber(static_cast<const char *>(nullptr)), 0.0);
}

// Texts set in the regular weight where others are bold: those the CJK
// font draws.
TEST(ToolkitText, TextsThatUseTheCJKFont)
{
    // One character of the CJK font is enough to make the whole text count, as in "ls" followed by
    // a kana. The last case is U+20BB7, which QString holds as the surrogate pair D842 DFB7, so a
    // check that looks at single UTF-16 units has to allow for surrogates.
    struct Case {
        const char *text;
        bool cjk;
    } cases[] = {
        {"", false},
        {"Tab", false},
        {"caf\xC3\xA9 \xC2\xA5", false},      // Latin-1: é and the yen sign
        {"\xE2\x80\xA6 \xE2\x86\x92", false}, // punctuation and arrows
        {"ls \xE3\x81\x82", true},            // a kana among ASCII
        {"\xE4\xBB\x8A\xE6\x97\xA5", true},   // kanji
        {"\xEF\xBD\x8B", true},               // a full-width letter
        {"\xE3\x80\x80", true},               // the ideographic space
        {"\xF0\xA0\xAE\xB7", true},           // beyond U+FFFF
    };
    for (const Case &c : cases)
        EXPECT_EQ(TCUsesCJKFont(QString::fromUtf8(c.text)), c.cjk) << c.text;
}

TEST(ToolkitText, TrimAndNfc)
{
    // The ideographic space U+3000 is trimmed together with ASCII blanks, tabs and line ends, in
    // whatever order they are mixed.
    EXPECT_EQ(TCTrim(QStringLiteral("\u3000 \t ls -l\r\n\u3000")), QStringLiteral("ls -l"));
    // White space between other characters stays, both its kind and its amount.
    EXPECT_EQ(TCTrim(QStringLiteral("a \u3000b")), QStringLiteral("a \u3000b"));
    // Two letters are each followed by a combining mark: e with U+0301 and a kana with the voicing
    // mark U+3099. Composition joins each pair, so the 8 UTF-16 units become 6.
    const QString decomposed = QStringLiteral("Cafe\u0301 \u304b\u3099");
    EXPECT_EQ(TCNFC(decomposed), QStringLiteral("Caf\u00e9 \u304c"));
}

TEST(ToolkitText, StrictUtf8)
{
    EXPECT_EQ(TCDecodeUTF8(QByteArray("caf\xc3\xa9")), QStringLiteral("caf\u00e9"));
    // A leading byte order mark is dropped and does not show up in the text.
    EXPECT_EQ(TCDecodeUTF8(QByteArray("\xef\xbb\xbfok")), QStringLiteral("ok"));
    // Empty input is valid. A result without a value would not compare equal to QString(), so this
    // also tells an empty text from a failure.
    EXPECT_EQ(TCDecodeUTF8(QByteArray()), QString());
    // One bad sequence rejects the whole input; no replacement character is put in. C0 AF is "/"
    // spread over two bytes, ED A0 80 would be the surrogate U+D800, and F4 90 80 80 would be
    // U+110000, one past the last code point.
    const struct {
        const char *name;
        QByteArray data;
    } invalid[] = {
        {"stray continuation", QByteArray("a\x80z")},
        {"bad second byte", QByteArray("\xc3\x28")},
        {"incomplete at end", QByteArray("ab\xe3\x81")},
        {"overlong", QByteArray("\xc0\xaf")},
        {"surrogate", QByteArray("\xed\xa0\x80")},
        {"above U+10FFFF", QByteArray("\xf4\x90\x80\x80")},
        {"Shift_JIS bytes", bytes({0x93, 0xfa, 0x96, 0x7b})},
    };
    for (const auto &c : invalid)
        EXPECT_FALSE(TCDecodeUTF8(c.data).has_value()) << c.name;
}

TEST(ToolkitText, Utf16WithByteOrderMark)
{
    // The mark decides the byte order: FF FE means the low byte comes first, so 68 00 is "h".
    // After FE FF the high byte comes first, so 30 42 is U+3042.
    EXPECT_EQ(TCDecodeUTF16WithBOM(bytes({0xff, 0xfe, 'h', 0, 'i', 0})), QStringLiteral("hi"));
    EXPECT_EQ(TCDecodeUTF16WithBOM(bytes({0xfe, 0xff, 0x30, 0x42})), QStringLiteral("\u3042"));
    // Only the first mark is cut off; a U+FEFF right after it is text.
    EXPECT_EQ(TCDecodeUTF16WithBOM(bytes({0xff, 0xfe, 0xff, 0xfe, 'a', 0})),
              QStringLiteral("\ufeffa"));
    EXPECT_EQ(TCDecodeUTF16WithBOM(bytes({0xfe, 0xff, 0xfe, 0xff})), QStringLiteral("\ufeff"));
    // A surrogate pair is one code point.
    EXPECT_EQ(TCDecodeUTF16WithBOM(bytes({0xff, 0xfe, 0x3d, 0xd8, 0x00, 0xde})),
              QString::fromUcs4(U"\U0001F600"));
    // From here on each result must have no value. A file cut in the middle of a unit or of a
    // surrogate pair is refused, not decoded up to the damage.
    EXPECT_FALSE(TCDecodeUTF16WithBOM(bytes({0xff, 0xfe, 'h', 0, 'i'})));        // odd length
    EXPECT_FALSE(TCDecodeUTF16WithBOM(bytes({0xff, 0xfe, 0x3d, 0xd8, 'a', 0}))); // lone high
    EXPECT_FALSE(TCDecodeUTF16WithBOM(bytes({0xff, 0xfe, 0x00, 0xde})));         // lone low
    // Without a mark the byte order is unknown and no guess is made, although these bytes would
    // read as "hi" with the low byte first.
    EXPECT_FALSE(TCDecodeUTF16WithBOM(bytes({'h', 0, 'i', 0})));                 // no mark
}

TEST(ToolkitText, CodePage932AndShiftJis)
{
    // "日本" in Shift_JIS decodes with both.
    const QByteArray nihon = bytes({0x93, 0xfa, 0x96, 0x7b});
    EXPECT_EQ(TCDecodeShiftJIS(nihon), QStringLiteral("日本"));
    EXPECT_EQ(TCDecodeCP932(nihon), QStringLiteral("日本"));
    // The circled digit one exists only in code page 932.
    const QByteArray circled = bytes({0x87, 0x40});
    EXPECT_EQ(TCDecodeCP932(circled), QStringLiteral("\u2460"));
    // The strict decoder refuses what only the code page defines. That difference is why the two
    // decoders exist side by side.
    EXPECT_FALSE(TCDecodeShiftJIS(circled));
    // A lead byte without its trail byte, and a byte no table knows.
    EXPECT_FALSE(TCDecodeCP932(bytes({'a', 0x93})));
    // 0x81 opens a two-byte character, but 0x20 lies below the range of trail bytes, which starts
    // at 0x40. The space is not kept as a character of its own.
    EXPECT_FALSE(TCDecodeCP932(bytes({0x81, 0x20})));
    EXPECT_FALSE(TCDecodeShiftJIS(bytes({'a', 0x93})));
}

// Shows which decoder wins. A UTF-16 mark settles the matter even when the rest is damaged. ASCII
// would decode in several ways and is reported as UTF-8. Bytes that are not UTF-8 go to code page
// 932, whose result carries the label "Shift_JIS" even for characters that strict Shift_JIS lacks.
TEST(ToolkitText, ImportedTextDetection)
{
    struct Case {
        const char *name;
        QByteArray data;
        bool ok;
        QString text, label;
    } cases[] = {
        {"UTF-16 LE", bytes({0xff, 0xfe, 'a', 0}), true, QStringLiteral("a"),
         QStringLiteral("UTF-16")},
        {"UTF-16 invalid: nothing else tried", bytes({0xff, 0xfe, 'a'}), false, {}, {}},
        {"UTF-8", QByteArray("\xe3\x81\x82"), true, QStringLiteral("\u3042"),
         QStringLiteral("UTF-8")},
        {"ASCII is UTF-8", QByteArray("cat\tanimal\n"), true, QStringLiteral("cat\tanimal\n"),
         QStringLiteral("UTF-8")},
        {"code page 932", bytes({0x87, 0x40, 0x93, 0xfa}), true, QStringLiteral("\u2460日"),
         QStringLiteral("Shift_JIS")},
        {"nothing fits", bytes({'a', 0x93}), false, {}, {}},
    };
    for (const Case &c : cases) {
        // Both outputs start with a marker text, so the check after a failed call can tell an
        // untouched text from one that was cleared.
        QString text = QStringLiteral("unchanged"), label = QStringLiteral("unchanged");
        EXPECT_EQ(TCDecodeImportedText(c.data, &text, &label), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(text, c.text) << c.name;
            EXPECT_EQ(label, c.label) << c.name;
        } else {
            EXPECT_EQ(text, QStringLiteral("unchanged")) << c.name;
        }
    }
}

TEST(ToolkitGeometry, FlipsBottomLeftFrames)
{
    // The new y is height - y - rectangle height, here 700 - 626 - 20 = 54. x, width and height
    // stay as they are.
    EXPECT_EQ(TCFlipRect(QRectF(20, 626, 64, 20), 700), QRectF(20, 54, 64, 20));
    EXPECT_EQ(TCFlipRect(QRectF(0, 0, 100, 30), 700), QRectF(0, 670, 100, 30)); // at the bottom
    // In a lower content area the frame keeps its distance to the bottom edge.
    EXPECT_EQ(TCFlipRect(QRectF(0, 0, 100, 30), 500), QRectF(0, 470, 100, 30));
    EXPECT_EQ(TCFlipRect(QRectF(1, 2, 3, 4), 10), QRectF(1, 4, 3, 4));
}

TEST(ToolkitDrawing, CanvasUsesBottomLeftCoordinates)
{
    QImage image(100, 50, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read below.
        QPainter painter(&image);
        TCCanvas canvas(painter, 50);
        canvas.fillRect(QRectF(0, 0, 10, 10), TCRGB(1, 0, 0));
        canvas.frameRect(QRectF(50, 20, 20, 20), TCGrey(0.0));
    }
    // The filled square spans y = 0 to 10 from the bottom, which is rows 40 to 49 of the 50-row
    // image. Row 5, checked next, would be red if the flip were missing.
    EXPECT_EQ(image.pixelColor(5, 45), QColor(255, 0, 0)); // bottom left
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::white));
    // The 1-point frame lies inside the rectangle: Qt rows 10 to 29.
    EXPECT_EQ(image.pixelColor(60, 29), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(60, 10), QColor(Qt::black));
    // Row 30 lies just outside the frame and row 20 in its interior. Both stay white, so the line
    // does not spill over and the rectangle is not filled.
    EXPECT_EQ(image.pixelColor(60, 30), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(60, 20), QColor(Qt::white));
}

TEST(ToolkitDrawing, TextSitsOnItsLowerLeftCorner)
{
    const QFont font = TCSystemFont(20);
    const QSizeF size = TCTextSize(QStringLiteral("Hg"), font);
    QImage image(100, 100, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        TCCanvas canvas(painter, 100);
        canvas.drawText(QStringLiteral("Hg"), QPointF(10, 30), font, TCGrey(0));
    }
    // Every inked pixel lies in the line box from y = 30 up to 30 + height.
    int top = 100, bottom = -1;
    // Finds the first and last row with dark pixels. The threshold of 128 leaves out the pale edge
    // pixels of antialiasing. If nothing is dark, bottom keeps its -1 and the assertion after the
    // loop stops the test.
    for (int y = 0; y < 100; y++)
        for (int x = 0; x < 100; x++)
            if (qGray(image.pixel(x, y)) < 128) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(bottom, 0) << "nothing was drawn";
    EXPECT_LE(bottom, 100 - 30);
    // The measured height may be fractional while rows are whole, so it is rounded up before it is
    // subtracted from the baseline of the box at row 70.
    EXPECT_GE(top, 100 - 30 - int(std::ceil(size.height())));
    // The descender of "g" reaches below the middle of the box.
    EXPECT_GT(bottom, 100 - 30 - size.height() / 2);
}

TEST(ToolkitFonts, SizesAreDeviceIndependentPixelsOfTheDesktopFont)
{
    // At the design's desktop font a size is that many pixels; a larger
    // desktop font scales every size alike, named fonts and fallbacks too.
    const struct {
        // The expected sizes are the design sizes times desktop / 13, rounded to whole pixels. For
        // a desktop font of 19 the factor is about 1.46, so 26 becomes 38 and 22 becomes 32.15,
        // hence 32.
        int desktop;
        int system13, bold26, named22, fallback22;
    } cases[] = {{13, 13, 26, 22, 22}, {26, 26, 52, 44, 44}, {19, 19, 38, 32, 32}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.desktop);
        const TCDesktopFont desktop(c.desktop);
        EXPECT_DOUBLE_EQ(TCFontScale(), c.desktop / TC_DESIGN_FONT_SIZE);
        // QFontInfo describes the font that is really used, not the one that was asked for, so a
        // size lost during font matching would show.
        EXPECT_EQ(QFontInfo(TCSystemFont(13)).pixelSize(), c.system13);
        EXPECT_EQ(QFontInfo(TCSystemFont(26, true)).pixelSize(), c.bold26);
        const std::optional<QFont> mono = TCNamedFont(QStringLiteral("Monaco"), 22);
        ASSERT_TRUE(mono.has_value());
        EXPECT_EQ(QFontInfo(*mono).pixelSize(), c.named22);
        // The family does not exist, so the last argument gives the size and the 26 is ignored: 22
        // at the design's font, 44 when the desktop font is twice as large.
        const QFont fallback = TCNamedFontOr(QStringLiteral("No Such Family 9x"), 26, 22);
        EXPECT_EQ(QFontInfo(fallback).pixelSize(), c.fallback22);
        EXPECT_EQ(TCSystemFont(13).family(), QApplication::font().family());
    }
    // The objects made in the loop are destroyed by now, so the remaining checks set their own
    // desktop size.
    const TCDesktopFont desktop(13);
    EXPECT_TRUE(TCSystemFont(13, true).bold());
    EXPECT_FALSE(TCNamedFont(QStringLiteral("No Such Family 9x"), 12).has_value());
    // The Japanese font resolves to a family that has kana (the set-up
    // installs one).
    const std::optional<QFont> jp = TCNamedFont(QStringLiteral("HiraKakuPro-W3"), 26);
    ASSERT_TRUE(jp.has_value()) << "no Japanese Gothic font installed";
    // A family name alone does not prove that the glyphs are there, so the font is asked for the
    // hiragana letter U+3042.
    EXPECT_TRUE(QFontMetricsF(*jp).inFontUcs4(0x3042)) << jp->family().toStdString();
    const std::optional<QFont> mono = TCNamedFont(QStringLiteral("Monaco"), 22);
    ASSERT_TRUE(mono.has_value());
    EXPECT_TRUE(QFontInfo(*mono).fixedPitch()) << mono->family().toStdString();
}

TEST(ToolkitFonts, WrappedHeightMatchesALabel)
{
    const QFont font = TCSystemFont(12);
    const QString text = QStringLiteral("Keys of the same color are typed with the same finger. "
                                        "The marks on F and J show the home position");
    // The height of a single line serves as the unit. More than 2.5 times that height means the
    // long text really wrapped to at least three lines, so the comparison with the label is not
    // made on one line only.
    const double one = TCWrappedTextHeight(QStringLiteral("x"), font, 200);
    const double many = TCWrappedTextHeight(text, font, 200);
    EXPECT_GT(many, 2.5 * one);
    QLabel *label = TCMakeLabel(nullptr, text, font, true);
    // The label reports whole pixels while the computed height is a double, so they may differ by
    // up to one pixel.
    EXPECT_NEAR(label->heightForWidth(200), many, 1.0);
    // Plain text keeps a message that contains tags or an ampersand sequence from being
    // interpreted as rich text.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    delete label;
}

TEST(ToolkitClock, ReplaceableClockAndSeededRandom)
{
    uint64_t now = 1000;
    // The clock reads the local variable by reference, so changing it moves time without waiting.
    // The function must be taken out again before the variable goes out of scope.
    TCSetClock([&now] { return now; });
    EXPECT_EQ(TCNowMs(), 1000u);
    now += 60000;
    EXPECT_EQ(TCNowMs(), 61000u);
    // An empty function brings back the real clock. Its value is unknown here, so only the order
    // of two successive readings is checked.
    TCSetClock({});
    const uint64_t a = TCNowMs(), b = TCNowMs();
    EXPECT_LE(a, b);
    EXPECT_GT(TCWallSeconds(), 1600000000);

    TCRandomSeed(7);
    std::vector<uint32_t> first;
    for (int i = 0; i < 100; i++) {
        first.push_back(TCRandom());
        EXPECT_LT(first.back(), 1u << 31);
    }
    // The same seed must repeat the same sequence from its start, so all 100 numbers are compared
    // with the first run.
    TCRandomSeed(7);
    for (int i = 0; i < 100; i++)
        EXPECT_EQ(TCRandom(), first[size_t(i)]);
    bool highBitSeen = false;
    for (int i = 0; i < 200; i++) {
        const double u = TCRandomFraction();
        EXPECT_GE(u, 0.0);
        EXPECT_LT(u, 1.0);
        // At least one fraction has to reach 0.5. Dividing a 31-bit number by 2^32 instead of 2^31
        // would pass both range checks above and yet never leave the lower half.
        highBitSeen = highBitSeen || u >= 0.5;
    }
    EXPECT_TRUE(highBitSeen);
}

TEST(ToolkitDefaults, ArgumentsBeforeSettings)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Redirects the settings into the temporary directory so that the user's own are neither read
    // nor changed. It has to come before the QSettings objects are made, since existing ones keep
    // their path.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    {
        // The object goes out of scope at the end of the block, which writes its values out before
        // the lookups below.
        QSettings settings(QStringLiteral("Tappora"), QStringLiteral("Tappora"));
        settings.setValue(QStringLiteral("TCLanguage"), QStringLiteral("ja"));
        settings.setValue(QStringLiteral("TCShowWeakAtLaunch"), QStringLiteral("true"));
        settings.setValue(QStringLiteral("TCShowHistoryAtLaunch"), QStringLiteral("NO"));
    }
    // With the program name alone no argument hides a setting, so the values come from the stored
    // file. "true" and "NO" show that more than one spelling of a yes or no value is understood.
    TCSetArgumentDomain({QStringLiteral("tappora")});
    EXPECT_EQ(TCUserDefaultString(QStringLiteral("TCLanguage")), QStringLiteral("ja"));
    EXPECT_TRUE(TCUserDefaultBool(QStringLiteral("TCShowWeakAtLaunch")));
    EXPECT_FALSE(TCUserDefaultBool(QStringLiteral("TCShowHistoryAtLaunch")));
    EXPECT_FALSE(TCUserDefault(QStringLiteral("Unset")).has_value());
    EXPECT_FALSE(TCUserDefaultBool(QStringLiteral("Unset")));

    // Arguments come in pairs of "-key" and value. Here they override the stored "ja" with "en"
    // and the stored "NO" with "YES".
    TCSetArgumentDomain({QStringLiteral("tappora"), QStringLiteral("-TCLanguage"),
                         QStringLiteral("en"), QStringLiteral("-TCShowHistoryAtLaunch"),
                         QStringLiteral("YES"), QStringLiteral("-AppleLanguages"),
                         QStringLiteral("(\"en-GB\", ja)")});
    EXPECT_EQ(TCUserDefaultString(QStringLiteral("TCLanguage")), QStringLiteral("en"));
    EXPECT_TRUE(TCUserDefaultBool(QStringLiteral("TCShowHistoryAtLaunch")));
    // The first entry of the bracketed list wins, and its quotation marks are not part of the
    // result.
    EXPECT_EQ(TCPreferredLanguage(), QStringLiteral("en-GB"));
    // A list is not a string default.
    EXPECT_FALSE(TCUserDefaultString(QStringLiteral("AppleLanguages")).has_value());

    TCSetArgumentDomain(
        {QStringLiteral("tappora"), QStringLiteral("-AppleLanguages"), QStringLiteral("()")});
    EXPECT_EQ(TCPreferredLanguage(), QString());
    // The argument domain outlives this test, so it is emptied for the tests that follow.
    TCSetArgumentDomain({});
}

TEST(ToolkitFiles, ReadWholeFileWithLimit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = TCPathJoin(dir.path(), QStringLiteral("a.txt"));
    {
        // The file is closed at the end of the block, which flushes the ten bytes to disk before
        // they are read back.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("0123456789");
    }
    QByteArray data = "stale";
    // The limit is inclusive: ten bytes pass a limit of 10 and fail a limit of 9. The old content
    // of the buffer is replaced on success and emptied when the file is too large.
    EXPECT_EQ(TCReadFile(path, 10, &data), TCReadStatus::Ok);
    EXPECT_EQ(data, QByteArray("0123456789"));
    EXPECT_EQ(TCReadFile(path, 9, &data), TCReadStatus::TooLarge);
    EXPECT_TRUE(data.isEmpty());
    // A limit of 0 means no limit; otherwise this file of ten bytes would be too large.
    EXPECT_EQ(TCReadFile(path, 0, &data), TCReadStatus::Ok);
    EXPECT_EQ(TCReadFile(TCPathJoin(dir.path(), QStringLiteral("missing")), 0, &data),
              TCReadStatus::Unreadable);
    // A directory counts as unreadable, just like a missing file.
    EXPECT_EQ(TCReadFile(dir.path(), 0, &data), TCReadStatus::Unreadable);

    const QString nested = TCPathJoin(dir.path(), QStringLiteral("x/y"));
    // Both levels are created in one call, since "x" does not exist yet either.
    EXPECT_TRUE(TCMakeDir(nested));
    QStringList names = TCListDir(dir.path());
    // The order of a directory listing is not relied on, so the names are sorted first. The
    // listing has no "." or ".." and does not go down into "x".
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("a.txt"), QStringLiteral("x")}));
    EXPECT_TRUE(TCListDir(TCPathJoin(dir.path(), QStringLiteral("missing"))).isEmpty());

    QString opened;
    // The handler takes the place of the desktop's file browser, so no window opens. It writes to
    // a local variable by reference and is therefore removed at the end of the test.
    TCSetFileBrowserHandler([&opened](const QString &d) {
        opened = d;
        return true;
    });
    EXPECT_TRUE(TCOpenInFileBrowser(nested));
    EXPECT_EQ(opened, nested);
    TCSetFileBrowserHandler({});
}

namespace
{

TEST(ToolkitTables, FitColumnsSharesTheDifferenceEquallyAndKeepsTheMinimum)
{
    // The difference is shared equally and a remainder goes to the first columns. 125 - 120 = 5 is
    // shared as 2, 2 and 1. Going from 150 to 139 takes 5 from the first column and 6 from the
    // second. In the case with the minimum each column should lose 35; 30 would drop below 20 and
    // stops there, and the rest is not taken from the other column, so the sum is 85 and not 60.
    const struct {
        const char *name;
        QList<int> widths;
        int width;
        QList<int> fitted;
    } cases[] = {
        {"wider, even share", {100, 50}, 170, {110, 60}},
        {"wider, first columns take the remainder", {40, 40, 40}, 125, {42, 42, 41}},
        {"narrower, first columns take the remainder", {100, 50}, 139, {95, 44}},
        {"a column kept at the minimum", {100, 30}, 60, {65, 20}},
        {"already filling", {70, 30}, 100, {70, 30}},
    };
    for (const auto &c : cases) {
        QList<TCTableColumn> columns;
        for (int i = 0; i < c.widths.size(); i++)
            columns << TCTableColumn{"c", TC_MSG_NOTE, c.widths[i], false};
        TCTableModel model(
            columns, [] { return 0; }, [](int, QLatin1String) { return QString(); });
        // The view is declared after the model, so it is destroyed first and never refers to a
        // model that is gone.
        QTableView table;
        TCSetupTable(&table, &model);
        // This sets the lower bound that the fourth case runs into.
        table.horizontalHeader()->setMinimumSectionSize(20);
        for (int i = 0; i < c.widths.size(); i++)
            table.setColumnWidth(i, c.widths[i]);
        TCFitColumns(&table, c.width);
        QList<int> got;
        for (int i = 0; i < c.widths.size(); i++)
            got << table.columnWidth(i);
        EXPECT_EQ(got, c.fitted) << c.name;
    }
}

TEST(ToolkitTables, ModelAsksByRowAndColumnIdentifier)
{
    const QList<TCTableColumn> columns = {{"name", TC_MSG_ADD_NAME, 50, false},
                                          {"count", TC_MSG_COLUMN_TRIES, 30, true}};
    QStringList asked;
    TCTableModel model(
        columns, [] { return 2; },
        [&asked](int row, QLatin1String id) {
            // Records each request, so the test can check which cells were asked for and how
            // often, not only what came back.
            asked << QString::number(row) + QLatin1Char(':') + id;
            return id + QString::number(row);
        });
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.data(model.index(1, 1), Qt::DisplayRole).toString(), "count1");
    // The tooltip gets its text from the same function as the cell, so a text cut off by a narrow
    // column can still be read in full.
    EXPECT_EQ(model.data(model.index(0, 0), Qt::ToolTipRole).toString(), "name0");
    // Two queries led to exactly two calls, each with the row number and the identifier of the
    // column instead of its index.
    EXPECT_EQ(asked, (QStringList{"1:count", "0:name"}));
    EXPECT_TRUE(model.data(model.index(1, 1), Qt::TextAlignmentRole).value<Qt::Alignment>() &
                Qt::AlignRight);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
              TCStr(TC_MSG_ADD_NAME));
    // A header gets no alignment of its own until aligned headers are switched on, even over a
    // column whose cells are aligned to the right.
    EXPECT_FALSE(model.headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).isValid());
    model.setAlignedHeaders(true);
    EXPECT_TRUE(model.headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() &
                Qt::AlignRight);
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    // Column 2 does not exist, so the model hands out an invalid index, and data() must answer
    // with an empty variant instead of looking up a column.
    EXPECT_FALSE(model.data(model.index(0, 2), Qt::DisplayRole).isValid());
}

// Chart labels in the conventions of the interface language's locale: a
// British desktop reads day before month, an American one month before day,
// Japanese year first; a text that is not a known label stays as it is.
TEST(TrendLabelText, FollowsTheLocaleOfTheInterfaceLanguage)
{
    const QLocale ja(QLocale::Japanese, QLocale::Japan),
        us(QLocale::English, QLocale::UnitedStates), gb(QLocale::English, QLocale::UnitedKingdom);
    // The labels are written month first, so "01/03" is the third of January and a British reader
    // gets "03/01". "02/29" has no year and must still count as a real date. "13/45 99:00" has the
    // right shape but no valid values and comes back unchanged.
    const struct {
        const QLocale &locale;
        const char *label, *text;
    } cases[] = {
        {gb, "01/03 18:05", "03/01 18:05"},
        {us, "01/03 18:05", "1/3 6:05\u202fPM"},
        {ja, "01/03 18:05", "01/03 18:05"},
        {gb, "02/29 07:00", "29/02 07:00"},
        {gb, "2024-03-01", "01/03/2024"},
        {us, "2024-03-01", "3/1/24"},
        {ja, "2024-03-01", "2024/03/01"},
        {gb, "2024-03", "03/2024"},
        {us, "2024-03", "3/24"},
        {ja, "2024-03", "2024/03"},
        {gb, "13/45 99:00", "13/45 99:00"},
        {gb, "(a long one)", "(a long one)"},
    };
    for (const auto &c : cases) {
        QString expected = QString::fromUtf8(c.text);
        // Older locale data writes a plain space before AM/PM.
        if (c.locale.timeFormat(QLocale::ShortFormat).contains(QStringLiteral(" AP")))
            expected.replace(QChar(0x202f), QLatin1Char(' '));
        EXPECT_EQ(TCTrendLabelText(QString::fromUtf8(c.label), c.locale), expected)
            << c.locale.name().toStdString() << " " << c.label;
    }
    // The locale of a language is the system's only when the system speaks it.
    EXPECT_EQ(TCInterfaceLocale(TC_LANG_JA).language(), QLocale::Japanese);
    EXPECT_EQ(TCInterfaceLocale(TC_LANG_EN).language(), QLocale::English);
}

// Secondary text reads at 4.5:1 or better on light and dark palettes, even
// where the palette's own disabled tone is far too faint; the tone stays
// between the disabled one and the text colour.
TEST(SecondaryText, ReadsAtLeastFourAndAHalfToOneOnAnyPalette)
{
    QPalette faint = QApplication::palette(); // disabled text almost the window colour
    faint.setColor(QPalette::Disabled, QPalette::WindowText,
                   faint.color(QPalette::Window).darker(110));
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x60, 0x60, 0x60));
    QPalette darkBlue = dark; // a coloured disabled tone
    darkBlue.setColor(QPalette::Window, QColor(0x1b, 0x24, 0x38));
    darkBlue.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x50, 0x60, 0x90));
    const struct {
        const char *name;
        QPalette palette;
    } palettes[] = {{"application", QApplication::palette()},
                    {"faint", faint},
                    {"dark", dark},
                    {"dark blue", darkBlue}};
    for (const auto &p : palettes) {
        // The colour is asked of a widget that carries the palette, so the result depends on that
        // widget and not on the application's palette.
        QWidget w;
        w.setPalette(p.palette);
        const QColor c = TCSecondaryTextColor(&w);
        const QColor window = p.palette.color(QPalette::Window),
                     base = p.palette.color(QPalette::Base);
        // The same colour has to read on both backgrounds, the window's and the base that lists
        // and text fields use, so the worse of the two decides.
        EXPECT_GE(TCContrastRatio(c, window), 4.5) << p.name;
        EXPECT_GE(TCContrastRatio(c, base), 4.5) << p.name;
        // Still secondary: never past the text colour.
        const QColor text = p.palette.color(QPalette::WindowText);
        // The small tolerance allows for rounding when the result is the text colour itself.
        EXPECT_LE(TCContrastRatio(c, window), TCContrastRatio(text, window) + 1e-9) << p.name;
    }
    // The ratio itself: black on white is 21:1, a colour on itself 1:1, and
    // the usual mid grey #767676 on white just over 4.5:1.
    EXPECT_NEAR(TCContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(TCContrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
    EXPECT_NEAR(TCContrastRatio(Qt::red, Qt::red), 1.0, 1e-9);
}

} // namespace

TEST(ToolkitWindows, AFrameIsFittedInsideTheAvailableGeometry)
{
    const QRect screen(0, 0, 960, 540); // 1920x1080 at twice the scale
    const QMargins bar(0, 24, 0, 0);    // a title bar
    const struct {
        // The frame includes the title bar while the minimum is that of the content. Off the
        // bottom right, x becomes 960 - 300 = 660 and y 540 - 200 = 340. In the last case the
        // content may not go below 1000 by 600, so the frame is 600 + 24 = 624 high and sticks out
        // on the right and at the bottom, leaving the title bar within reach.
        const char *what;
        QRect frame;
        QSize minimum;
        QRect fitted;
    } cases[] = {
        {"inside stays", {100, 50, 400, 300}, {200, 200}, {100, 50, 400, 300}},
        {"title bar above the screen", {180, -24, 600, 400}, {200, 200}, {180, 0, 600, 400}},
        {"taller than the screen shrinks", {-320, -24, 1600, 1234}, {700, 400}, {0, 0, 960, 540}},
        {"off the bottom right", {900, 500, 300, 200}, {100, 100}, {660, 340, 300, 200}},
        {"minimum larger than the screen keeps the top-left corner on it",
         {-50, -50, 1100, 700},
         {1000, 600},
         {0, 0, 1000, 624}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TCFitFrameInside(c.frame, bar, c.minimum, screen), c.fitted);
    }
    // A screen that is not at the origin (the second of two).
    EXPECT_EQ(TCFitFrameInside({100, 100, 400, 300}, bar, {100, 100}, {1920, 28, 1024, 572}),
              QRect(1920, 100, 400, 300));
}

TEST(ToolkitWindows, PlacementIsRememberedPerScreen)
{
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    // Each call builds a new window under the same name, as a new run of the program would. The
    // placement can therefore only come from the settings, not from a window that is still alive.
    const auto make = [] {
        auto *w = new QWidget;
        auto *layout = new QVBoxLayout(w);
        auto *label = new QLabel(QStringLiteral("a line of text"), w);
        layout->addWidget(label);
        TCSetupWindow(w, QStringLiteral("probe"), QStringLiteral("probe"));
        return std::unique_ptr<QWidget>(w);
    };
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    {
        auto w = make();
        w->show();
        // Showing, moving and resizing take effect through events, so the queue is run before
        // sizes are read and before the window is hidden.
        QApplication::processEvents();
        EXPECT_GE(w->width(), w->minimumSizeHint().width());
        w->resize(300, 200);
        w->move(avail.left() + 40, avail.top() + 50);
        QApplication::processEvents();
        w->hide();
    }
    // The key joins the name of the window and that of the screen, so the same window has a
    // separate placement on each screen.
    const QString key =
        QStringLiteral("placement/probe/") + TCScreenKey(QGuiApplication::primaryScreen());
    // A new QSettings object reads the value back, which shows that it was really stored under
    // this key.
    EXPECT_EQ(QSettings(QStringLiteral("Tappora"), QStringLiteral("Tappora")).value(key).toRect(),
              QRect(avail.left() + 40, avail.top() + 50, 300, 200));
    {
        // Shown again by the next run: where and as large as it was.
        auto w = make();
        w->show();
        QApplication::processEvents();
        EXPECT_EQ(w->size(), QSize(300, 200));
        EXPECT_EQ(w->frameGeometry().topLeft(), QPoint(avail.left() + 40, avail.top() + 50));
    }
    {
        // A placement kept from a larger screen comes back inside this one,
        // and never below the window's minimum.
        QSettings(QStringLiteral("Tappora"), QStringLiteral("Tappora"))
            .setValue(key, QRect(avail.right() + 500, avail.top() - 300, 5000, 3));
        auto w = make();
        w->show();
        QApplication::processEvents();
        // The stored rectangle starts 500 pixels past the right edge and 300 above the top and is
        // 5000 wide, so both its position and its width have to be corrected.
        EXPECT_TRUE(avail.contains(w->frameGeometry()))
            << testing::PrintToString(w->frameGeometry());
        // The stored height of 3 must be raised to what the layout needs to show its label.
        EXPECT_GE(w->height(), w->minimumSizeHint().height());
    }
    // Another screen's placement is its own.
    EXPECT_NE(TCScreenKey(QGuiApplication::primaryScreen()), TCScreenKey(nullptr));
}
