/*
 * Checks the key tables of two layouts, JIS (0) and US (1), and the queries made on them:
 * character lookup, choice of Shift key, setting names and finger names. The tests fetch the
 * shared records through tc_keyboard_get, find a key by its label or unshifted character, and
 * compare its position, finger, kind and labels with literal values. Finger numbers tie the parts
 * together: they run from 0 (left pinky) through 4 (thumb) to 8 (right pinky), and they decide
 * which Shift key a character needs. Tests that alter a keyboard record work on a local copy. The
 * display language is the one piece of global state changed here, and a guard puts it back.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "tappora.h"

namespace
{

const tc_keyboard *jis()
{
    return tc_keyboard_get(0);
}
const tc_keyboard *us()
{
    return tc_keyboard_get(1);
}

/* The index of the key whose label is `label`, or -1. */
long key_labelled(const tc_keyboard *kb, const char *label)
{
    // The first match wins, which matters where a label repeats. On JIS both the blank key at
    // index 0 and the space bar have an empty label, so searching for an empty label gives index
    // 0.
    for (uint64_t i = 0; i < kb->count; ++i) {
        if (std::strcmp(kb->keys[i].label, label) == 0)
            return static_cast<long>(i);
    }
    return -1;
}

// Finds a key by the code point it types without Shift, or gives -1. Keys with no such character
// hold 0 there, so 0 is no use as a search value. On JIS a backslash finds the key labelled with
// the yen sign, because that key's normal character is 0x5C.
long key_typing(const tc_keyboard *kb, uint32_t normal)
{
    for (uint64_t i = 0; i < kb->count; ++i) {
        if (kb->keys[i].normal == normal)
            return static_cast<long>(i);
    }
    return -1;
}

// Switches the display language for one scope. The destructor restores it even when a failed
// ASSERT returns early, so a failure here does not change the language that later tests see.
class LangGuard
{
  public:
    // The member initialiser runs before the body, so saved_ holds the language from before the
    // switch.
    explicit LangGuard(int lang) : saved_(tc_lang_get()) { tc_lang_set(lang); }
    ~LangGuard() { tc_lang_set(saved_); }

  private:
    int saved_;
};

} // namespace

TEST(Keyboard, GetReturnsStableRecordsAndRejectsUnknownLayouts)
{
    // 2 is the first value past the two layouts. ~0u would become -1 in a signed comparison, so it
    // also catches a range check that tests only the upper bound that way.
    EXPECT_EQ(tc_keyboard_get(2), nullptr);
    EXPECT_EQ(tc_keyboard_get(~0u), nullptr);
    ASSERT_NE(jis(), nullptr);
    ASSERT_NE(us(), nullptr);
    EXPECT_NE(jis(), us());
    // This compares addresses, not contents: repeated calls must hand out the same record. The
    // lookup of the yen sign further down depends on that identity.
    EXPECT_EQ(jis(), tc_keyboard_get(0));
    EXPECT_EQ(us(), tc_keyboard_get(1));
    EXPECT_STREQ(jis()->name, "JIS");
    EXPECT_STREQ(us()->name, "US");
}

TEST(Keyboard, SizesAndKeyCounts)
{
    // The counts also fix the index of the space bar, which is the last key: 56 on JIS and 53 on
    // US.
    EXPECT_EQ(jis()->count, 57u);
    EXPECT_EQ(us()->count, 54u);
    for (const tc_keyboard *kb : {jis(), us()}) {
        SCOPED_TRACE(kb->name);
        EXPECT_FLOAT_EQ(kb->width, 15.0f);
        EXPECT_FLOAT_EQ(kb->height, 5.0f);
        // Every row of four ends exactly at the right edge, keys do not overlap.
        float row_end[5] = {0, 0, 0, 0, 0};
        // The walk relies on the table listing each of the upper four rows from left to right.
        // row_end[r] holds the right edge of the last key seen in row r, and the next key must
        // start there: Tab is 1.5 wide at x 0, so Q must be at 1.5.
        for (uint64_t i = 0; i < kb->count; ++i) {
            const tc_key &k = kb->keys[i];
            const int r = static_cast<int>(k.y);
            // r indexes row_end, so a value outside 0 to 4 has to stop the test before the array
            // is touched.
            ASSERT_GE(r, 0);
            ASSERT_LE(r, 4);
            // Row 4 is left out because the space bar, its last key, does not follow on from the
            // left edge.
            if (r < 4) {
                EXPECT_FLOAT_EQ(k.x, row_end[r]) << "key " << i;
            }
            row_end[r] = k.x + k.width;
            EXPECT_LT(k.finger, 9);
        }
        for (int r = 0; r < 4; ++r)
            EXPECT_FLOAT_EQ(row_end[r], 15.0f) << "row " << r;
    }
}

