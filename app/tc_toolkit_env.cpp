// Environment services of the toolkit layer: the clock, the random
// generator, preferences and the preferred language, the platform label,
// Qt's own translations, the user data and resource folders, files and the
// file browser.
//
// Invariants:
//  1. The clock and the file-browser call can be replaced (tests); an empty
//     replacement restores the platform's.
//  2. Preferences are read, never written: the command line first, then
//     QSettings ("Tappora", "Tappora").
//  3. Everything runs on the main thread; the state below is plain.
#include "tc_toolkit.h"

#include "tappora.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTranslator>
#include <QUrl>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

// Answers the toolkit's questions about its surroundings with free functions over a few static
// variables. Where a setter exists, the getter looks at the stored value on each call before it
// turns to Qt or the system, so a replacement counts from the next call on. File names travel as
// QStrings in which a byte outside UTF-8 stands as one stray character: TCListDir produces these,
// and TCPathBytes turns them into bytes for the C calls that list, stat or open a path.
// Termination signals reach ordinary code through a pipe that the event loop watches, so the
// application object has to exist before TCOnTerminationRequest is called.
static std::function<uint64_t()> g_clock;
static std::mt19937 g_random;
// Unset means the process's own arguments are used; a list that is set but empty means there are
// no overrides at all.
static std::optional<QStringList> g_arguments;
static QString g_resource_dir;
static std::function<bool(const QString &)> g_file_browser;

// ---------------------------------------------------------------------------
// Clock and random numbers

