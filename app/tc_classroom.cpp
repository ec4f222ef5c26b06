// The learner's class (tc_classroom.h).
#include "tc_classroom.h"

#include "tappora.h"
#include "tc_toolkit.h"

namespace
{

// Keeps the learner's class connection in step with the history settings and feeds a TCClassSender
// from it. The constructor and join() both fill `place`, then call startSending(). The sender's
// reports land in `last`, from which the status line and the open assignments are worked out, and
// changed() tells the window.
const char *const kHost = "class.host";
const char *const kPort = "class.port";
const char *const kDatabase = "class.database";
const char *const kLogin = "class.login";
const char *const kVerify = "class.verify";
const char *const kCaFile = "class.ca_file";

// Empty stands for an unset key, no history and a failed read alike; callers cannot tell them
// apart.
QString setting(tc_history *h, const char *key)
{
    char buf[1024] = "";
    if (h == nullptr || tc_history_get_setting(h, key, "", buf, sizeof buf) != TC_OK)
        return QString();
    return QString::fromUtf8(buf);
}

} // namespace

TCClassroom::TCClassroom(std::function<tc_history *()> handle, QString file, QString learnerFolder)
    : history(std::move(handle)), historyFile(std::move(file)), folder(std::move(learnerFolder))
{
    tc_history *h = history();
    place.host = setting(h, kHost);
    place.port = int(TCLeadingNumber(setting(h, kPort)));
    // An unset or unusable port falls back to 5432, PostgreSQL's default.
    if (place.port <= 0)
        place.port = 5432;
    place.database = setting(h, kDatabase);
    place.login = setting(h, kLogin);
    place.verify = setting(h, kVerify) == QLatin1String("1");
    place.caFile = setting(h, kCaFile);
    place.passfile = passfile();
    startSending();
}

TCClassroom::~TCClassroom() = default;

QString TCClassroom::passfile() const
{
    return TCPathJoin(folder, QStringLiteral("class.pgpass"));
}

bool TCClassroom::join(const TCClassSettings &s)
{
    place = s;
    place.passfile = passfile();
    // startSending() may return without making a sender, so the old class's one must go here.
    // `last` is cleared too, or the old assignments would be carried into the new class's first
    // reports.
    sender.reset();
    last = TCClassStatus{};
    unkept = !keep();
    startSending();
    emit changed();
    return !unkept;
}

// Writes where the class is into the history's settings.
bool TCClassroom::keep()
{
    tc_history *h = history();
    const QByteArray port = QByteArray::number(place.port);
    const std::pair<const char *, QByteArray> values[] = {
        {kHost, place.host.toUtf8()},         {kPort, port},
        {kDatabase, place.database.toUtf8()}, {kLogin, place.login.toUtf8()},
        {kVerify, place.verify ? "1" : "0"},  {kCaFile, place.caFile.toUtf8()},
    };
    bool kept = h != nullptr;
    // After a first failure the remaining keys are skipped, while those already written stay; a
    // later keep() writes them all again.
    for (const auto &[key, value] : values)
        kept = kept && tc_history_set_setting(h, key, value.constData()) == TC_OK;
    return kept;
}

void TCClassroom::startSending()
{
    if (!place.joined() || historyFile.isEmpty())
        return;
    sender = std::make_unique<TCClassSender>(historyFile, place);
    connect(sender.get(), &TCClassSender::statusChanged, this, [this](const TCClassStatus &s) {
        // A round that did not reach the server keeps the assignments known.
        QList<tc_class_assignment> known = last.assignments;
        // Only a finished round that reached the server replaces the assignments: with three
        // known, a "sending" report still leaves three.
        last = s;
        if (!s.reached && !s.sending)
            last.assignments = known;
        else if (s.sending)
            last.assignments = known;
        emit changed();
    });
}

void TCClassroom::sessionSaved()
{
    // A join the history could not keep is written once it can be.
    if (unkept)
        unkept = !keep();
    if (sender)
        sender->sendSoon();
}

QString TCClassroom::statusText() const
{
    if (!place.joined())
        return QString();
    const QString line = TCClassStatusText(last);
    const int open = int(openAssignments(QString()).size());
    return open > 0 ? TCSF(TC_MSG_CLASS_OPEN_ASSIGNMENTS, line.toUtf8().constData(), open) : line;
}

QList<tc_class_assignment> TCClassroom::openAssignments(const QString &today) const
{
    QList<tc_class_assignment> open;
    // Dates compare as text, so `today` must have the same form as `due`. Work due today is still
    // open; an empty `today` or due date skips the test.
    for (const tc_class_assignment &a : last.assignments)
        if (!a.done && (a.due[0] == '\0' || today.isEmpty() || QString::fromLatin1(a.due) >= today))
            open.append(a);
    return open;
}
