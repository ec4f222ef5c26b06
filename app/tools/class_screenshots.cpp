// Renders the class windows offscreen into PNG files (scripts/screenshots.sh)
// against a throwaway PostgreSQL cluster (tests/class/pg_cluster.sh) with a
// class of eight pupils made by scripts/class-server.sh: the join dialog, a
// pupil's practice window with its class status and open assignment, and
// the teacher's window with the roster and the class panel, each in
// Japanese and English.
//
//   tappora_class_screenshots OUTDIR [NAME...]   all shots, or those named
//   tappora_class_screenshots --list             the shot names
//
// The pupils' sessions are typed through the real session engine over the
// last two weeks (each pupil at a pace of their own, with misses on a few
// keys) and sent with the class link as the program sends them.
#include "shot_runner.h"
#include "tc_controller.h"
#include "tc_join_class_dialog.h"
#include "tc_teacher_controller.h"
#include "tc_toolkit.h"

#include <QEventLoop>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{

struct Shot {
    const char *name;
    int lang;
    enum { Join, Pupil, Teacher } what;
};

std::vector<Shot> shots()
{
    return {
        {"class-join-ja", TC_LANG_JA, Shot::Join},
        {"class-join-en", TC_LANG_EN, Shot::Join},
        {"class-pupil-ja", TC_LANG_JA, Shot::Pupil},
        {"class-pupil-en", TC_LANG_EN, Shot::Pupil},
        {"class-teacher-ja", TC_LANG_JA, Shot::Teacher},
        {"class-teacher-en", TC_LANG_EN, Shot::Teacher},
    };
}

std::string source(const char *rel)
{
    return std::string(TAPPORA_SOURCE_DIR) + "/" + rel;
}