uint64_t TCNowMs()
{
    if (g_clock)
        return g_clock();
    using namespace std::chrono;
    // The steady clock never steps back when the system time is changed, but its origin is
    // arbitrary: only differences between two readings mean anything, and they must not be mixed
    // with TCWallSeconds.
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void TCSetClock(std::function<uint64_t()> clock)
{
    g_clock = std::move(clock);
}

// Seconds since the Unix epoch, straight from the system: a clock set with TCSetClock has no
// effect here or on TCLocalDateStamp.
int64_t TCWallSeconds()
{
    return int64_t(std::time(nullptr));
}

QString TCLocalDateTimeText(int64_t unixSeconds)
{
    return QDateTime::fromSecsSinceEpoch(unixSeconds).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QLocale TCInterfaceLocale(int lang)
{
    const QLocale::Language wanted = lang == TC_LANG_JA ? QLocale::Japanese : QLocale::English;
    const QLocale system = QLocale::system();
    // When the languages agree the system's own locale is kept, because it also carries the
    // region's formats: a British system asked for English keeps day before month, where a plain
    // QLocale(English) would bring Qt's default region.
    return system.language() == wanted ? system : QLocale(wanted);
}

// A date format without one of its fields and the separator beside it:
// without 'y', "dd/MM/yyyy" -> "dd/MM", "yyyy/MM/dd" -> "MM/dd"; without
// 'd', "M/d/yy" -> "M/yy".
static QString date_format_without(QString format, QChar field)
{
    const qsizetype at = format.indexOf(field);
    if (at < 0)
        return format;
    // The end moves over the whole run of the letter, so "yyyy" goes as one field and not as four.
    qsizetype end = at;
    while (end < format.size() && format.at(end) == field)
        end++;
    const auto isField = [](QChar c) { return c == u'd' || c == u'M' || c == u'y'; };
    qsizetype from = at;
    // A leading field has no separator before it, so the one after it goes: in "yyyy/MM/dd" the
    // range 0 to 5 is removed. Elsewhere the one before it goes: in "dd/MM/yyyy" the year starts
    // at 6, the start moves back to 5, and "/yyyy" is cut. The separator on the far side stays,
    // which keeps "M/d/yy" as "M/yy".
    if (at == 0) {
        while (end < format.size() && !isField(format.at(end)))
            end++;
    } else {
        while (from > 0 && !isField(format.at(from - 1)))
            from--;
    }
    format.remove(from, end - from);
    return format.trimmed();
}

// Rewrites a label in the locale's short date style when it has one of three shapes: "MM/dd
// hh:mm", "yyyy-MM-dd" or "yyyy-MM". With a short format of "dd/MM/yyyy", "03/07 14:05" starts
// with "07/03" and "2024-03" becomes "03/2024". A label of another shape, or one with an
// impossible date such as "2024-13", comes back unchanged.
QString TCTrendLabelText(const QString &label, const QLocale &locale)
{
    static const QRegularExpression session(
        QStringLiteral("^(\\d\\d)/(\\d\\d) (\\d\\d):(\\d\\d)$"));
    static const QRegularExpression day(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d$"));
    static const QRegularExpression month(QStringLiteral("^(\\d{4})-(\\d\\d)$"));
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    if (const QRegularExpressionMatch m = session.match(label); m.hasMatch()) {
        // A leap year, so that 02/29 is a date.
        const QDate date(2000, m.captured(1).toInt(), m.captured(2).toInt());
        const QTime time(m.captured(3).toInt(), m.captured(4).toInt());
        if (date.isValid() && time.isValid())
            return locale.toString(date, date_format_without(shortDate, u'y')) + QLatin1Char(' ') +
                   locale.toString(time, QLocale::ShortFormat);
    } else if (day.match(label).hasMatch()) {
        const QDate date = QDate::fromString(label, Qt::ISODate);
        if (date.isValid())
            return locale.toString(date, QLocale::ShortFormat);
    } else if (const QRegularExpressionMatch m = month.match(label); m.hasMatch()) {
        // The first of the month only completes the date; the format without 'd' keeps it from
        // showing.
        const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), 1);
        if (date.isValid())
            return locale.toString(date, date_format_without(shortDate, u'd'));
    }
    return label;
}

int64_t TCLocalWeekStart(int64_t unixSeconds)
{
    const QDate day = QDateTime::fromSecsSinceEpoch(unixSeconds).date();
    // Qt counts Monday as 1 and Sunday as 7, so a Thursday (4) goes back 3 days and a Sunday goes
    // back 6, both to Monday. Stepping by calendar days and then taking local midnight keeps the
    // result right in a week with a 23 or 25 hour day, where subtracting multiples of 86400
    // seconds would miss.
    return QDateTime(day.addDays(1 - day.dayOfWeek()), QTime(0, 0)).toSecsSinceEpoch();
}

QString TCLocalDateStamp()
{
    return QDateTime::fromSecsSinceEpoch(TCWallSeconds()).toString(QStringLiteral("yyyyMMdd"));
}

// Fixes the sequence that TCRandom and TCRandomFraction share. Without a call the generator keeps
// its default seed and gives the same numbers on every run.
void TCRandomSeed(uint32_t seed)
{
    g_random.seed(seed);
}

uint32_t TCRandom()
{
    // Dropping the lowest of the 32 bits leaves 0 to 2147483647, a range that also fits a signed
    // 32-bit integer.
    return uint32_t(g_random() >> 1);
}

double TCRandomFraction()
{
    // The divisor is 2^31, one more than TCRandom's largest value, so the result lies in 0 <= x <
    // 1. Scaling it by a count n and truncating therefore gives an index below n.
    return double(TCRandom()) / 2147483648.0;
}

// ---------------------------------------------------------------------------
// Preferences

// A value of the argument domain: a property-list style array "(a, b)"
// becomes a string list; anything else stays a string.
static QVariant argument_value(const QString &text)
{
    const QString t = text.trimmed();
    if (t.size() >= 2 && t.startsWith(QLatin1Char('(')) && t.endsWith(QLatin1Char(')'))) {
        QStringList items;
        const QString inner = t.mid(1, t.size() - 2).trimmed();
        // Splitting an empty text would give one empty item; this check makes "()" an empty list.
        if (!inner.isEmpty()) {
            for (QString item : inner.split(QLatin1Char(','))) {
                item = item.trimmed();
                // One pair of quotes around an item is dropped, so (ja, "en-US") gives the items
                // ja and en-US.
                if (item.size() >= 2 && item.startsWith(QLatin1Char('"')) &&
                    item.endsWith(QLatin1Char('"')))
                    item = item.mid(1, item.size() - 2);
                items << item;
            }
        }
        return items;
    }
    // The untrimmed text is returned, so blanks around a plain value survive.
    return text;
}

void TCSetArgumentDomain(const QStringList &arguments)
{
    g_arguments = arguments;
}

// Looks for "-key value" among the arguments, then in the settings. A command-line value is always
// a string or a string list, while a stored one may have other types, so callers check the type.
std::optional<QVariant> TCUserDefault(const QString &key)
{
    const QStringList args = g_arguments ? *g_arguments : QCoreApplication::arguments();
    const QString flag = QLatin1Char('-') + key;
    // The last occurrence wins, as later arguments override earlier ones.
    std::optional<QVariant> found;
    // Index 0 is the program's name. The bound i + 1 leaves out a flag in last place, which has no
    // value.
    for (qsizetype i = 1; i + 1 < args.size(); i++) {
        if (args.at(i) == flag) {
            found = argument_value(args.at(i + 1));
            // The value is stepped over so that it isn't taken for a flag itself: for the key x,
            // "-x -x 5" gives "-x".
            i++;
        }
    }
    if (found)
        return found;
    QSettings settings(QStringLiteral("Tappora"), QStringLiteral("Tappora"));
    if (settings.contains(key))
        return settings.value(key);
    return std::nullopt;
}

std::optional<QString> TCUserDefaultString(const QString &key)
{
    std::optional<QVariant> v = TCUserDefault(key);
    // Lists are refused by type, because QVariant would turn a string list with a single item into
    // that item.
    if (!v || v->typeId() == QMetaType::QStringList || v->typeId() == QMetaType::QVariantList ||
        !v->canConvert<QString>())
        return std::nullopt;
    return v->toString();
}

bool TCUserDefaultBool(const QString &key)
{
    std::optional<QVariant> v = TCUserDefault(key);
    if (!v)
        return false;
    // Only stored settings can arrive with these types; zero is false and other numbers are true.
    // Command-line values take the text path below.
    if (v->typeId() == QMetaType::Bool || v->typeId() == QMetaType::Int ||
        v->typeId() == QMetaType::LongLong || v->typeId() == QMetaType::Double)
        return v->toBool();
    if (v->typeId() != QMetaType::QString && v->typeId() != QMetaType::QByteArray)
        return false;
    // A text is true when, after blanks, signs and leading zeros, it starts
    // with Y, T or a digit 1 to 9 ("YES", "true", "1"); "NO", "0" are false.
    const QString s = v->toString();
    // For " -007" the index passes the blank, the sign and both zeros and stops at 7, which is
    // true. "0.5" stops at the point and is false, and so is "000", which runs out of characters.
    qsizetype i = 0;
    while (i < s.size() && s.at(i).isSpace())
        i++;
    if (i < s.size() && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-')))
        i++;
    while (i < s.size() && s.at(i) == QLatin1Char('0'))
        i++;
    if (i >= s.size())
        return false;
    const QChar c = s.at(i);
    return c == QLatin1Char('Y') || c == QLatin1Char('y') || c == QLatin1Char('T') ||
           c == QLatin1Char('t') || (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
}

// Gives the first preferred language, or an empty string when there is none. Once the preference
// exists it decides alone: an empty list or an unexpected type gives an empty string and does not
// fall through to the system's languages.
QString TCPreferredLanguage()
{
    if (std::optional<QVariant> v = TCUserDefault(QStringLiteral("AppleLanguages"))) {
        if (v->typeId() == QMetaType::QStringList)
            return v->toStringList().value(0);
        if (v->typeId() == QMetaType::QVariantList) {
            const QVariantList list = v->toList();
            if (!list.isEmpty() && list.first().typeId() == QMetaType::QString)
                return list.first().toString();
            return QString();
        }
        if (v->typeId() == QMetaType::QString)
            return v->toString();
        return QString();
    }
    const QString first = QLocale::system().uiLanguages().value(0);
    // These two name the bare system locale and say nothing about a language, so they count as no
    // preference.
    if (first == QLatin1String("C") || first == QLatin1String("POSIX"))
        return QString();
    return first;
}

// May be called again to switch languages: the earlier translator is taken out first, so two never
// pile up. The default locale is changed before the file is loaded, so it has changed even when
// false is returned.
bool TCUseQtTranslations(int lang)
{
    // Qt's own dates and names (the file dialog's columns) and the program's
    // dates (QLocale()) follow the language too.
    QLocale::setDefault(TCInterfaceLocale(lang));
    // Owned by the application, so it goes with it.
    static QPointer<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    // Qt's built-in texts are English, so no file is needed for the other language.
    if (lang != TC_LANG_JA)
        return true;
    auto *t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    installed = t;
    return true;
}

QString TCPlatformLabel()
{
    return QSysInfo::kernelType() + QLatin1Char('-') + QSysInfo::currentCpuArchitecture();
}

QString TCAppVersion()
{
    return QStringLiteral(TAPPORA_VERSION);
}

// ---------------------------------------------------------------------------
// Folders and files

std::optional<QString> TCUserDataDir()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dir.isEmpty())
        return std::nullopt;
    return TCPathJoin(dir, QStringLiteral("Wordloom"));
}

std::optional<QString> TCHistoryFile()
{
    const std::optional<QString> dir = TCUserDataDir();
    if (!dir)
        return std::nullopt;
    return TCPathJoin(*dir, QStringLiteral("history.sqlite3"));
}

// Tries the folder set by TCSetResourceDir, then the installed one beside the program's own
// folder, taken only if it holds "problems", then the build's source folder where one is defined.
QString TCResourceDir()
{
    if (!g_resource_dir.isEmpty())
        return g_resource_dir;
    const QString installed = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                              QStringLiteral("/../share/tappora"));
    if (QFileInfo(installed + QStringLiteral("/problems")).isDir())
        return installed;
#ifdef TAPPORA_SOURCE_PROBLEMS_DIR
    // absolutePath() drops the last component, so the result is the folder that contains the
    // defined one, just as the installed folder contains "problems".
    return QFileInfo(QStringLiteral(TAPPORA_SOURCE_PROBLEMS_DIR)).absolutePath();
#else
    return installed;
#endif
}

