// The teacher's window (tc_teacher_controller.h).
#include "tc_teacher_controller.h"

#include "tc_assignment_dialog.h"
#include "tc_genres.h"
#include "tc_heat_map.h"
#include "tc_keyboard_view.h"
#include "tc_speed_histogram_view.h"
#include "tc_toolkit.h"
#include "tc_toolkit_table.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>
#include <thread>

namespace
{

// Fills a window from a class database without blocking it: each reading runs on a detached
// thread, gathers its result in a Snapshot and queues it to the application's thread, where apply
// puts it into the table, the box and the panel. Adding or removing an assignment is the same
// reading with a write run first on its connection. The roster list is shared state: the table
// model, the sorting proxy and the CSV export all go through it. The column ids below tie the
// table, the sort keys, value and rosterCell together, so an id changed here must change there
// too.
const QList<TCTableColumn> kRosterColumns = {
    {"number", TC_MSG_ROSTER_NUMBER, 44, true},     {"name", TC_MSG_ROSTER_NAME, 140, false},
    {"last", TC_MSG_ROSTER_LAST, 120, false},       {"minutes", TC_MSG_ROSTER_MINUTES, 70, true},
    {"sessions", TC_MSG_ROSTER_SESSIONS, 70, true}, {"speed", TC_MSG_ROSTER_SPEED, 90, true},
    {"accuracy", TC_MSG_ROSTER_ACCURACY, 70, true}, {"trend", TC_MSG_ROSTER_TREND, 80, true},
    {"grade", TC_MSG_ROSTER_GRADE, 60, false},      {"done", TC_MSG_ROSTER_DONE, 60, false},
    {"weak", TC_MSG_ROSTER_WEAK, 90, false},        {"input", TC_MSG_ROSTER_INPUT, 90, false},
};

// The text of one code point. A space gets a visible mark, since the weak keys are joined with
// spaces and a plain one would vanish among them.
QString keyName(uint32_t ch)
{
    if (ch == ' ')
        return QStringLiteral("␣");
    // The code point is handed over as an array of one, so those beyond 16 bits become a surrogate
    // pair instead of being cut.
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(&ch), 1);
}

// The grade for a pupil's medians, or -1 without a median; callers must test for -1 before using
// it as an offset. The accuracy is kept as a fraction and graded as a percentage, so 0.97 goes in
// as 97.
int gradeOf(const tc_class_pupil &p)
{
    if (!p.has_median)
        return -1;
    tc_grade_result g;
    tc_grade_of(p.median_cpm, p.median_accuracy * 100.0, &g);
    return g.grade;
}

// Sorts by each column's own kind of value (numbers as numbers, times as
// times, missing values last), where the table shows texts.
class RosterSort : public QSortFilterProxyModel
{
  public:
    // Keeps a reference to the caller's list, not a copy: the list must stay the same object, and
    // its rows must match the source model's rows whenever a sort runs.
    RosterSort(const QList<tc_class_pupil> &rows, QObject *parent)
        : QSortFilterProxyModel(parent), rows(rows)
    {
    }

  protected:
    bool lessThan(const QModelIndex &a, const QModelIndex &b) const override
    {
        // The indexes are the source model's, so their rows index the roster directly, whatever
        // order is shown.
        const tc_class_pupil &x = rows[a.row()], &y = rows[b.row()];
        const QLatin1String column(kRosterColumns[a.column()].id);
        auto key = [&column](const tc_class_pupil &p) -> double {
            if (column == QLatin1String("number"))
                return p.number;
            if (column == QLatin1String("last"))
                return p.last_unix > 0 ? double(p.last_unix) : -1;
            if (column == QLatin1String("minutes"))
                return p.minutes_week;
            if (column == QLatin1String("sessions"))
                return double(p.sessions_week);
            if (column == QLatin1String("speed"))
                return p.has_median ? p.median_cpm : -1;
            if (column == QLatin1String("accuracy"))
                return p.has_median ? p.median_accuracy : -1;
            if (column == QLatin1String("trend"))
                return p.has_trend ? p.trend_cpm : -1e9;
            if (column == QLatin1String("grade"))
                return gradeOf(p);
            if (column == QLatin1String("done"))
                return p.assignment_done;
            // NaN marks a column with no numeric key (name, weak, input). Every numeric branch has
            // to return an ordinary number, or its column would be sorted as text.
            return std::nan("");
        };
        const double kx = key(x), ky = key(y);
        // Both keys come from the same column, so testing one is enough; text columns fall back to
        // comparing what the table shows.
        if (std::isnan(kx))
            return QSortFilterProxyModel::lessThan(a, b);
        // Equal values are ordered by pupil number, so the order is definite: with speeds of 200
        // for pupils 3 and 7, pupil 3 is the lesser.
        return kx < ky || (kx == ky && x.number < y.number);
    }

