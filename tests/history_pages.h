// Where a history file's pages lie, for the tests that damage one as only a
// failing disk or a stray write can: the sessions table's root page.
#ifndef HISTORY_PAGES_H
#define HISTORY_PAGES_H

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>

// The byte offset of the sessions table's root page in the file at `path`
// (read on a connection of its own); 0 when it cannot be read.
inline size_t sessions_root_offset(const std::string &path)
{
    sqlite3 *db = nullptr;
    size_t offset = 0;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT (rootpage - 1) * (SELECT page_size FROM pragma_page_size)"
                               " FROM sqlite_master WHERE name = 'sessions';",
                               -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            offset = size_t(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return offset;
}

// Overwrites the cell count and the first cell pointers of the sessions
// table's root page with 0xFF, so that its cells point past the page's
// end: damage a quick check finds. The file must not be open for writing.
inline void damage_sessions_root(const std::string &path)
{
    const size_t page = sessions_root_offset(path);
    ASSERT_GT(page, 0u) << "the sessions table has a root page past the first";
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(bytes.size(), page + 14);
    for (size_t i = 0; i < 6; i++)
        bytes[page + 8 + i] = '\xFF';
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    ASSERT_TRUE(out.good());
}

#endif