void TCSetResourceDir(const QString &dir)
{
    g_resource_dir = dir;
}

bool TCWriteFileAtomically(const QString &path, const QByteArray &bytes)
{
    // The bytes go to a temporary file that commit() renames over the target, so a failure before
    // that leaves the old file whole. The target's folder must already exist.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

// Fails on a folder that still has entries, so nothing inside is ever deleted.
bool TCRemoveEmptyDir(const QString &path)
{
    return QDir().rmdir(path);
}

// Creates missing parents too, and succeeds when the folder is already there.
bool TCMakeDir(const QString &path)
{
    return !path.isEmpty() && QDir().mkpath(path);
}

// A stray byte of a name that is not UTF-8, kept as a lone low surrogate.
constexpr char16_t STRAY_BYTE_BASE = 0xDC00;

static bool is_stray_byte(QChar c)
{
    return c.unicode() >= STRAY_BYTE_BASE + 0x80 && c.unicode() <= STRAY_BYTE_BASE + 0xFF;
}

// The length of the well-formed UTF-8 sequence at p (n > 0 bytes left), 0
// when there is none.
static qsizetype utf8_sequence(const unsigned char *p, qsizetype n)
{
    qsizetype len;
    uint32_t cp, least;
    if (p[0] < 0x80)
        return 1;
    // The bits of the first byte give the length and the top of the code point; least is the
    // smallest value that needs that length and serves to refuse overlong forms.
    if ((p[0] & 0xE0) == 0xC0)
        len = 2, cp = p[0] & 0x1F, least = 0x80;
    else if ((p[0] & 0xF0) == 0xE0)
        len = 3, cp = p[0] & 0x0F, least = 0x800;
    else if ((p[0] & 0xF8) == 0xF0)
        len = 4, cp = p[0] & 0x07, least = 0x10000;
    else
        return 0;
    // Checked before the loop, which would otherwise read past the end of a name cut off inside a
    // character.
    if (len > n)
        return 0;
    for (qsizetype i = 1; i < len; i++) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E3 81 82 goes 0x3, 0xC1, 0x3042.
        cp = cp << 6 | (p[i] & 0x3F);
    }
    // Refuses overlong forms (C0 80 would be 0, below 0x80), values past Unicode's end, and
    // encoded surrogates.
    return cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? 0 : len;
}