  private:
    const QList<tc_class_pupil> &rows;
};

} // namespace

// One reading's whole result, filled on the worker thread and handed over by value, so the two
// threads share no half-filled lists. The lists count only when status is TC_OK.
struct TCTeacherController::Snapshot {
    int status = TC_OK;
    int problem = TC_CLASS_OK;
    QList<tc_class_assignment> assignments;
    QList<tc_class_pupil> roster;
    QList<tc_class_key_stat> keys, confusions;
    // When the reading was asked for; 0 marks the blank snapshot that fills a new window, which
    // apply shows without any status text.
    int64_t readAt = 0;
};

// The settings are moved into the member first, because buildWindow reads the database name from
// there and not from the emptied parameter.
TCTeacherController::TCTeacherController(TCClassSettings s, QObject *parent)
    : QObject(parent), settings(std::move(s))
{
    buildWindow();
}

// Defined here, where QWidget is a complete type; the header only declares it, and the unique_ptr
// needs the full type to delete the window.
TCTeacherController::~TCTeacherController() = default;

void TCTeacherController::buildWindow()
{
    win = std::make_unique<QWidget>();
    // The temporary UTF-8 bytes live until the end of the full expression, so the pointer is valid
    // for the call but must not be kept.
    win->setWindowTitle(TCSF(TC_MSG_TEACHER_TITLE, settings.database.toUtf8().constData()));
    win->setAccessibleName(win->windowTitle());

    auto *assignmentLabel = new QLabel(TCStr(TC_MSG_TEACHER_ASSIGNMENT), win.get());
    assignmentBox = new QComboBox(win.get());
    // A long assignment title never widens the window past a small screen.
    assignmentBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    assignmentBox->setMinimumContentsLength(20);
    assignmentBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    assignmentLabel->setBuddy(assignmentBox);
    newButton = new QPushButton(TCStr(TC_MSG_TEACHER_NEW_ASSIGNMENT), win.get());
    removeButton = new QPushButton(TCStr(TC_MSG_TEACHER_REMOVE_ASSIGNMENT), win.get());
    refreshButton = new QPushButton(TCStr(TC_MSG_TEACHER_REFRESH), win.get());
    exportButton = new QPushButton(TCStr(TC_MSG_TEACHER_EXPORT), win.get());
    auto *top = new QHBoxLayout;
    top->addWidget(assignmentLabel);
    top->addWidget(assignmentBox, 1);
    top->addWidget(newButton);
    top->addWidget(removeButton);
    top->addStretch();
    top->addWidget(refreshButton);
    top->addWidget(exportButton);

    status = new QLabel(win.get());
    rosterTable = new QTableView(win.get());
    rosterTable->setAccessibleName(
        TCSF(TC_MSG_TEACHER_TITLE, settings.database.toUtf8().constData()));
    // The model holds no data of its own: it asks for the row count and the cell texts through
    // these lambdas, so a change to the roster has to be wrapped in a reload.
    rosterModel = new TCTableModel(
        kRosterColumns, [this] { return int(roster.size()); },
        [this](int row, QLatin1String column) { return value(row, column.data()); }, this);
    rosterModel->setAlignedHeaders(true);
    TCSetupTable(rosterTable, rosterModel);
    // The proxy sits between the model and the table. It compares the raw pupil records while the
    // table shows formatted text, so 90 sorts below 100 although "90.0" as text would come after
    // "100.0".
    sorted = new RosterSort(roster, this);
    sorted->setSourceModel(rosterModel);
    rosterTable->setModel(sorted);
    rosterTable->setSortingEnabled(true);
    rosterTable->sortByColumn(0, Qt::AscendingOrder);
    // Tab leaves the table for the next control instead of walking through its cells.
    rosterTable->setTabKeyNavigation(false);
    for (int i = 0; i < kRosterColumns.size(); i++)
        rosterTable->setColumnWidth(i, kRosterColumns[i].width);

    auto *speedsTitle = new QLabel(TCStr(TC_MSG_TEACHER_SPEEDS), win.get());
    histogramView = new TCSpeedHistogramView(win.get());
    auto *heatTitle = new QLabel(TCStr(TC_MSG_TEACHER_HEAT), win.get());
    keyboard = new TCKeyboardView(win.get());
    keyboard->setMinimumSize(420, 160);
    keyboard->setAccessibleName(TCStr(TC_MSG_TEACHER_HEAT));
    confusions = new QLabel(win.get());
    confusions->setWordWrap(true);
    confusions->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);

    auto *left = new QVBoxLayout;
    left->addWidget(speedsTitle);
    left->addWidget(histogramView, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(heatTitle);
    right->addWidget(keyboard, 1);
    right->addWidget(confusions);
    auto *panel = new QHBoxLayout;
    panel->addLayout(left, 1);
    panel->addLayout(right, 1);

    auto *layout = new QVBoxLayout(win.get());
    layout->addLayout(top);
    layout->addWidget(status);
    layout->addWidget(rosterTable, 3);
    layout->addLayout(panel, 2);
    win->resize(1100, 720);
    // Kept on the screen (a small one shrinks it), its place and size
    // remembered per screen.
    TCSetupWindow(win.get(), win->windowTitle(), QStringLiteral("teacher"));

    // The activated signal comes only from the user's own choice. A signal that also fires on
    // changes made in code would make apply, which refills the box, start another reading each
    // time.
    connect(assignmentBox, &QComboBox::activated, this,
            [this](int index) { chooseAssignment(index); });
    connect(newButton, &QPushButton::clicked, this, &TCTeacherController::newAssignment);
    connect(removeButton, &QPushButton::clicked, this, &TCTeacherController::removeAssignment);
    connect(refreshButton, &QPushButton::clicked, this, &TCTeacherController::refresh);
    connect(exportButton, &QPushButton::clicked, this, [this] {
        const QString path = TCSavePanel(win.get(), settings.database + QStringLiteral(".csv"));
        // An empty path means no file was chosen; the status text stays as it was.
        if (path.isEmpty())
            return;
        status->setText(exportRoster(path)
                            ? TCSF(TC_MSG_TEACHER_EXPORTED, TCPathBytes(path).constData())
                            : TCStr(TC_MSG_TEACHER_EXPORT_FAILED));
    });
    // Runs last because it touches the widgets made above. The blank snapshot gives the box its
    // "no assignment" entry and disables the remove button before any reading.
    apply(Snapshot{});
}