std::string run(const std::string &cmd)
{
    std::string out;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

// The class, made once for all shots.
struct Class {
    QTemporaryDir dir;
    std::string env;
    uint16_t port = 0;
    std::map<int, std::string> password; // by number, 0 the teacher
    bool ok = false;

    ~Class()
    {
        run("bash " + source("tests/class/pg_cluster.sh") + " stop " + dir.path().toStdString());
    }
};

const char *const kNames[] = {"青木 葵",   "Ben Carter", "佐藤 さくら", "田中 蓮",
                              "Mia Lopez", "山本 陽翔",  "小林 結衣",   "O'Neill Sam"};

tc_class_params params(const Class &c, const QByteArray &login, const QByteArray &pw)
{
    tc_class_params p{};
    p.host = "127.0.0.1";
    p.port = c.port;
    p.database = "shots";
    p.login = login.constData();
    p.password = pw.constData();
    p.timeout_s = 10;
    return p;
}

// Sessions of one pupil: `n` sessions over the last 14 days of 40 exercises
// "asdf jkl;"-like words, `pace` ms a key, with misses on `weak`.
void practise(tc_history *h, int n, uint64_t pace, const char *weak, int64_t now)
{
    const char *words[] = {"sad", "lad", "flask", "ask", "dad", "fall", "salad", "jak"};
    for (int s = 0; s < n; s++) {
        tc_session *session = tc_session_new(TC_JUDGE_STRICT);
        uint64_t t = 1000;
        for (int e = 0; e < 40; e++) {
            const char *w = words[(e + s) % 8];
            std::vector<uint32_t> cps(w, w + strlen(w));
            tc_session_set_problem(session, cps.data(), cps.size());
            for (size_t i = 0; i < cps.size(); i++) {
                t += pace + (e * 7 + i * 13) % 60;
                if (strchr(weak, int(cps[i])) && (e + i + s) % 4 == 0)
                    tc_session_input_cp(session, cps[i] == 'a' ? 's' : 'a', t);
                tc_session_input_cp(session, cps[i], t += 30);
            }
        }
        tc_session_finish(session, t);
        tc_save_info info{now - int64_t(n - s) * 86400 * 13 / n,
                          "en:01_Home row_home",
                          1,
                          "Home row",
                          "free",
                          "",
                          "linux",
                          "1.2.0"};
        tc_history_save(h, &info, session, nullptr);
        tc_session_free(session);
    }
}

Class &theClass()
{
    static Class c;
    static bool tried = false;
    if (tried)
        return c;
    tried = true;
    const std::string top = c.dir.path().toStdString() + "/cluster";
    const std::string port = run("bash " + source("tests/class/pg_cluster.sh") + " start " + top);
    if (port.empty())
        return c;
    c.port = uint16_t(std::stoi(port));
    c.env = "PGHOST=$(sed -n 's/^PGHOST=//p' " + top + "/env) PGPORT=" + std::to_string(c.port) +
            " PGUSER=admin ";
    std::string roster;
    for (int i = 0; i < 8; i++)
        roster += std::to_string(i + 1) + ",\"" + kNames[i] + "\"\n";
    const std::string rosterFile = c.dir.path().toStdString() + "/roster.csv";
    if (FILE *f = fopen(rosterFile.c_str(), "w")) {
        fputs(roster.c_str(), f);
        fclose(f);
    }
    const std::string out =
        run(c.env + "bash " + source("scripts/class-server.sh") + " create shots " + rosterFile);
    size_t at = 0;
    while ((at = out.find('\n', at)) != std::string::npos) {
        const size_t end = out.find('\n', at + 1);
        const std::string line = out.substr(at + 1, end == std::string::npos ? end : end - at - 1);
        at++;
        const size_t last = line.rfind(',');
        if (last == std::string::npos || line.rfind("number", 0) == 0)
            continue;
        c.password[std::atoi(line.c_str())] = line.substr(last + 1);
    }
    const int64_t now = TCWallSeconds();
    const uint64_t paces[] = {160, 320, 210, 480, 260, 190, 390, 230};
    const char *weak[] = {"a", "l", "f", "sk", "", "j", "al", "d"};
    for (int i = 0; i < 7; i++) { // pupil 8 has not practised yet
        const QString file = c.dir.filePath(QStringLiteral("pupil%1.sqlite3").arg(i + 1));
        tc_history *h = nullptr;
        if (tc_history_open(&h, file.toUtf8().constData()) != TC_OK)
            continue;
        practise(h, 6 + i, paces[i], weak[i], now);
        const QByteArray login = QByteArray("shots_") + QByteArray::number(i + 1);
        const QByteArray pw = QByteArray::fromStdString(c.password[i + 1]);
        tc_class_params p = params(c, login, pw);
        tc_class *link = nullptr;
        int problem;
        if (tc_class_connect(&p, &link, &problem, nullptr, 0) == TC_OK) {
            char key[256];
            tc_class_key(&p, key, sizeof key);
            uint32_t sent;
            tc_class_send_waiting(link, h, key, 0, &sent, &problem, nullptr, 0);
            tc_class_close(link);
        }
        tc_history_close(h);
    }
    // The teacher's assignment, set four days ago so recent sessions count.
    run(c.env + "psql -X -q -d shots -c \"INSERT INTO assignments(set_id, genre, practice, judge,"
                " goal_cpm, due, created_at) VALUES ('en:01_Home row_home', 'Home row', 'free',"
                " 'strict', 150, current_date + 7, now() - interval '4 days')\"");
    c.ok = c.password.size() == 9;
    return c;
}

// Runs the event loop until `object` emits `signal` or `ms` have passed.
template <class Object, class Signal> void waitFor(Object *object, Signal signal, int ms)
{
    QEventLoop loop;
    QObject::connect(object, signal, &loop, &QEventLoop::quit);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A login's settings with its password file, made by joining.
TCClassSettings joinAs(const Class &c, int number, const QString &passfile)
{
    const QByteArray login =
        number == 0 ? QByteArray("shots_teacher") : "shots_" + QByteArray::number(number);
    // Each login joins once (its printed password then no longer works).
    static std::map<int, bool> joined;
    if (!joined[number]) {
        const QByteArray pw = QByteArray::fromStdString(c.password.at(number));
        tc_class_params p = params(c, login, pw);
        int problem = TC_CLASS_OK;
        joined[number] =
            tc_class_join(&p, passfile.toUtf8().constData(), &problem, nullptr, 0) == TC_OK;
    }
    return TCClassSettings{QStringLiteral("127.0.0.1"),
                           c.port,
                           QStringLiteral("shots"),
                           QString::fromLatin1(login),
                           false,
                           QString(),
                           passfile};
}

bool render(const Shot &shot, const QString &dir)
{
    tc_lang_set(shot.lang);
    TCUseQtTranslations(shot.lang);
    Class &c = theClass();
    if (!c.ok && shot.what != Shot::Join) {
        std::fprintf(stderr, "screenshots: no PostgreSQL cluster for %s\n", shot.name);
        return false;
    }
    if (shot.what == Shot::Join) {
        TCJoinClassDialog dialog(QStringLiteral("/nonexistent"), TCClassSettings{});
        dialog.fill(QStringLiteral("school.example"), 5432, QStringLiteral("c3a"), 12, QString());
        dialog.show();
        return TCGrabShot(&dialog, dir, shot.name);
    }
    if (shot.what == Shot::Teacher) {
        const TCClassSettings s = joinAs(c, 0, c.dir.filePath(QStringLiteral("teacher.pgpass")));
        TCTeacherController teacher(s);
        teacher.refresh();
        waitFor(&teacher, &TCTeacherController::refreshed, 15000);
        teacher.chooseAssignment(1);
        waitFor(&teacher, &TCTeacherController::refreshed, 15000);
        teacher.window()->show();
        return TCGrabShot(teacher.window(), dir, shot.name);
    }
    TCShotFolder folder;
    TCController ctrl;
    // A pupil of their own per language: each joins once.
    const TCClassSettings s =
        joinAs(c, shot.lang == TC_LANG_JA ? 5 : 6, ctrl.classroom()->passfile());
    ctrl.classroom()->join(s);
    for (int i = 0; i < 4 && ctrl.openAssignments().isEmpty(); i++)
        waitFor(ctrl.classroom(), &TCClassroom::changed, 5000);
    ctrl.showWindow();
    return TCGrabShot(ctrl.widgets().window, dir, shot.name);
}

} // namespace

int main(int argc, char **argv)
{
    return TCRunShots(argc, argv, shots, render,
                      [] { TCSetArgumentDomain({QStringLiteral("tappora")}); });
}