// A file name's bytes as a QString: UTF-8 where it is well-formed, each
// other byte as a stray byte.
static QString name_from_bytes(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    QString out;
    for (qsizetype i = 0, n = bytes.size(); i < n;) {
        const qsizetype len = utf8_sequence(p + i, n - i);
        if (len > 0) {
            out += QString::fromUtf8(bytes.constData() + i, len);
            i += len;
        } else {
            // Bytes below 0x80 are well-formed alone, so this one is at least 0x80: 0x83 becomes
            // U+DC83. Only one byte is consumed, since the next may begin a good sequence; 83 41
            // gives U+DC83 and then "A".
            out += QChar(char16_t(STRAY_BYTE_BASE + p[i]));
            i++;
        }
    }
    return out;
}

// Returns bare names, hidden ones included, in whatever order the system gives them. A folder that
// can't be opened looks the same as an empty one.
QStringList TCListDir(const QString &path)
{
    QStringList names;
    if (path.isEmpty())
        return names;
    // Listed with the C library, so that names that are not UTF-8 are kept
    // (Qt leaves them out).
    DIR *dir = opendir(TCPathBytes(path).constData());
    if (!dir)
        return names;
    while (const dirent *entry = readdir(dir)) {
        // Copied at once, because the next readdir may overwrite the entry.
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name_from_bytes(name);
    }
    closedir(dir);
    return names;
}