void TCTeacherController::show()
{
    TCShowAndActivate(win.get());
    refresh();
}

void TCTeacherController::refresh()
{
    readInBackground();
}

// Entry 0 of the box is "no assignment", so entry 1 is assignments[0]. An index outside the list
// also chooses none. The roster has to be read again, since the database is asked for it under the
// chosen assignment.
void TCTeacherController::chooseAssignment(int index)
{
    chosenAssignment = index > 0 && index <= assignments.size() ? assignments[index - 1].id : 0;
    refresh();
}

void TCTeacherController::newAssignment()
{
    // Zeroed first, so the fields not set here start empty in the dialog; qstrncpy cuts to the
    // buffer size and always ends the text with a null.
    tc_class_assignment start{};
    qstrncpy(start.practice, "free", sizeof start.practice);
    qstrncpy(start.judge, TC_JUDGE_STRICT_NAME, sizeof start.judge);
    TCAssignmentDialog dialog(findGenres(), start, win.get());
    if (dialog.exec() == QDialog::Accepted)
        addAssignment(dialog.assignment());
}

void TCTeacherController::addAssignment(const tc_class_assignment &a)
{
    tc_class_assignment copy = a;
    // Any id that came in is dropped; 0 is also this class's value for "no assignment".
    copy.id = 0;
    // The lambda owns its copy, as it runs after this method has returned. It is mutable because
    // the call takes the copy by a non-const pointer. A failure is put in the snapshot, which
    // makes the worker skip the reads and apply report the problem.
    readInBackground([copy](tc_class *c, Snapshot &s) mutable {
        int problem = TC_CLASS_OK;
        if (tc_class_set_assignment(c, &copy, &problem, nullptr, 0) != TC_OK) {
            s.status = TC_ERR_UNKNOWN;
            s.problem = problem;
        }
    });
}