// One expected key. The label is the search term, so it must be one whose first match on that
// layout is the intended key. Positions and widths are in key units, and y is the row number
// counted from the top.
struct GeometryCase {
    const char *name;
    unsigned layout;
    const char *label;
    float x, y, width;
    int kind;
    unsigned finger;
};

TEST(Keyboard, GeometryOfChosenKeys)
{
    // The yen label is the two UTF-8 bytes of U+00A5. JIS has two keys that are easy to mix up:
    // the one labelled yen ends row 0, and the one labelled with a backslash is in row 3 at x
    // 12.25.
    const GeometryCase cases[] = {
        {"jis tab", 0, "Tab", 0.0f, 1, 1.5f, TC_KEY_OTHER, 0},
        {"jis 1", 0, "1", 1.0f, 0, 1.0f, TC_KEY_CHAR, 0},
        {"jis bs", 0, "BS", 14.0f, 0, 1.0f, TC_KEY_OTHER, 8},
        {"jis q", 0, "Q", 1.5f, 1, 1.0f, TC_KEY_CHAR, 0},
        {"jis enter", 0, "Enter", 13.5f, 1, 1.5f, TC_KEY_OTHER, 8},
        {"jis caps", 0, "Caps", 0.0f, 2, 1.75f, TC_KEY_OTHER, 0},
        {"jis a", 0, "A", 1.75f, 2, 1.0f, TC_KEY_CHAR, 0},
        {"jis z", 0, "Z", 2.25f, 3, 1.0f, TC_KEY_CHAR, 0},
        {"jis yen", 0, "\xC2\xA5", 13.0f, 0, 1.0f, TC_KEY_CHAR, 8},
        {"jis backslash", 0, "\\", 12.25f, 3, 1.0f, TC_KEY_CHAR, 8},
        {"us backquote", 1, "`", 0.0f, 0, 1.0f, TC_KEY_CHAR, 0},
        {"us bs", 1, "BS", 13.0f, 0, 2.0f, TC_KEY_OTHER, 8},
        {"us backslash", 1, "\\", 13.5f, 1, 1.5f, TC_KEY_CHAR, 8},
        {"us enter", 1, "Enter", 12.75f, 2, 2.25f, TC_KEY_OTHER, 8},
        {"us a", 1, "A", 1.75f, 2, 1.0f, TC_KEY_CHAR, 0},
    };
    for (const GeometryCase &c : cases) {
        SCOPED_TRACE(c.name);
        const tc_keyboard *kb = tc_keyboard_get(c.layout);
        const long i = key_labelled(kb, c.label);
        // A label that is not found gives -1, which must not be used as an index. ASSERT leaves
        // the whole test, so the remaining cases do not run either.
        ASSERT_GE(i, 0);
        const tc_key &k = kb->keys[i];
        EXPECT_FLOAT_EQ(k.x, c.x);
        EXPECT_FLOAT_EQ(k.y, c.y);
        EXPECT_FLOAT_EQ(k.width, c.width);
        EXPECT_EQ(k.kind, c.kind);
        EXPECT_EQ(k.finger, c.finger);
    }

    // Blank JIS keys: before the 1 key (finger 0) and at the end of row 2.
    const tc_key &first = jis()->keys[0];
    EXPECT_STREQ(first.label, "");
    EXPECT_EQ(first.kind, TC_KEY_OTHER);
    EXPECT_EQ(first.finger, 0);
    EXPECT_FLOAT_EQ(first.width, 1.0f);
    bool blank_row2 = false;
    // This key has to be found by position, since a search for its empty label would stop at key
    // 0. The exact float comparison works because 13.75 has an exact binary form. The key closes
    // the row: 13.75 + 1.25 = 15.
    for (uint64_t i = 0; i < jis()->count; ++i) {
        const tc_key &k = jis()->keys[i];
        if (k.y == 2.0f && k.x == 13.75f) {
            blank_row2 = true;
            EXPECT_STREQ(k.label, "");
            EXPECT_FLOAT_EQ(k.width, 1.25f);
            EXPECT_EQ(k.finger, 8);
            EXPECT_EQ(k.kind, TC_KEY_OTHER);
        }
    }
    // Without the flag, a key that moved elsewhere would skip the checks in the loop and the test
    // would still pass.
    EXPECT_TRUE(blank_row2);

    // Shift keys and the space bar.
    for (const tc_keyboard *kb : {jis(), us()}) {
        SCOPED_TRACE(kb->name);
        const tc_key &space = kb->keys[kb->count - 1];
        EXPECT_EQ(space.kind, TC_KEY_SPACE);
        EXPECT_EQ(space.normal, 0x20u);
        // A shifted value of 0 means that the key has no character with Shift.
        EXPECT_EQ(space.shifted, 0u);
        EXPECT_EQ(space.finger, 4);
        EXPECT_STREQ(space.label, "");
        EXPECT_FLOAT_EQ(space.y, 4.0f);
    }
    // 56 and 53 are the last indexes, count - 1. The bar spans 4.5 to 9.5 on JIS and 3.75 to 10 on
    // US.
    EXPECT_FLOAT_EQ(jis()->keys[56].x, 4.5f);
    EXPECT_FLOAT_EQ(jis()->keys[56].width, 5.0f);
    EXPECT_FLOAT_EQ(us()->keys[53].x, 3.75f);
    EXPECT_FLOAT_EQ(us()->keys[53].width, 6.25f);

    // The argument is the finger that types the character, and the result is the Shift key for the
    // other hand. Finger 5 is on the right hand and so gives the left Shift; finger 0 gives the
    // right one. Both right Shift keys end at the edge: 13.25 + 1.75 and 12.25 + 2.75 are both 15.
    const int64_t jl = tc_keyboard_shift_key(jis(), 5), jr = tc_keyboard_shift_key(jis(), 0);
    const int64_t ul = tc_keyboard_shift_key(us(), 5), ur = tc_keyboard_shift_key(us(), 0);
    EXPECT_FLOAT_EQ(jis()->keys[jl].width, 2.25f);
    EXPECT_FLOAT_EQ(jis()->keys[jr].x, 13.25f);
    EXPECT_FLOAT_EQ(jis()->keys[jr].width, 1.75f);
    EXPECT_FLOAT_EQ(us()->keys[ul].width, 2.25f);
    EXPECT_FLOAT_EQ(us()->keys[ur].x, 12.25f);
    EXPECT_FLOAT_EQ(us()->keys[ur].width, 2.75f);
    EXPECT_EQ(jis()->keys[jl].finger, 0);
    EXPECT_EQ(jis()->keys[jr].finger, 8);
}