QByteArray TCPathBytes(const QString &path)
{
    bool stray = false;
    for (const QChar c : path)
        stray = stray || is_stray_byte(c);
    if (!stray)
        return path.toUtf8();
    QByteArray out;
    QString run;
    for (const QChar c : path) {
        if (is_stray_byte(c)) {
            out += run.toUtf8();
            run.clear();
            out += char(c.unicode() - STRAY_BYTE_BASE);
        } else {
            run += c;
        }
    }
    // The last run has no stray byte after it to flush it, so it is added here.
    return out + run.toUtf8();
}

// Makes a name fit to show: one with stray bytes is decoded as CP932 from its raw bytes, and if
// that gives nothing each stray byte becomes U+FFFD. The result is for display only, since the
// path can't be rebuilt from it.
QString TCReadableName(const QString &name)
{
    bool stray = false;
    for (const QChar c : name)
        stray = stray || is_stray_byte(c);
    if (!stray)
        return name;
    if (std::optional<QString> sjis = TCDecodeCP932(TCPathBytes(name)))
        return *sjis;
    QString out = name;
    for (QChar &c : out) {
        if (is_stray_byte(c))
            c = QChar(0xFFFD);
    }
    return out;
}

bool TCIsFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

TCFileStamp TCFileStampOf(const QString &path)
{
    return path.isEmpty() ? TCFileStamp{} : TCFileStampOf(TCPathBytes(path));
}

