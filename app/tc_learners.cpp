// The learners of this computer: their folders and names (tc_learners.h).
#include "tc_learners.h"

#include "tappora.h"
#include "tc_toolkit.h"

#include <algorithm>

namespace
{

// These names are on disk: with another value here, the folders, names and record already written
// would no longer be found.
const QString kLearnersFolder = QStringLiteral("learners");
const QString kNameFile = QStringLiteral("learner-name");
const QString kCurrentFile = QStringLiteral("current-learner");

// A generated folder name: 12 lower-case hexadecimal digits.
bool validId(const QString &id)
{
    // Ids come from folder listings, the record file and callers. Passing this test means an id
    // holds no separator or dot, so it can only name a folder directly inside "learners".
    if (id.size() != 12)
        return false;
    return std::all_of(id.begin(), id.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    });
}

QString newId()
{
    // Each draw is masked to 24 bits, so it fills exactly six digits, zeros in front: 0xab gives
    // "0000ab". The two halves make the 12 digits that validId asks for.
    return TCFormat("%06x%06x", TCRandom() & 0xffffff, TCRandom() & 0xffffff);
}

// Line breaks and other control characters would make a name that cannot
// be shown in one line: they become spaces.
QString cleanName(const QString &name)
{
    QString s = name;
    // Replacing comes before trimming, so a line break at the end goes too: "Ann\n" becomes "Ann "
    // and then "Ann". A name of control characters alone ends up empty.
    for (QChar &c : s)
        if (c.category() == QChar::Other_Control)
            c = u' ';
    return TCTrim(s);
}

} // namespace

unsigned TCLearnerNameMessage(TCLearnerNameProblem problem)
{
    switch (problem) {
    case TCLearnerNameProblem::Empty:
        return TC_MSG_LEARNER_NAME_EMPTY;
    case TCLearnerNameProblem::TooLong:
        return TC_MSG_LEARNER_NAME_TOO_LONG;
    case TCLearnerNameProblem::Taken:
        return TC_MSG_LEARNER_NAME_TAKEN;
    case TCLearnerNameProblem::Ok:
        // Leaves the switch for the return below it, which also answers for a value outside the
        // enumeration.
        break;
    }
    return TC_MSG_OK;
}

TCLearners::TCLearners(QString dir) : dataDir(std::move(dir)) {}

QString TCLearners::folderOf(const QString &id) const
{
    // The id is not checked here, so callers run validId on one from outside before they ask for
    // its folder.
    return id.isEmpty() ? dataDir : TCPathJoin(TCPathJoin(dataDir, kLearnersFolder), id);
}

QString TCLearners::nameIn(const QString &folder, const QString &fallback) const
{
    QByteArray bytes;
    // The fallback stands in for a file that cannot be read, text that does not decode and a name
    // that is blank once cleaned, so a learner never shows without a name.
    if (TCReadFile(TCPathJoin(folder, kNameFile), 4096, &bytes) != TCReadStatus::Ok)
        return fallback;
    std::optional<QString> text = TCDecodeUTF8(bytes);
    QString name = text ? cleanName(*text) : QString();
    return name.isEmpty() ? fallback : name.left(kMaxNameLength);
}

QList<TCLearner> TCLearners::list() const
{
    QList<TCLearner> others;
    const QString root = TCPathJoin(dataDir, kLearnersFolder);
    for (const QString &id : TCListDir(root)) {
        // A folder counts as a learner only once its name file exists; other entries of the
        // directory are passed over.
        if (!validId(id) || !TCPathExists(TCPathJoin(TCPathJoin(root, id), kNameFile)))
            continue;
        const QString folder = folderOf(id);
        // With an unreadable name file the learner is still listed, under its id.
        others.append(TCLearner{id, nameIn(folder, id), folder});
    }
    std::sort(others.begin(), others.end(), [](const TCLearner &a, const TCLearner &b) {
        return a.name.localeAwareCompare(b.name) < 0 || (a.name == b.name && a.id < b.id);
    });
    // Added after the sort so that the first learner stays in front whatever its name. It also
    // means the list is never empty, which current() depends on.
    others.prepend(
        TCLearner{QString(), nameIn(dataDir, TCStr(TC_MSG_LEARNER_FIRST_NAME)), dataDir});
    return others;
}

