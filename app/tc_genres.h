// Exercise categories: finding the exercise files of the built-in folder and
// of the learner's folder, and giving each a set id and a display name.
//
// A category is one exercise file. Its set id is the key of its results in
// the history: the file's base name B (without extension, in NFC) for a
// built-in Japanese category, "en:" + B for a built-in English one, "my:" + B
// for one of the learner's own. Its display name is B shortened (see
// TCShortGenreName), formatted with TC_MSG_CATEGORY_CUSTOM "%s (custom)" for the
// learner's own. The pop-up and its selection belong to the practice
// controller, which calls these functions.
#ifndef TC_GENRES_H
#define TC_GENRES_H

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The three parallel lists of the categories, in display order; always of
// equal length.
struct TCGenreLists {
    QStringList paths;  // full path of the category's exercise file
    QStringList setIds; // set id
    QStringList names;  // display name (pop-up title, the session's genre)

    qsizetype count() const { return paths.size(); }
    bool isEmpty() const { return paths.isEmpty(); }
};

// The learner's exercise folder, "problems" in the user data folder
// (TCUserDataDir), created (with its parents) when missing; creation failures
// are ignored and the path is returned anyway. std::nullopt when the platform
// reports no data location.
std::optional<QString> userProblemDir();

// The folder of the built-in categories for the current display language:
// the resource folder's "problems", or its subfolder "en" for English.
QString TCBuiltinProblemDir();

// Appends the categories of one folder to `lists`: the entries whose
// extension is "txt" in any letter case and whose name does not begin with
// ".", in the plain (case-sensitive) order of their names. `prefix` starts
// each set id; `isUser` marks the learner's folder, whose names get
// TC_MSG_CATEGORY_CUSTOM. A missing or unreadable folder adds nothing.
void TCCollectTxt(const QString &dir, const QString &prefix, bool isUser, TCGenreLists *lists);

// Scans the built-in folder (prefix "en:" for English, none for Japanese)
// and then the learner's folder (prefix "my:") and returns the new lists.
TCGenreLists findGenres();

// The shortened display form of a base name: split at every "_"; with three
// or more parts the first and the last are dropped and the rest joined with
// "_" ("01_Home_row" gives "Home"); with one or two parts the name stays.
QString TCShortGenreName(const QString &base);

// The readings file beside a category file (NAME.txt: NAME.readings.tsv),
// and its readings: null when there is none or it cannot be read.
QByteArray TCReadingsPathFor(const QString &categoryPath);
struct tc_romaji_readings *TCLoadReadingsFor(const QString &categoryPath);

#endif