// One lookup and its result. label and shift are compared only when found is 1; shift is 1 when
// the character needs the Shift key.
struct LookupCase {
    const char *name;
    unsigned layout;
    uint32_t cp;
    int found;
    const char *label; // label of the expected key
    int shift;
};

TEST(Keyboard, LookupSpecialCases)
{
    // On JIS both U+00A5 and the backslash lead to the yen key, while the underscore is on the key
    // labelled with a backslash. Code point 0 needs its own case: keys without a character store
    // 0, and a lookup of 0 must not match them.
    const LookupCase cases[] = {
        {"jis a", 0, 'a', 1, "A", 0},
        {"jis A", 0, 'A', 1, "A", 1},
        {"jis !", 0, '!', 1, "1", 1},
        {"jis 0", 0, '0', 1, "0", 0},
        {"jis yen sign", 0, 0xA5, 1, "\xC2\xA5", 0},
        {"jis backslash", 0, '\\', 1, "\xC2\xA5", 0},
        {"jis vertical bar", 0, '|', 1, "\xC2\xA5", 1},
        {"jis underscore", 0, '_', 1, "\\", 1},
        {"jis at", 0, '@', 1, "@", 0},
        {"jis backquote", 0, '`', 1, "@", 1},
        {"jis equals", 0, '=', 1, "-", 1},
        {"jis space", 0, ' ', 1, "", 0},
        {"jis hiragana", 0, 0x3042, 0, nullptr, 0},
        {"jis tab", 0, '\t', 0, nullptr, 0},
        {"jis line feed", 0, '\n', 0, nullptr, 0},
        {"jis nul", 0, 0, 0, nullptr, 0},
        {"jis full-width a", 0, 0xFF41, 0, nullptr, 0},
        {"us yen sign", 1, 0xA5, 0, nullptr, 0},
        {"us backslash", 1, '\\', 1, "\\", 0},
        {"us vertical bar", 1, '|', 1, "\\", 1},
        {"us underscore", 1, '_', 1, "-", 1},
        {"us at", 1, '@', 1, "2", 1},
        {"us double quote", 1, '"', 1, "'", 1},
        {"us space", 1, ' ', 1, "", 0},
        {"us hiragana", 1, 0x3042, 0, nullptr, 0},
        {"us tab", 1, '\t', 0, nullptr, 0},
        {"us line feed", 1, '\n', 0, nullptr, 0},
    };
    for (const LookupCase &c : cases) {
        SCOPED_TRACE(c.name);
        const tc_keyboard *kb = tc_keyboard_get(c.layout);
        // 999 and 7 are values that a successful lookup cannot give, so they show whether a failed
        // lookup left the out-parameters alone.
        uint64_t index = 999;
        int shift = 7;
        ASSERT_EQ(tc_keyboard_lookup(kb, c.cp, &index, &shift), c.found);
        if (!c.found) {
            EXPECT_EQ(index, 999u);
            EXPECT_EQ(shift, 7);
            continue;
        }
        ASSERT_LT(index, kb->count);
        EXPECT_STREQ(kb->keys[index].label, c.label);
        EXPECT_EQ(shift, c.shift);
        // An empty label does not identify the space bar, because blank keys have one too, so the
        // kind is checked as well.
        if (c.cp == ' ') {
            EXPECT_EQ(kb->keys[index].kind, TC_KEY_SPACE);
        }
    }

    // The JIS zero key has no shifted character, so nothing needs Shift+0.
    const long zero = key_typing(jis(), '0');
    ASSERT_GE(zero, 0);
    EXPECT_EQ(jis()->keys[zero].shifted, 0u);
    EXPECT_STREQ(jis()->keys[zero].shift_label, "");

    // Null out-pointers, a null keyboard, and a keyboard that is not the JIS record.
    EXPECT_EQ(tc_keyboard_lookup(jis(), 'a', nullptr, nullptr), 1);
    EXPECT_EQ(tc_keyboard_lookup(nullptr, 'a', nullptr, nullptr), 0);
    // The copy has the same keys but another address. The yen sign is no longer found while the
    // backslash still is, so the rule for U+00A5 depends on being given the JIS record itself and
    // not on the key data.
    tc_keyboard copy = *jis();
    EXPECT_EQ(tc_keyboard_lookup(&copy, 0xA5, nullptr, nullptr), 0);
    EXPECT_EQ(tc_keyboard_lookup(&copy, '\\', nullptr, nullptr), 1);
}