void TCTeacherController::removeAssignment()
{
    const int64_t id = chosenAssignment;
    if (id == 0)
        return;
    // Cleared before the reading starts, because readInBackground copies the choice into its job:
    // the roster is then read without the assignment being removed. The id for the removal itself
    // was saved above.
    chosenAssignment = 0;
    readInBackground([id](tc_class *c, Snapshot &s) {
        int problem = TC_CLASS_OK;
        if (tc_class_remove_assignment(c, id, &problem, nullptr, 0) != TC_OK) {
            s.status = TC_ERR_UNKNOWN;
            s.problem = problem;
        }
    });
}

// Everything the thread needs is copied into it; the answer comes back to
// the window's thread, and to nobody once the window is gone.
void TCTeacherController::readInBackground(std::function<void(tc_class *, Snapshot &)> extra)
{
    status->setText(TCStr(TC_MSG_TEACHER_READING));
    reading = true;
    // The byte arrays own the text that the connection parameters point into, so the job has to
    // live as long as the connection work does; the thread's lambda holds it.
    struct Job {
        QByteArray host, db, login, ca, passfile;
        uint16_t port;
        bool verify;
        int64_t assignment, now, weekStart;
    } job{settings.host.toUtf8(),
          settings.database.toUtf8(),
          settings.login.toUtf8(),
          TCPathBytes(settings.caFile),
          TCPathBytes(settings.passfile),
          uint16_t(settings.port),
          settings.verify,
          chosenAssignment,
          TCWallSeconds(),
          TCLocalWeekStart(TCWallSeconds())};
    // Only copied on the worker thread. It is tested in the queued call, on the application's
    // thread where the controller is used, so the controller cannot be deleted between the test
    // and the call.
    QPointer<TCTeacherController> self(this);
    std::thread([job, extra, self] {
        Snapshot s;
        s.readAt = job.now;
        tc_class_params p{};
        p.host = job.host.constData();
        p.port = job.port;
        p.database = job.db.constData();
        p.login = job.login.constData();
        p.passfile = job.passfile.constData();
        p.tls = job.verify ? TC_CLASS_TLS_VERIFY_FULL : TC_CLASS_TLS_PREFER;
        p.ca_file = job.ca.constData();
        p.timeout_s = 10;
        tc_class *c = nullptr;
        s.status = tc_class_connect(&p, &c, &s.problem, nullptr, 0);
        // The write comes before the reads on the same connection, so the lists read next already
        // show the assignment added or removed.
        if (s.status == TC_OK && extra)
            extra(c, s);
        tc_class_assignment *as = nullptr;
        tc_class_pupil *rows = nullptr;
        tc_class_key_stat *keys = nullptr, *conf = nullptr;
        size_t na = 0, nr = 0, nk = 0, nc = 0;
        int problem = TC_CLASS_OK;
        // Stops at the first read that fails, and does nothing if the connection or the write
        // failed, so the first problem is the one reported. Arrays read before a failure are still
        // freed below.
        if (s.status == TC_OK &&
            (tc_class_assignments(c, &as, &na, &problem, nullptr, 0) != TC_OK ||
             tc_class_roster(c, job.assignment, job.now, job.weekStart, &rows, &nr, &problem,
                             nullptr, 0) != TC_OK ||
             tc_class_panel(c, job.now, 5, &keys, &nk, &conf, &nc, &problem, nullptr, 0) !=
                 TC_OK)) {
            s.status = TC_ERR_UNKNOWN;
            s.problem = problem;
        }
        // The counts start at 0, so these loops do nothing for a read that never ran. The rows are
        // copied out because the C arrays are freed before the snapshot is sent.
        for (size_t i = 0; i < na; i++)
            s.assignments.append(as[i]);
        for (size_t i = 0; i < nr; i++)
            s.roster.append(rows[i]);
        for (size_t i = 0; i < nk; i++)
            s.keys.append(keys[i]);
        for (size_t i = 0; i < nc; i++)
            s.confusions.append(conf[i]);
        tc_class_free(as);
        tc_class_free(rows);
        tc_class_free(keys);
        tc_class_free(conf);
        tc_class_close(c);
        // Widgets may be used only on the application's thread, so the result is queued there
        // instead of being applied here.
        QMetaObject::invokeMethod(
            qApp,
            [self, s] {
                if (self)
                    self->apply(s);
            },
            Qt::QueuedConnection);
    }).detach();
}

