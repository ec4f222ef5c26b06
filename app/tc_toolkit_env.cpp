// Environment services of the toolkit layer: the clock, the random
// generator, preferences and the preferred language, the platform label,
// the user data and resource folders, files and the file browser.
//
// Invariants:
//  1. The clock and the file-browser call can be replaced (tests); an empty
//     replacement restores the platform's.
//  2. Preferences are read, never written: the command line first, then
//     QSettings ("Tappora", "Tappora").
//  3. Everything runs on the main thread; the state below is plain.
#include "tc_toolkit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>

#include <chrono>
#include <ctime>
#include <random>

static std::function<uint64_t()> g_clock;
static std::mt19937 g_random;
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
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void TCSetClock(std::function<uint64_t()> clock)
{
    g_clock = std::move(clock);
}

int64_t TCWallSeconds()
{
    return int64_t(std::time(nullptr));
}

QString TCLocalDateStamp()
{
    return QDateTime::fromSecsSinceEpoch(TCWallSeconds()).toString(QStringLiteral("yyyyMMdd"));
}

void TCRandomSeed(uint32_t seed)
{
    g_random.seed(seed);
}

uint32_t TCRandom()
{
    return uint32_t(g_random() >> 1);
}

double TCRandomFraction()
{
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
        if (!inner.isEmpty()) {
            for (QString item : inner.split(QLatin1Char(','))) {
                item = item.trimmed();
                if (item.size() >= 2 && item.startsWith(QLatin1Char('"')) &&
                    item.endsWith(QLatin1Char('"')))
                    item = item.mid(1, item.size() - 2);
                items << item;
            }
        }
        return items;
    }
    return text;
}

void TCSetArgumentDomain(const QStringList &arguments)
{
    g_arguments = arguments;
}

std::optional<QVariant> TCUserDefault(const QString &key)
{
    const QStringList args = g_arguments ? *g_arguments : QCoreApplication::arguments();
    const QString flag = QLatin1Char('-') + key;
    // The last occurrence wins, as later arguments override earlier ones.
    std::optional<QVariant> found;
    for (qsizetype i = 1; i + 1 < args.size(); i++) {
        if (args.at(i) == flag) {
            found = argument_value(args.at(i + 1));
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
    if (v->typeId() == QMetaType::Bool || v->typeId() == QMetaType::Int ||
        v->typeId() == QMetaType::LongLong || v->typeId() == QMetaType::Double)
        return v->toBool();
    if (v->typeId() != QMetaType::QString && v->typeId() != QMetaType::QByteArray)
        return false;
    // A text is true when, after blanks, signs and leading zeros, it starts
    // with Y, T or a digit 1 to 9 ("YES", "true", "1"); "NO", "0" are false.
    const QString s = v->toString();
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
    if (first == QLatin1String("C") || first == QLatin1String("POSIX"))
        return QString();
    return first;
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

QString TCResourceDir()
{
    if (!g_resource_dir.isEmpty())
        return g_resource_dir;
    const QString installed = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                              QStringLiteral("/../share/tappora"));
    if (QFileInfo(installed + QStringLiteral("/problems")).isDir())
        return installed;
#ifdef TAPPORA_SOURCE_PROBLEMS_DIR
    return QFileInfo(QStringLiteral(TAPPORA_SOURCE_PROBLEMS_DIR)).absolutePath();
#else
    return installed;
#endif
}

void TCSetResourceDir(const QString &dir)
{
    g_resource_dir = dir;
}

bool TCMakeDir(const QString &path)
{
    return !path.isEmpty() && QDir().mkpath(path);
}

QStringList TCListDir(const QString &path)
{
    if (path.isEmpty())
        return {};
    return QDir(path).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
}

QString TCPathJoin(const QString &dir, const QString &name)
{
    if (dir.endsWith(QLatin1Char('/')))
        return dir + name;
    return dir + QLatin1Char('/') + name;
}

QString TCCleanPath(const QString &path)
{
    return QDir::cleanPath(path);
}

QString TCBaseName(const QString &path)
{
    return QFileInfo(path).completeBaseName();
}

bool TCPathExists(const QString &path)
{
    return QFileInfo::exists(path);
}

TCReadStatus TCReadFile(const QString &path, qint64 maxBytes, QByteArray *out)
{
    QByteArray data;
    TCReadStatus status = TCReadStatus::Unreadable;
    QFile f(path);
    if (!QFileInfo(path).isDir() && f.open(QIODevice::ReadOnly)) {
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
