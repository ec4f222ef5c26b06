// Exercise categories: scanning the built-in and the learner's folders.
//
// Relies on the toolkit layer for the folders, listing and NFC, and on the
// core for the display language and TC_MSG_CATEGORY_CUSTOM.
//
// Invariants:
//  1. The three lists of a TCGenreLists grow together, one entry each per
//     category, so they always have equal length.
//  2. Set ids and names are built from the NFC form of the base name, so a
//     name stored decomposed by the file system gives the same set id as the
//     precomposed one; the path keeps the name as the file system gave it.
//     A name that is not UTF-8 is listed under its readable form
//     (TCReadableName) and opened by its real bytes (TCPathBytes).
#include "tc_genres.h"

#include "tappora.h"
#include "tc_toolkit.h"

#include <algorithm>
#include <cstring>

std::optional<QString> userProblemDir()
{
    const std::optional<QString> data = TCUserDataDir();
    if (!data)
        return std::nullopt;
    const QString dir = TCPathJoin(*data, QStringLiteral("problems"));
    TCMakeDir(dir);
    return dir;
}

QString TCBuiltinProblemDir()
{
    const QString problems = TCPathJoin(TCResourceDir(), QStringLiteral("problems"));
    return tc_lang_get() == TC_LANG_EN ? TCPathJoin(problems, QStringLiteral("en")) : problems;
}

QString TCShortGenreName(const QString &base)
{
    QStringList parts = base.split(QLatin1Char('_'));
    if (parts.size() < 3)
        return base;
    return parts.mid(1, parts.size() - 2).join(QLatin1Char('_'));
}

// Whether a folder entry is a category file: extension "txt" in any case,
// not hidden.
static bool is_category(const QString &name)
{
    if (name.startsWith(QLatin1Char('.')))
        return false;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && name.mid(dot + 1).toLower() == QLatin1String("txt");
}

void TCCollectTxt(const QString &dir, const QString &prefix, bool isUser, TCGenreLists *lists)
{
    if (!lists)
        return;
    QStringList names = TCListDir(dir);
    std::sort(names.begin(), names.end()); // plain comparison of UTF-16 units
    for (const QString &name : names) {
        if (!is_category(name))
            continue;
        const QString base = TCNFC(TCReadableName(name.left(name.lastIndexOf(QLatin1Char('.')))));
        const QString shortName = TCShortGenreName(base);
        lists->paths << TCPathJoin(dir, name);
        lists->setIds << prefix + base;
        lists->names << (isUser ? TCSF(TC_MSG_CATEGORY_CUSTOM, shortName.toUtf8().constData())
                                : shortName);
    }
}

TCGenreLists findGenres()
{
    TCGenreLists lists;
    const bool english = tc_lang_get() == TC_LANG_EN;
    TCCollectTxt(TCBuiltinProblemDir(), english ? QStringLiteral("en:") : QString(), false, &lists);
    if (const std::optional<QString> user = userProblemDir())
        TCCollectTxt(*user, QStringLiteral("my:"), true, &lists);
    return lists;
}

QByteArray TCReadingsPathFor(const QString &categoryPath)
{
    const QByteArray path = TCPathBytes(categoryPath);
    QByteArray file(qsizetype(tc_romaji_readings_path(path.constData(), nullptr, 0) + 1), '\0');
    tc_romaji_readings_path(path.constData(), file.data(), size_t(file.size()));
    file.resize(qsizetype(std::strlen(file.constData())));
    return file;
}

// A readings file that cannot be read counts as none: the exercises with
// kanji are then left out, as without a file.
tc_romaji_readings *TCLoadReadingsFor(const QString &categoryPath)
{
    tc_romaji_readings *r = nullptr;
    if (categoryPath.isEmpty() ||
        tc_romaji_readings_load(TCReadingsPathFor(categoryPath).constData(), &r) != TC_OK)
        return nullptr;
    return r;
}