// Shows one snapshot, either whole or, when its reading failed, as a status message only. Both
// ways end with refreshed, so whoever waits for an answer also gets one on failure.
void TCTeacherController::apply(const Snapshot &s)
{
    reading = false;
    // A failed reading returns before touching the lists, so the window keeps the roster and
    // assignments of the last good one.
    if (s.status != TC_OK && s.readAt != 0) {
        const QByteArray reason = TCStr(TCClassProblemMessage(s.problem)).toUtf8();
        status->setText(TCSF(TC_MSG_TEACHER_NOT_CONNECTED, reason.constData()));
        emit refreshed();
        return;
    }
    rosterModel->beginReload();
    // Replaced between the two reload calls, so the row count, the cell texts and the sort keys
    // change together; changed outside them, the view could ask for rows that no longer exist.
    roster = s.roster;
    rosterModel->endReload();
    rosterTable->resizeColumnsToContents();
    assignments = s.assignments;

    assignmentBox->clear();
    assignmentBox->addItem(TCStr(TC_MSG_TEACHER_NO_ASSIGNMENT));
    int chosenIndex = 0;
    for (int i = 0; i < assignments.size(); i++) {
        const tc_class_assignment &a = assignments[i];
        // Both goals are optional and are joined by a comma only when both are set; with neither,
        // the goal text is empty.
        QString goal = a.has_cpm ? TCSF(TC_MSG_ASSIGNMENT_GOAL_CPM, a.goal_cpm) : QString();
        if (a.has_accuracy)
            goal += (goal.isEmpty() ? QString() : QStringLiteral(", ")) +
                    TCSF(TC_MSG_ASSIGNMENT_GOAL_ACCURACY, a.goal_accuracy);
        QString item =
            TCSF(TC_MSG_TEACHER_ASSIGNMENT_ITEM, a.genre, a.practice, goal.toUtf8().constData());
        if (a.due[0] != '\0')
            item = TCSF(TC_MSG_ASSIGNMENT_DUE, item.toUtf8().constData(), a.due);
        assignmentBox->addItem(item);
        // One more than the list position, because of the "no assignment" entry in front;
        // chooseAssignment takes the one off again.
        if (a.id == chosenAssignment)
            chosenIndex = i + 1;
    }
    // The chosen assignment may be gone from the new list, for instance deleted from elsewhere;
    // the choice then falls back to none, keeping the box, the id and the remove button in
    // agreement.
    if (chosenIndex == 0)
        chosenAssignment = 0;
    assignmentBox->setCurrentIndex(chosenIndex);
    removeButton->setEnabled(chosenAssignment != 0);

    // Pupils without a median are left out rather than counted as 0, which would add a false bar
    // at the slow end.
    QList<double> speeds;
    for (const tc_class_pupil &p : roster)
        if (p.has_median)
            speeds.append(p.median_cpm);
    histogramView->setSpeeds(speeds);

    QList<TCCharHeat> chars;
    for (const tc_class_key_stat &k : s.keys)
        chars.append(TCCharHeat{k.expected, k.tries, k.misses});
    // The statistics are per character and the picture is per key, so they are mapped through the
    // layout the view shows.
    TCKeyHeat heat = TCHeatOfChars(keyboard->keyboard(), chars);
    keyboard->showLevels(heat.levels.empty() ? nullptr : heat.levels.data(), heat.texts, true);
    keyboard->setCaption(TCStr(TC_MSG_CAPTION_KEY_RATES));

    QStringList items;
    for (const tc_class_key_stat &k : s.confusions)
        items << TCSF(TC_MSG_TEACHER_CONFUSION, keyName(k.expected).toUtf8().constData(),
                      keyName(k.typed).toUtf8().constData(), (long long)k.misses);
    confusions->setText(TCStr(TC_MSG_TEACHER_CONFUSIONS) + QLatin1Char(' ') +
                        items.join(QStringLiteral("  ")));
    // The time shown is when the reading was asked for, not when it arrived.
    if (s.readAt != 0)
        status->setText(TCSF(TC_MSG_TEACHER_READ, (long long)roster.size(),
                             TCLocalDateTimeText(s.readAt).toUtf8().constData()));
    emit refreshed();
}