// Size and modification time in nanoseconds, so 5 s and 7 ns give 5000000007. An empty path or a
// failed stat gives the default stamp; symbolic links are followed.
TCFileStamp TCFileStampOf(const QByteArray &path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(path.constData(), &st) != 0)
        return {};
    return {qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

QString TCPathJoin(const QString &dir, const QString &name)
{
    // Keeps "/" and "a" from becoming "//a". An empty dir would give "/a", a path at the root,
    // which is why TCUserDataDir checks for one before joining.
    if (dir.endsWith(QLatin1Char('/')))
        return dir + name;
    return dir + QLatin1Char('/') + name;
}

// Opens a regular file for reading. Only regular files: opening a FIFO
// would wait for a writer forever, so it is opened without blocking and
// refused after a look at what it is.
static bool open_regular(const QString &path, QFile *f)
{
    const int fd = ::open(TCPathBytes(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    // The type is read from the open descriptor and not from the path, so the file checked is the
    // file that will be read. Blocking mode is restored before QFile takes over; from then on
    // QFile closes the descriptor.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
        !f->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

// Works on the text alone, without looking at the disk: "a//b/../c" becomes "a/c".
QString TCCleanPath(const QString &path)
{
    return QDir::cleanPath(path);
}

// Drops the folder and only the last suffix: "x/b.tar.gz" gives "b.tar".
QString TCBaseName(const QString &path)
{
    return QFileInfo(path).completeBaseName();
}

bool TCPathExists(const QString &path)
{
    return QFileInfo::exists(path);
}

// Reads a whole file, with no limit when maxBytes is 0 or less. The out pointer may be null;
// otherwise it is always overwritten, and is empty unless the status is Ok, so partial data never
// gets out.
TCReadStatus TCReadFile(const QString &path, qint64 maxBytes, QByteArray *out)
{
    QByteArray data;
    TCReadStatus status = TCReadStatus::Unreadable;
    QFile f;
    if (open_regular(path, &f)) {
        // Refuses a large file before reading it. With a limit of 100, exactly 100 bytes pass; the
        // read below asks for 101, and getting them all means TooLarge.
        if (maxBytes > 0 && f.size() > maxBytes) {
            status = TCReadStatus::TooLarge;
        } else {
            // Read one byte more than allowed, so a file that grew after the
            // size check is still caught.
            data = maxBytes > 0 ? f.read(maxBytes + 1) : f.readAll();
            if (f.error() != QFileDevice::NoError)
                status = TCReadStatus::Unreadable;
            else if (maxBytes > 0 && data.size() > maxBytes)
                status = TCReadStatus::TooLarge;
            else
                status = TCReadStatus::Ok;
        }
    }
    if (out)
        *out = status == TCReadStatus::Ok ? data : QByteArray();
    return status;
}

bool TCOpenInFileBrowser(const QString &dir)
{
    if (g_file_browser)
        return g_file_browser(dir);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(dir));
}

void TCSetFileBrowserHandler(std::function<bool(const QString &)> handler)
{
    g_file_browser = std::move(handler);
}

static std::function<bool()> &input_method_probe()
{
    static std::function<bool()> probe;
    return probe;
}

void TCSetInputMethodProbe(std::function<bool()> probe)
{
    input_method_probe() = std::move(probe);
}

// Judges by the environment unless a probe is set: it reports what is configured and does not look
// for a process.
bool TCInputMethodRunning()
{
    if (input_method_probe())
        return input_method_probe()();
    // The first variable that isn't blank decides, and in it only the first entry counts:
    // "compose;other" is false although a second module follows.
    for (const char *name : {"QT_IM_MODULES", "QT_IM_MODULE"}) {
        const QByteArray value = qgetenv(name).trimmed();
        if (value.isEmpty())
            continue;
        const QByteArray first = value.split(';').first().trimmed();
        return !first.isEmpty() && first != "compose" && first != "simple" && first != "none";
    }
    return false;
}

namespace
{

// At namespace scope because a signal handler gets no context argument of its own. The read end
// doubles as the mark that set-up is done: -1 means not yet.
int terminationPipe[2] = {-1, -1};

// Only what is safe in a signal handler: one byte to the event loop.
void onTerminationSignal(int)
{
    const char byte = 1;
    // The write end doesn't block, so a full pipe drops the byte without harm: unread bytes
    // already wake the event loop.
    [[maybe_unused]] const ssize_t put = write(terminationPipe[1], &byte, 1);
}

std::function<void()> &abruptExitHandler()
{
    static std::function<void()> handler;
    return handler;
}

} // namespace

// Runs the handler from the event loop when SIGTERM, SIGHUP or SIGINT arrives, so it may do
// ordinary work, but a signal waits until the loop runs. A non-empty handler has to end the
// program itself; with an empty one the application quits.
void TCOnTerminationRequest(std::function<void()> handler)
{
    static std::function<void()> current;
    current = std::move(handler);
    // Later calls stop here, having only swapped the handler. If the pipe can't be made, the
    // signals keep the action they had.
    if (terminationPipe[0] >= 0 || pipe2(terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read,
                                         QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char buf[16];
        // Empties the pipe until the non-blocking read finds nothing, or the notifier would fire
        // again. Signals that came close together thus lead to one call.
        while (read(terminationPipe[0], buf, sizeof buf) > 0) {
        }
        if (current)
            current();
        else
            QCoreApplication::quit();
    });
    struct sigaction sa {
    };
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    // Lets interrupted system calls resume where the system allows it, so that they don't fail
    // with EINTR.
    sa.sa_flags = SA_RESTART;
    // Installed last, when the pipe and its notifier are ready to take a signal.
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
        sigaction(sig, &sa, nullptr);
}

void TCOnAbruptExit(std::function<void()> handler)
{
    static const bool registered = std::atexit([] {
                                       if (std::function<void()> h = std::move(abruptExitHandler()))
                                           h();
                                   }) == 0;
    (void)registered;
    abruptExitHandler() = std::move(handler);
}
