// TCCategoryLoad: a category read for practice, off the window's thread.
//
// A category file and its readings file can each be 32 MiB: reading and
// parsing them takes longer than the window may stop answering, so the
// practice window has them read on a thread of its own when the category
// is selected (TCCategoryLoader) and Start uses what was read.
#ifndef TC_CATEGORY_LOAD_H
#define TC_CATEGORY_LOAD_H

#include "tappora.h"
#include "tc_toolkit.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <vector>

// What was read of one category: its exercises or why there are none, and
// the readings beside it when they were asked for.
struct TCCategoryLoad {
    QString path;
    TCFileStamp stamp;     // of the category file before it was read
    bool tooLarge = false; // over TC_PROBLEMSET_MAX_BYTES: not read
    int status = TC_OK;    // of tc_problemset_load_file
    uint32_t longLine = 0; // the first line too long to practise (tc_problemset_long_line)
    tc_problemset set{};   // the exercises when usable() (freed with this)
    bool ascii = false;    // no code point of any exercise is above 127

    bool readingsRead = false; // `readings` are those of `readingsFile` at `readingsStamp`
    QByteArray readingsFile;
    TCFileStamp readingsStamp;
    tc_romaji_readings *readings = nullptr; // null when none or unreadable (freed with this)

    TCCategoryLoad() = default;
    TCCategoryLoad(const TCCategoryLoad &) = delete;
    TCCategoryLoad &operator=(const TCCategoryLoad &) = delete;
    ~TCCategoryLoad();

    // The exercises can be practised.
    bool usable() const { return !tooLarge && status == TC_OK && longLine == 0; }
    // The readings, given to the caller (null when none).
    tc_romaji_readings *takeReadings();
};

// Reads the category at `path` (and, when `withReadings`, the readings file
// beside it). Safe on any thread.
std::unique_ptr<TCCategoryLoad> TCLoadCategory(const QString &path, bool withReadings);

// No code point of any exercise of `set` is above 127.
bool TCIsAsciiSet(const tc_problemset &set);

// One category read at a time on a thread of its own: a newer request
// replaces the one running, whose result is dropped when it ends. The
// owner hears of the result of the read it last requested through
// `onLoaded`, called on the thread the loader lives on (from its event
// loop).
class TCCategoryLoader : public QObject
{
    Q_OBJECT

  public:
    TCCategoryLoader() = default;
    // Waits for the reads still running (each ends within the time one
    // category takes to read).
    ~TCCategoryLoader() override;

    // Begins reading `path`, dropping a read still running; false when no
    // thread could be had (nothing is then read).
    bool request(const QString &path, const TCFileStamp &stamp, bool withReadings);
    // Drops the read running, if any.
    void cancel();
    // The read last requested is of `path` at `stamp` and still running.
    bool isLoading(const QString &path, const TCFileStamp &stamp) const;
    // Some read has not ended or not been heard of yet (dropped ones too).
    bool isLoading() const { return !reads.empty(); }

    // Test hook: when set, called on the reading thread before each read.
    static std::function<void(const QString &path)> beforeRead;

    // The read last requested ended: its result, for the owner.
    std::function<void(std::unique_ptr<TCCategoryLoad>)> onLoaded;

  private:
    struct Read {
        QString path;
        TCFileStamp stamp;
        uint64_t id;
        std::future<std::unique_ptr<TCCategoryLoad>> result;
    };
    void finished(uint64_t id);

    std::vector<std::unique_ptr<Read>> reads; // running or ended, not collected yet
    Read *current = nullptr;                  // the one whose result is kept
    uint64_t nextId = 0;
};

#endif