// The text of one cell, used by the table and the CSV alike. The row is a position in the roster,
// not in the sorted table; rosterCell translates the shown row first. A row out of range or an
// unknown column gives an empty text.
QString TCTeacherController::value(int row, const char *column) const
{
    if (row < 0 || row >= roster.size())
        return QString();
    const tc_class_pupil &p = roster[row];
    const QLatin1String c(column);
    if (c == QLatin1String("number"))
        return QString::number(p.number);
    if (c == QLatin1String("name"))
        return QString::fromUtf8(p.name);
    if (c == QLatin1String("last"))
        return p.last_unix > 0 ? TCLocalDateTimeText(p.last_unix) : TCStr(TC_MSG_ROSTER_NEVER);
    if (c == QLatin1String("minutes"))
        return TCFormat("%.1f", p.minutes_week);
    if (c == QLatin1String("sessions"))
        return QString::number(p.sessions_week);
    if (c == QLatin1String("speed"))
        return p.has_median ? TCFormat("%.1f", p.median_cpm) : QString();
    // A fraction becomes a percentage: 0.953 is shown as "95.3%".
    if (c == QLatin1String("accuracy"))
        return p.has_median ? TCFormat("%.1f%%", p.median_accuracy * 100.0) : QString();
    // The sign is always written, so a gain of 3 reads "+3.0" and cannot be taken for a speed.
    if (c == QLatin1String("trend"))
        return p.has_trend ? TCFormat("%+.1f", p.trend_cpm) : QString();
    if (c == QLatin1String("grade")) {
        const int g = gradeOf(p);
        // The grade is an offset from the first grade's message, so those messages must stay
        // consecutive and in grade order.
        return g >= 0 ? TCStr(TC_MSG_GRADE_FIRST + unsigned(g)) : QString();
    }
    // Blank without a chosen assignment: "no" would wrongly suggest that something was left
    // undone.
    if (c == QLatin1String("done"))
        return chosenAssignment == 0 ? QString()
               : p.assignment_done   ? TCStr(TC_MSG_ROSTER_DONE_YES)
                                     : TCStr(TC_MSG_ROSTER_DONE_NO);
    if (c == QLatin1String("weak")) {
        QStringList keys;
        // Zero entries are unused places in the fixed array and are skipped.
        for (uint32_t k : p.weak_keys)
            if (k != 0)
                keys << keyName(k);
        return keys.join(QLatin1Char(' '));
    }
    // An empty method means the input method editor, but only for a pupil who has practised; for
    // one who never has, the cell stays empty.
    if (c == QLatin1String("input"))
        return p.input_method[0] == '\0' && p.last_unix > 0 ? TCStr(TC_MSG_ROSTER_INPUT_IME)
                                                            : QString::fromUtf8(p.input_method);
    return QString();
}

int TCTeacherController::rosterRows() const
{
    return sorted->rowCount();
}

// The row is counted in the shown order and mapped back through the proxy. A row past the end maps
// to an invalid index whose row is -1, which value answers with an empty text.
QString TCTeacherController::rosterCell(int row, const char *column) const
{
    for (int i = 0; i < kRosterColumns.size(); i++)
        if (qstrcmp(kRosterColumns[i].id, column) == 0) {
            const QModelIndex source = sorted->mapToSource(sorted->index(row, i));
            return value(source.row(), column);
        }
    return QString();
}

QString TCTeacherController::statusText() const
{
    return status->text();
}

QString TCTeacherController::confusionsText() const
{
    return confusions->text();
}

// CSV as the history's export writes it: a byte-order mark, CR LF lines,
// fields quoted where they hold a quote, a comma or a line break.
bool TCTeacherController::exportRoster(const QString &path) const
{
    // Inner quotes are doubled before the outer ones are added, so a,"b" is written as "a,""b""".
    // The other way round would double the enclosing quotes too.
    auto field = [](QString f) {
        if (f.contains(QLatin1Char('"')) || f.contains(QLatin1Char(',')) ||
            f.contains(QLatin1Char('\n')) || f.contains(QLatin1Char('\r')))
            f = QLatin1Char('"') + f.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                QLatin1Char('"');
        return f;
    };
    QStringList lines, header;
    for (const TCTableColumn &c : kRosterColumns)
        header << field(TCStr(c.title));
    lines << header.join(QLatin1Char(','));
    // Rows are taken through the sorting proxy, so the file follows the order on the screen. With
    // an empty roster the file still has its header line.
    for (int row = 0; row < rosterRows(); row++) {
        QStringList cells;
        for (const TCTableColumn &c : kRosterColumns)
            cells << field(rosterCell(row, c.id));
        lines << cells.join(QLatin1Char(','));
    }
    // The byte-order mark is joined as raw bytes after the text is encoded. The join puts line
    // ends only between lines, so the last line gets its own.
    return TCWriteFileAtomically(path, QByteArray("\xEF\xBB\xBF") +
                                           lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
}