std::optional<TCLearner> TCLearners::byId(const QString &id) const
{
    // The list is read from disk at each call, so an id whose folder has gone is not found, while
    // an empty id finds the first learner.
    for (const TCLearner &l : list())
        if (l.id == id)
            return l;
    return std::nullopt;
}

std::optional<TCLearner> TCLearners::byName(const QString &name) const
{
    // Cleaned like the stored names, so " Ann " finds "Ann". The comparison is exact: "ann" is
    // another name.
    const QString wanted = cleanName(name);
    for (const TCLearner &l : list())
        if (l.name == wanted)
            return l;
    return std::nullopt;
}

TCLearnerNameProblem TCLearners::checkName(const QString &name,
                                           const std::optional<QString> &self) const
{
    const QString s = cleanName(name);
    if (s.isEmpty())
        return TCLearnerNameProblem::Empty;
    if (s.size() > kMaxNameLength)
        return TCLearnerNameProblem::TooLong;
    std::optional<TCLearner> same = byName(s);
    // Without `self` a match means the name is taken. With it, a learner may keep its own name, so
    // renaming "Ann" to "Ann " passes.
    if (same && (!self || same->id != *self))
        return TCLearnerNameProblem::Taken;
    return TCLearnerNameProblem::Ok;
}

std::optional<TCLearner> TCLearners::create(const QString &name)
{
    if (checkName(name) != TCLearnerNameProblem::Ok)
        return std::nullopt;
    QString id = newId();
    // Draws again while the folder exists, at most 100 times. The loop can end with a name still
    // in use, hence the second test before the folder is made.
    for (int tries = 0; TCPathExists(folderOf(id)) && tries < 100; ++tries)
        id = newId();
    const QString folder = folderOf(id);
    if (TCPathExists(folder) || !TCMakeDir(folder))
        return std::nullopt;
    const QString shown = cleanName(name);
    if (!TCWriteFileAtomically(TCPathJoin(folder, kNameFile), shown.toUtf8())) {
        TCRemoveEmptyDir(folder);
        return std::nullopt;
    }
    return TCLearner{id, shown, folder};
}

bool TCLearners::rename(const QString &id, const QString &name)
{
    // The id is tested before folderOf sees it, so a malformed one never becomes part of a path.
    if ((!id.isEmpty() && !validId(id)) || !TCPathExists(folderOf(id)))
        return false;
    if (checkName(name, id) != TCLearnerNameProblem::Ok)
        return false;
    return TCWriteFileAtomically(TCPathJoin(folderOf(id), kNameFile), cleanName(name).toUtf8());
}

TCLearner TCLearners::current() const
{
    QByteArray bytes;
    if (TCReadFile(TCPathJoin(dataDir, kCurrentFile), 64, &bytes) == TCReadStatus::Ok) {
        // Latin-1 decoding accepts any bytes, so validId is what rejects a damaged record;
        // trimming allows a line break after the id.
        const QString id = TCTrim(QString::fromLatin1(bytes));
        if (validId(id))
            if (std::optional<TCLearner> l = byId(id))
                return *l;
    }
    // Reached with an empty record, which is how the first learner is stored, as well as with a
    // missing or unusable one.
    return list().first();
}

bool TCLearners::setCurrent(const QString &id)
{
    // Only the form of the id is checked. A record naming a learner that does not exist makes
    // current() fall back to the first.
    if (!id.isEmpty() && !validId(id))
        return false;
    // The data folder may not exist yet, so it is made before the record is written into it.
    return TCMakeDir(dataDir) &&
           TCWriteFileAtomically(TCPathJoin(dataDir, kCurrentFile), id.toLatin1());
}

TCLearner TCCurrentLearner()
{
    const std::optional<QString> dir = TCUserDataDir();
    if (!dir)
        return TCLearner{};
    return TCLearners(*dir).current();
}