TEST(Keyboard, ShiftKeyIsOnTheOtherHand)
{
    for (const tc_keyboard *kb : {jis(), us()}) {
        SCOPED_TRACE(kb->name);
        for (unsigned f = 0; f < 9; ++f) {
            const int64_t i = tc_keyboard_shift_key(kb, f);
            ASSERT_GE(i, 0);
            // Fingers 0 to 3 belong to the left hand and take the right Shift. The thumb (4) and
            // the right-hand fingers (5 to 8) take the left one.
            EXPECT_EQ(kb->keys[i].kind, f < 4 ? TC_KEY_RIGHT_SHIFT : TC_KEY_LEFT_SHIFT) << f;
        }
    }
    // The JIS underscore key sits on the right, so it takes the left Shift.
    uint64_t index = 0;
    int shift = 0;
    ASSERT_EQ(tc_keyboard_lookup(jis(), '_', &index, &shift), 1);
    EXPECT_EQ(jis()->keys[index].finger, 8);
    EXPECT_EQ(jis()->keys[tc_keyboard_shift_key(jis(), 8)].kind, TC_KEY_LEFT_SHIFT);
    // Space on the thumb: left Shift.
    ASSERT_EQ(tc_keyboard_lookup(jis(), ' ', &index, &shift), 1);
    EXPECT_EQ(jis()->keys[tc_keyboard_shift_key(jis(), jis()->keys[index].finger)].kind,
              TC_KEY_LEFT_SHIFT);

    EXPECT_EQ(tc_keyboard_shift_key(nullptr, 0), -1);
    tc_keyboard empty = *jis();
    // The search is bounded by count, so a count of 0 gives -1 even though the record was copied
    // from a full keyboard. A caller has to check for -1 before using the result as an index.
    empty.count = 0;
    EXPECT_EQ(tc_keyboard_shift_key(&empty, 0), -1);
    tc_keyboard no_right = *jis();
    no_right.count = 20; // rows 0 and part of row 1: no Shift keys at all
    EXPECT_EQ(tc_keyboard_shift_key(&no_right, 0), -1);
    EXPECT_EQ(tc_keyboard_shift_key(&no_right, 5), -1);
}

