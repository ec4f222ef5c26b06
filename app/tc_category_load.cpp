// TCCategoryLoad: reading a category (and its readings) on a thread of its
// own for the practice window.
#include "tc_category_load.h"

#include "tc_genres.h"

#include <QMetaObject>

#include <new>
#include <system_error>
#include <utility>

std::function<void(const QString &path)> TCCategoryLoader::beforeRead;

TCCategoryLoad::~TCCategoryLoad()
{
    tc_problemset_free(&set);
    tc_romaji_readings_free(readings);
}

tc_romaji_readings *TCCategoryLoad::takeReadings()
{
    return std::exchange(readings, nullptr);
}

bool TCIsAsciiSet(const tc_problemset &set)
{
    for (size_t i = 0; i < set.count; i++) {
        const tc_problem &p = set.items[i];
        for (size_t j = 0; j < p.cp_count; j++) {
            if (p.cps[j] > 127)
                return false;
        }
    }
    return true;
}

std::unique_ptr<TCCategoryLoad> TCLoadCategory(const QString &path, bool withReadings)
{
    auto load = std::make_unique<TCCategoryLoad>();
    load->path = path;
    load->stamp = TCFileStampOf(path);
    if (withReadings) {
        // Stamped before it is read: an edit meanwhile is seen next time.
        load->readingsRead = true;
        load->readingsFile = path.isEmpty() ? QByteArray() : TCReadingsPathFor(path);
        load->readingsStamp = TCFileStampOf(load->readingsFile);
        load->readings = TCLoadReadingsFor(path);
    }
    // A larger file is not read at all: Start says why.
    load->tooLarge = load->stamp.size > qint64(TC_PROBLEMSET_MAX_BYTES);
    if (load->tooLarge)
        return load;
    const QByteArray file = TCPathBytes(path);
    load->status = tc_problemset_load_file(&load->set, file.constData());
    if (load->status != TC_OK) {
        tc_problemset_free(&load->set);
        return load;
    }
    load->longLine = tc_problemset_long_line(&load->set);
    if (load->longLine != 0)
        tc_problemset_free(&load->set);
    else
        load->ascii = TCIsAsciiSet(load->set);
    return load;
}

TCCategoryLoader::~TCCategoryLoader()
{
    for (const std::unique_ptr<Read> &read : reads)
        read->result.wait();
}

bool TCCategoryLoader::request(const QString &path, const TCFileStamp &stamp, bool withReadings)
{
    cancel();
    try {
        auto read = std::make_unique<Read>();
        read->path = path;
        read->stamp = stamp;
        read->id = nextId++;
        read->result = std::async(std::launch::async, [this, path, withReadings, id = read->id] {
            if (beforeRead)
                beforeRead(path);
            std::unique_ptr<TCCategoryLoad> load;
            try {
                load = TCLoadCategory(path, withReadings);
            } catch (const std::bad_alloc &) {
            }
            // Reported through the loader's event loop; the loader waits for
            // this thread before it goes, so `this` outlives the call.
            QMetaObject::invokeMethod(
                this, [this, id] { finished(id); }, Qt::QueuedConnection);
            return load;
        });
        current = read.get();
        reads.push_back(std::move(read));
        return true;
    } catch (const std::system_error &) {
        return false;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

void TCCategoryLoader::cancel()
{
    current = nullptr; // its result is dropped when it ends
}

bool TCCategoryLoader::isLoading(const QString &path, const TCFileStamp &stamp) const
{
    return current != nullptr && current->path == path && current->stamp == stamp;
}

void TCCategoryLoader::finished(uint64_t id)
{
    for (auto it = reads.begin(); it != reads.end(); ++it) {
        if ((*it)->id != id)
            continue;
        std::unique_ptr<TCCategoryLoad> load = (*it)->result.get(); // it has ended
        const bool kept = it->get() == current;
        const QString path = (*it)->path;
        const TCFileStamp stamp = (*it)->stamp;
        reads.erase(it);
        if (!kept)
            return; // a later request replaced it
        current = nullptr;
        if (!load) { // no memory for it: as a file that cannot be read
            load = std::make_unique<TCCategoryLoad>();
            load->path = path;
            load->stamp = stamp;
            load->status = TC_ERR_MEMORY;
        }
        if (onLoaded)
            onLoaded(std::move(load));
        return;
    }
}
