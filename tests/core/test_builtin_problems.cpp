// The exercise files that ship with the application: every file in problems/
// and problems/en/ must load completely, with clean, distinct, short texts.
#include "tappora.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

const fs::path kRoot = fs::path(TAPPORA_SOURCE_DIR) / "problems";

struct Folder {
    const char *label; // prefix of the test names
    fs::path dir;
};

const Folder kFolders[] = {{"ja", kRoot}, {"en", kRoot / "en"}};

/* The files the application lists as categories: extension "txt" in any
 * case, name not starting with ".", sorted as plain byte strings. */
std::vector<fs::path> categories(const fs::path &dir)
{
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(dir, ec)) {
        std::string name = e.path().filename().string();
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (e.is_regular_file() && ext == ".txt" && name[0] != '.')
            out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/* Lines as an editor counts them: every LF ends one, and a last line
 * without LF counts too. The byte order mark is not a line. */
size_t line_count(std::string bytes)
{
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0)
        bytes.erase(0, 3);
    size_t n = std::count(bytes.begin(), bytes.end(), '\n');
    if (!bytes.empty() && bytes.back() != '\n')
        ++n;
    return n;
}

bool is_space(uint32_t c)
{
    return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

bool is_control(uint32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

/* What is wrong with a text or note, or "" when nothing is. */
std::string fault(const std::vector<uint32_t> &cps)
{
    if (cps.empty())
        return "empty";
    if (is_space(cps.front()) || is_space(cps.back()))
        return "white space at an end";
    for (uint32_t c : cps) {
        if (c == 0xFFFD)
            return "invalid UTF-8";
        if (is_control(c))
            return "control character (TAB, CR, ...) inside";
    }
    return "";
}

/* The category name the practice window shows: the base name without its
 * leading number and trailing tag. */
std::string shown_name(const fs::path &file)
{
    std::string stem = file.stem().string();
    size_t first = stem.find('_');
    size_t last = stem.rfind('_');
    if (first == std::string::npos || first == last)
        return stem;
    return stem.substr(first + 1, last - first - 1);
}

struct Category {
    std::string name; // test name: ASCII letters, digits and "_"
    fs::path path;
};

void PrintTo(const Category &c, std::ostream *os)
{
    *os << c.path.string();
}

/* Test names come from the folder and the ASCII part of the file name; the
 * position is added only when that would repeat a name. */
std::vector<Category> all_categories()
{
    std::vector<Category> out;
    std::set<std::string> names;
    for (const Folder &f : kFolders) {
        for (const fs::path &p : categories(f.dir)) {
            std::string name = f.label;
            for (unsigned char c : p.stem().string()) {
                if (c < 128 && std::isalnum(c))
                    name += static_cast<char>(c);
                else if (name.back() != '_')
                    name += '_';
            }
            if (!names.insert(name).second)
                name += "_" + std::to_string(out.size());
            out.push_back({name, p});
        }
    }
    return out;
}

/* Frees the set at scope exit, whatever assertion ends the test. */
struct SetGuard {
    tc_problemset set{};
    ~SetGuard() { tc_problemset_free(&set); }
};

class BuiltinFile : public ::testing::TestWithParam<Category>
{
};

TEST_P(BuiltinFile, LoadsEveryLineAsACleanDistinctExercise)
{
    const fs::path &path = GetParam().path;
    SetGuard g;
    ASSERT_EQ(tc_problemset_load_file(&g.set, path.string().c_str()), 0);

    // The loader skips blank lines and lines starting with TAB; none may be
    // in a shipped file.
    EXPECT_EQ(g.set.count, line_count(slurp(path)));
    EXPECT_GE(g.set.count, 30u);
    EXPECT_LE(g.set.count, 200u);

    const tc_keyboard *boards[] = {tc_keyboard_get(0), tc_keyboard_get(1)};
    bool ascii = true;
    for (size_t i = 0; i < g.set.count; ++i) {
        for (size_t k = 0; k < g.set.items[i].cp_count; ++k)
            ascii = ascii && g.set.items[i].cps[k] < 128;
    }

    std::set<std::string> seen;
    for (size_t i = 0; i < g.set.count; ++i) {
        const tc_problem &p = g.set.items[i];
        SCOPED_TRACE("line " + std::to_string(p.line) + ": " + p.text);
        EXPECT_EQ(fault(std::vector<uint32_t>(p.cps, p.cps + p.cp_count)), "");
        // Longer texts switch the practice window to a smaller font.
        EXPECT_LE(p.cp_count, 60u);
        EXPECT_TRUE(seen.insert(p.text).second) << "duplicate text";
        if (p.note) {
            EXPECT_EQ(fault(cps_of(p.note)), "") << "in the note";
        }
        // Drills made only of ASCII are typed key by key: the key guide must
        // find every character on both layouts.
        for (size_t k = 0; ascii && k < p.cp_count; ++k) {
            for (const tc_keyboard *kb : boards)
                EXPECT_EQ(tc_keyboard_lookup(kb, p.cps[k], nullptr, nullptr), 1)
                    << kb->name << " has no key for U+" << std::hex << p.cps[k];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, BuiltinFile, ::testing::ValuesIn(all_categories()),
                         [](const auto &info) { return info.param.name; });

TEST(BuiltinFolders, HoldNumberedCategoriesWithDistinctNames)
{
    for (const Folder &f : kFolders) {
        SCOPED_TRACE(f.dir.string());
        std::vector<fs::path> files = categories(f.dir);
        EXPECT_GE(files.size(), 5u);
        std::set<std::string> names;
        for (const fs::path &p : files) {
            std::string stem = p.stem().string();
            SCOPED_TRACE(stem);
            // "NN_Name_tag": the number orders the list, the tag is dropped.
            size_t first = stem.find('_');
            ASSERT_NE(first, std::string::npos);
            ASSERT_NE(first, stem.rfind('_'));
            EXPECT_TRUE(first > 0 && std::all_of(stem.begin(), stem.begin() + first, ::isdigit));
            EXPECT_TRUE(names.insert(shown_name(p)).second) << "two categories show the same name";
        }
    }
}

} // namespace