// normal is the character typed without Shift, which is what key_typing searches for.
struct FingerCase {
    uint32_t normal;
    unsigned finger;
};

TEST(Keyboard, FingersByCharacterAndByPosition)
{
    // Same on both layouts: the touch-typing columns.
    const FingerCase common[] = {
        {'1', 0}, {'q', 0}, {'a', 0}, {'z', 0}, {'2', 1}, {'w', 1}, {'s', 1}, {'x', 1},  {'3', 2},
        {'e', 2}, {'d', 2}, {'c', 2}, {'4', 3}, {'5', 3}, {'r', 3}, {'t', 3}, {'f', 3},  {'g', 3},
        {'v', 3}, {'b', 3}, {'6', 5}, {'7', 5}, {'y', 5}, {'u', 5}, {'h', 5}, {'j', 5},  {'n', 5},
        {'m', 5}, {'8', 6}, {'i', 6}, {'k', 6}, {',', 6}, {'9', 7}, {'o', 7}, {'l', 7},  {'.', 7},
        {'0', 8}, {'-', 8}, {'p', 8}, {'[', 8}, {']', 8}, {';', 8}, {'/', 8}, {'\\', 8}, {' ', 4},
    };
    // Keys are found by character because the same character can have a different index on each
    // layout. The backslash finds the yen key on JIS and the backslash key on US, and both belong
    // to finger 8.
    for (const tc_keyboard *kb : {jis(), us()}) {
        for (const FingerCase &c : common) {
            const long i = key_typing(kb, c.normal);
            ASSERT_GE(i, 0) << kb->name << " " << char(c.normal);
            EXPECT_EQ(kb->keys[i].finger, c.finger) << kb->name << " " << char(c.normal);
        }
    }
    // These characters need no Shift on JIS. On US the @ sign is Shift+2, so a search by unshifted
    // character would not find it there.
    const FingerCase jis_only[] = {{'^', 8}, {'@', 8}, {':', 8}};
    for (const FingerCase &c : jis_only)
        EXPECT_EQ(jis()->keys[key_typing(jis(), c.normal)].finger, c.finger) << char(c.normal);
    const FingerCase us_only[] = {{'`', 0}, {'=', 8}, {'\'', 8}};
    for (const FingerCase &c : us_only)
        EXPECT_EQ(us()->keys[key_typing(us(), c.normal)].finger, c.finger) << char(c.normal);

    // Special keys: left side on finger 0, right side on finger 8.
    for (const tc_keyboard *kb : {jis(), us()}) {
        for (const char *left : {"Tab", "Caps"})
            EXPECT_EQ(kb->keys[key_labelled(kb, left)].finger, 0) << kb->name << left;
        for (const char *right : {"BS", "Enter"})
            EXPECT_EQ(kb->keys[key_labelled(kb, right)].finger, 8) << kb->name << right;
    }
}

