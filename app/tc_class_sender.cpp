// The background sending of sessions to a class (tc_class_sender.h).
#include "tc_class_sender.h"

#include "tappora.h"
#include "tc_toolkit.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

unsigned TCClassProblemMessage(int problem)
{
    switch (problem) {
    case TC_CLASS_LOGIN:
        return TC_MSG_CLASS_LOGIN;
    case TC_CLASS_TLS:
        return TC_MSG_CLASS_TLS;
    case TC_CLASS_REFUSED:
        return TC_MSG_CLASS_REFUSED;
    case TC_CLASS_NO_LIBRARY:
        return TC_MSG_CLASS_NO_LIBRARY;
    default:
        return TC_MSG_CLASS_UNREACHABLE;
    }
}

QString TCClassStatusText(const TCClassStatus &s)
{
    if (s.sending)
        return TCStr(TC_MSG_CLASS_SENDING);
    if (s.waiting == 0 && s.problem == TC_CLASS_OK && !s.historyFailed)
        return TCStr(TC_MSG_CLASS_SENT);
    const unsigned why =
        s.historyFailed ? unsigned(TC_MSG_CLASS_HISTORY) : TCClassProblemMessage(s.problem);
    const QByteArray reason = TCStr(why).toUtf8();
    if (s.waiting == 0)
        return TCSF(TC_MSG_CLASS_PROBLEM, reason.constData());
    if (s.waiting == 1)
        return TCSF(TC_MSG_CLASS_WAITING_ONE, reason.constData());
    return TCSF(TC_MSG_CLASS_WAITING, s.waiting, reason.constData());
}

// Everything the thread uses is here, shared with the sender, so that a
// thread still finishing a send after the sender is gone touches nothing of
// it; `owner` (cleared under m when the sender goes) is only followed in
// the sender's own thread.
struct TCClassSender::Worker {
    QByteArray historyPath;
    TCClassSettings settings;
    QPointer<TCClassSender> owner;

    std::mutex m;
    std::condition_variable wake;
    bool requested = false, stopping = false, running = false;
    tc_class *link = nullptr; // the thread's; interrupted under m
    std::thread thread;

    // Under m, so that a sender going away (which clears `owner` under m)
    // is either told before it goes or never.
    void post(const TCClassStatus &status)
    {
        std::lock_guard<std::mutex> lock(m);
        if (owner.isNull())
            return;
        QPointer<TCClassSender> o = owner;
        QMetaObject::invokeMethod(
            qApp,
            [o, status] {
                if (o)
                    emit o->statusChanged(status);
            },
            Qt::QueuedConnection);
    }

    // One round: everything waiting, or the first failure.
    void sendAll()
    {
        TCClassStatus status;
        tc_history *h = nullptr;
        if (tc_history_open(&h, historyPath.constData()) != TC_OK) {
            status.historyFailed = true;
            post(status);
            return;
        }
        const QByteArray host = settings.host.toUtf8(), db = settings.database.toUtf8(),
                         login = settings.login.toUtf8(), ca = TCPathBytes(settings.caFile),
                         passfile = TCPathBytes(settings.passfile);
        tc_class_params p{};
        p.host = host.constData();
        p.port = static_cast<uint16_t>(settings.port);
        p.database = db.constData();
        p.login = login.constData();
        p.passfile = passfile.constData();
        p.tls = settings.verify ? TC_CLASS_TLS_VERIFY_FULL : TC_CLASS_TLS_PREFER;
        p.ca_file = ca.constData();
        p.timeout_s = 5;
        char key[512];
        tc_class_key(&p, key, sizeof key);
        int64_t waiting = 0;
        tc_class_waiting(h, key, &waiting);
        status.waiting = waiting;
        if (waiting > 0) {
            status.sending = true;
            post(status);
            status.sending = false;
        }
        int problem = TC_CLASS_OK;
        tc_class *c = nullptr;
        if (tc_class_connect(&p, &c, &problem, nullptr, 0) == TC_OK) {
            {
                std::lock_guard<std::mutex> lock(m);
                link = c;
            }
            uint32_t sent = 0;
            int rc = waiting > 0 && !settings.teacher()
                         ? tc_class_send_waiting(c, h, key, 0, &sent, &problem, nullptr, 0)
                         : TC_OK;
            status.historyFailed = rc == TC_ERR_DATABASE;
            tc_class_assignment *list = nullptr;
            size_t count = 0;
            int ignored = TC_CLASS_OK;
            if (rc == TC_OK &&
                tc_class_assignments(c, &list, &count, &ignored, nullptr, 0) == TC_OK) {
                status.reached = true;
                for (size_t i = 0; i < count; i++)
                    status.assignments.append(list[i]);
            }
            tc_class_free(list);
            {
                std::lock_guard<std::mutex> lock(m);
                link = nullptr;
            }
            tc_class_close(c);
        }
        status.problem = problem;
        tc_class_waiting(h, key, &waiting);
        status.waiting = settings.teacher() ? 0 : waiting;
        tc_history_close(h);
        post(status);
    }

    void loop()
    {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            // While sessions wait for a server that did not answer, it is
            // tried again every minute.
            wake.wait_for(lock, std::chrono::seconds(60), [this] { return requested || stopping; });
            if (stopping)
                break;
            requested = false;
            running = true;
            lock.unlock();
            sendAll();
            lock.lock();
            running = false;
            wake.notify_all();
        }
    }
};

TCClassSender::TCClassSender(QString historyPath, TCClassSettings settings, QObject *parent)
    : QObject(parent), worker(std::make_shared<Worker>())
{
    worker->historyPath = TCPathBytes(historyPath);
    worker->settings = std::move(settings);
    worker->owner = this;
    worker->requested = true; // what earlier runs left waiting
    std::shared_ptr<Worker> w = worker;
    worker->thread = std::thread([w] { w->loop(); });
}

TCClassSender::~TCClassSender()
{
    std::unique_lock<std::mutex> lock(worker->m);
    worker->stopping = true;
    worker->owner = nullptr;
    if (worker->link != nullptr)
        tc_class_interrupt(worker->link);
    worker->wake.notify_all();
    const bool done = worker->wake.wait_for(lock, std::chrono::milliseconds(50),
                                            [this] { return !worker->running; });
    lock.unlock();
    // A send that does not end at once is left to finish on its own: the
    // thread keeps its own state alive and reports to nobody.
    if (done)
        worker->thread.join();
    else
        worker->thread.detach();
}

void TCClassSender::sendSoon()
{
    std::lock_guard<std::mutex> lock(worker->m);
    worker->requested = true;
    worker->wake.notify_all();
}