TEST(Keyboard, LabelsAndHomeKeys)
{
    for (const tc_keyboard *kb : {jis(), us()}) {
        SCOPED_TRACE(kb->name);
        int homes = 0;
        for (uint64_t i = 0; i < kb->count; ++i) {
            const tc_key &k = kb->keys[i];
            // Together with the count of two after the loop, this ties the home marks to the F and
            // J keys.
            if (k.home) {
                ++homes;
                EXPECT_TRUE(k.normal == 'f' || k.normal == 'j');
            }
            // The terminator must lie within the field itself, or the string comparisons below
            // would read past its end. That is why these two are ASSERTs and come first.
            ASSERT_NE(std::memchr(k.label, '\0', sizeof k.label), nullptr);
            ASSERT_NE(std::memchr(k.shift_label, '\0', sizeof k.shift_label), nullptr);
            if (k.normal >= 'a' && k.normal <= 'z') {
                // Letter keys show the capital and no upper label.
                EXPECT_EQ(std::string(k.label), std::string(1, char(k.normal - 32)));
                EXPECT_STREQ(k.shift_label, "");
                EXPECT_EQ(k.shifted, k.normal - 32);
            }
            // Keys that type nothing hold zeros and an empty upper label. Their main label may
            // still have text, such as Tab or Enter.
            if (k.kind != TC_KEY_CHAR && k.kind != TC_KEY_SPACE) {
                EXPECT_EQ(k.normal, 0u);
                EXPECT_EQ(k.shifted, 0u);
                EXPECT_STREQ(k.shift_label, "");
                EXPECT_EQ(k.home, 0);
            }
        }
        EXPECT_EQ(homes, 2);
    }

    const tc_key &one = jis()->keys[key_typing(jis(), '1')];
    EXPECT_STREQ(one.label, "1");
    EXPECT_STREQ(one.shift_label, "!");
    const tc_key &two = jis()->keys[key_typing(jis(), '2')];
    EXPECT_STREQ(two.shift_label, "\"");
    // The search is for a backslash but the key shows a yen sign: label and typed character differ
    // on this key.
    const tc_key &yen = jis()->keys[key_typing(jis(), '\\')];
    EXPECT_STREQ(yen.label, "\xC2\xA5");
    EXPECT_STREQ(yen.shift_label, "|");
    EXPECT_EQ(yen.normal, 0x5Cu);
    uint64_t index = 0;
    // This key has no unshifted character in the table, so key_typing cannot find it and the
    // lookup of its shifted character is used instead. The shift result is not needed, hence the
    // null pointer.
    ASSERT_EQ(tc_keyboard_lookup(jis(), '_', &index, nullptr), 1);
    EXPECT_STREQ(jis()->keys[index].label, "\\");
    EXPECT_STREQ(jis()->keys[index].shift_label, "_");
    EXPECT_EQ(jis()->keys[index].normal, 0u);
    const tc_key &colon = jis()->keys[key_typing(jis(), ':')];
    EXPECT_STREQ(colon.shift_label, "*");

    // us_bs is the backslash key here, not the Backspace key, whose label is "BS".
    const tc_key &us_bs = us()->keys[key_typing(us(), '\\')];
    EXPECT_STREQ(us_bs.label, "\\");
    EXPECT_STREQ(us_bs.shift_label, "|");
    const tc_key &us_two = us()->keys[key_typing(us(), '2')];
    EXPECT_STREQ(us_two.shift_label, "@");
    EXPECT_EQ(key_labelled(us(), "\xC2\xA5"), -1);
}

TEST(Keyboard, SettingNames)
{
    // The match is exact: another case, a trailing space, a prefix, an empty string and null each
    // give 0, so an unknown setting ends up as JIS.
    EXPECT_EQ(tc_keyboard_from_name("us"), 1);
    EXPECT_EQ(tc_keyboard_from_name("jis"), 0);
    EXPECT_EQ(tc_keyboard_from_name("US"), 0);
    EXPECT_EQ(tc_keyboard_from_name("us "), 0);
    EXPECT_EQ(tc_keyboard_from_name("u"), 0);
    EXPECT_EQ(tc_keyboard_from_name(""), 0);
    EXPECT_EQ(tc_keyboard_from_name(nullptr), 0);
    EXPECT_STREQ(tc_keyboard_setting_name(1), "us");
    EXPECT_STREQ(tc_keyboard_setting_name(0), "jis");
    // Layout numbers other than 0 and 1 are named "jis" too, in line with the fallback in the
    // other direction.
    EXPECT_STREQ(tc_keyboard_setting_name(7), "jis");
    EXPECT_STREQ(tc_keyboard_setting_name(-1), "jis");
    for (int layout : {0, 1})
        EXPECT_EQ(tc_keyboard_from_name(tc_keyboard_setting_name(layout)), layout);
}

TEST(Keyboard, FingerNamesFollowTheDisplayLanguage)
{
    {
        // The inner block ends before the second guard is created, so that guard saves the
        // original language and not English.
        LangGuard en(TC_LANG_EN);
        EXPECT_STREQ(tc_finger_name(0), "left pinky");
        EXPECT_STREQ(tc_finger_name(4), "thumb");
        EXPECT_STREQ(tc_finger_name(8), "right pinky");
        EXPECT_STREQ(tc_finger_name(9), "");
        EXPECT_STREQ(tc_finger_name(~0u), "");
    }
    LangGuard ja(TC_LANG_JA);
    // Finger f has message 83 + f, so the thumb (4) is message 87 and the right pinky (8) is
    // message 91.
    for (unsigned f = 0; f < 9; ++f)
        EXPECT_STREQ(tc_finger_name(f), tc_str_in(TC_LANG_JA, 83 + f));
    // The two languages must differ here, or the loop above could not tell which of them
    // tc_finger_name used.
    EXPECT_STRNE(tc_finger_name(4), tc_str_in(TC_LANG_EN, TC_MSG_FINGER_THUMB));
}
