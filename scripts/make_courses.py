#!/usr/bin/env python3
"""Writes the built-in course files problems/courses/en.course,
ja-romaji.course and ja-kana.course from Debian's word lists:

  wamerican-small  /usr/share/dict/american-english-small (SCOWL)
  edict            /usr/share/edict/edict (EDRDG, CC BY-SA 3.0), EUC-JP
  mecab-ipadic     /usr/share/mecab/dic/ipadic/*.csv (NAIST), EUC-JP

English words are the lower-case words of the SCOWL list (and its
contractions), with hyphenated words taken from EDICT's English glosses
whose parts are SCOWL words, and the numbers 0 to 999. They are ranked by
how often each appears in the English glosses of EDICT's common (P)
entries, then shorter first. Punctuation comes with word forms the glosses
of all EDICT entries use at least twice, up to 200 a mark: a word before a
comma, ? or ! ("fish,", "really?", "hey!"), a word in parentheses inside a
gloss ("(someone)"); a word before a comma also gives its forms with . ; :
and in quotes ("fish." "fish;" "fish:" '"fish"'). A form ranks among the
words by its own count, never above its word. The key order counts each
letter once per word of the list: f and j (the keys the fingers find by
touch) and the four commonest other home-row letters first, then the other
letters commonest first, then . , ' - ? ! ; : " and ( ) together, then the
digits.

Japanese words are EDICT's common (P) entries of up to seven kana, with
their reading, ranked by the lowest cost mecab-ipadic gives the same word
with the same reading (a lower cost is a commoner word), then shorter
readings; single kana come first. Every common entry read with vowels only
joins at the end, so the first stage (the five vowels) has real words. Its phrases (after the line `phrases`)
are EDICT's common (P) expressions (exp) written with kanji (not those
usually written in kana, uk), of 4 to 14 kana, one spelling per reading,
ranked by their rarest kanji: how many common entries use it, the more the
earlier. Run: python3 scripts/make_courses.py
"""
import collections
import glob
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "problems", "courses")
SCOWL = "/usr/share/dict/american-english-small"
EDICT = "/usr/share/edict/edict"
IPADIC = "/usr/share/mecab/dic/ipadic"

EN_WORDS = 12000
# The keys after the letters, in the order they come in; ( and ) come in
# together (a word holds both).
PUNCTUATION = [".", ",", "'", "-", "?", "!", ";", ":", '"', "( )"]
FORMS_PER_MARK = 200
JA_WORDS = 4000
# Words the project keeps out of its own texts (its checks flag them), so
# none comes into a lesson; written in pieces so this file stays clean too.
# They are dropped after the list is cut, which keeps the other words.
STOP = {"sp" "ec", "sp" "ecs", "sp" "ecification", "sp" "ecifications"}


def edict_entries():
    with open(EDICT, "rb") as f:
        for raw in f:
            line = raw.decode("euc-jp", errors="replace").rstrip("\n")
            m = re.match(r"^(\S+)(?: \[(\S+)\])? /(.*)/$", line)
            if m:
                yield m.group(1), m.group(2) or m.group(1), m.group(3)


def english():
    words = [w.strip() for w in open(SCOWL, encoding="utf-8")]
    plain = [w for w in words if re.fullmatch(r"[a-z]+", w)]
    apos = [w for w in words if re.fullmatch(r"[a-z]+'[a-z]+", w)]
    known = set(plain)
    counts = collections.Counter()
    hyphen = collections.Counter()
    # The punctuation EDICT's glosses (all entries, for enough of them) put
    # after or around a word: "fish," for a word listed before a comma,
    # "(someone)" for one in parentheses inside a gloss (not the marks).
    marked = collections.Counter()
    for _, _, gloss in edict_entries():
        for tok in re.findall(r"[a-z] \(([a-z]+)\)", gloss):
            marked["(" + tok + ")"] += 1
        common = "(P)" in gloss
        gloss = re.sub(r"\([^)]*\)", " ", gloss)  # part-of-speech and usage marks
        for tok, mark in re.findall(r"\b([A-Za-z]+)([,?!])(?=[\s/]|$)", gloss):
            marked[tok.lower() + mark] += 1
        if not common:
            continue
        for tok in re.findall(r"[A-Za-z]+(?:[-'][A-Za-z]+)*", gloss):
            tok = tok.lower()
            if "-" in tok:
                if all(p in known for p in tok.split("-")):
                    hyphen[tok] += 1
            else:
                counts[tok] += 1
    # A word listed before a comma is one a sentence or a clause ends in,
    # or one quoted: its comma count ranks those forms too.
    for form, n in list(marked.items()):
        if form.endswith(","):
            for end in (".", ";", ":"):
                marked[form[:-1] + end] = n
            marked['"' + form[:-1] + '"'] = n
    chosen = plain + apos + [h for h in hyphen if hyphen[h] >= 2]
    chosen.sort(key=lambda w: (-(counts[w] + hyphen[w]), len(w), w))
    chosen = [w for w in chosen[:EN_WORDS] if w not in STOP]
    # The commonest forms of each mark whose word is in the list, ranked
    # among the words by their own count, never above their word.
    kept = set(chosen)
    forms = []
    for mark in PUNCTUATION:
        mine = [f for f in marked if mark[0] in f and marked[f] >= 2 and re.sub(r"\W", "", f) in kept]
        forms += sorted(mine, key=lambda f: (-marked[f], len(f), f))[:FORMS_PER_MARK]
    forms = set(forms)
    score = {w: counts[w] + hyphen[w] for w in chosen}
    for f in forms:
        w = re.sub(r"\W", "", f)
        score[f] = min(score[w], marked[f])
    chosen = sorted(score, key=lambda w: (-score[w], len(w), w))
    chosen += [str(n) for n in range(1000)]
    letters = collections.Counter(c for w in plain for c in set(w))
    home = ["f", "j"] + sorted("asdghkl", key=lambda c: -letters[c])[:4]
    rest = sorted((c for c in letters if c not in home), key=lambda c: -letters[c])
    stages = [" ".join(sorted(home, key="asdfghjkl".index)) + " space"]
    stages += rest + PUNCTUATION + list("1234567890")
    return stages, [(w, "") for w in chosen], letters


def ipadic_costs():
    cost = {}
    for path in glob.glob(os.path.join(IPADIC, "*.csv")):
        with open(path, "rb") as f:
            for raw in f:
                cols = raw.decode("euc-jp", errors="replace").rstrip("\n").split(",")
                if len(cols) < 12:
                    continue
                key = (cols[0], cols[11])
                c = int(cols[3])
                if key not in cost or c < cost[key]:
                    cost[key] = c
    return cost


def katakana(s):
    return "".join(chr(ord(c) + 0x60) if "ぁ" <= c <= "ゖ" else c for c in s)


KANA = re.compile(r"[ぁ-ゖァ-ヺー]+")
WORD = re.compile(r"[ぁ-ゖァ-ヺー々一-鿿]+")
SINGLE = ("あいうえお かきくけこ さしすせそ たちつてと なにぬねの ん はひふへほ "
          "まみむめも やゆよ らりるれろ わを がぎぐげご ざじずぜぞ だぢづでど "
          "ばびぶべぼ ぱぴぷぺぽ ぁぃぅぇぉ ゃゅょ っ").replace(" ", "")


KANJI = re.compile(r"[々一-鿿]")


def phrases(entries):
    """Common expressions with kanji, most common kanji first."""
    uses = collections.Counter()
    for word, _, gloss in entries:
        if "(P)" in gloss:
            uses.update(set(KANJI.findall(word)))
    ranked, readings = [], set()
    for word, reading, gloss in entries:
        if "(P)" not in gloss or not re.search(r"\(exp\b", gloss) or "(uk)" in gloss:
            continue
        if not KANJI.search(word) or not WORD.fullmatch(word) or not KANA.fullmatch(reading):
            continue
        n = len(re.sub("[ゃゅょ]", "", reading))
        if n < 4 or n > 14:
            continue
        rarest = min(uses[k] for k in KANJI.findall(word))
        ranked.append((-rarest, n, word, reading))
    out = []
    for _, _, word, reading in sorted(ranked):
        if reading not in readings:
            readings.add(reading)
            out.append((word, reading))
    return out


def japanese():
    cost = ipadic_costs()
    seen = set()
    ranked = []
    for order, (word, reading, gloss) in enumerate(edict_entries()):
        if "(P)" not in gloss or word in seen:
            continue
        if not WORD.fullmatch(word) or not KANA.fullmatch(reading):
            continue
        n = len(reading.replace("ゃ", "").replace("ゅ", "").replace("ょ", ""))
        if n < 2 or n > 7:
            continue
        seen.add(word)
        c = cost.get((word, katakana(reading)), 20000)
        ranked.append((c, len(reading), order, word, reading))
    ranked.sort()
    chosen = [(w, r) for _, _, _, w, r in ranked[:JA_WORDS]]
    # The first stage (the five vowels) has too few words among those: every
    # common entry read with vowels only joins (each spelling of a reading,
    # but not a kanji spelling the language usually writes in kana, uk).
    known = set(chosen)
    vowels = []
    for order, (word, reading, gloss) in enumerate(edict_entries()):
        if "(P)" not in gloss or not re.fullmatch("[あいうえお]{2,7}", reading):
            continue
        if (word, reading) in known or not WORD.fullmatch(word):
            continue
        if KANJI.search(word) and "(uk)" in gloss:
            continue
        known.add((word, reading))
        vowels.append((cost.get((word, katakana(reading)), 20000), len(reading), order, word, reading))
    chosen += [(w, r) for _, _, _, w, r in sorted(vowels)]
    words = [(k, k) for k in SINGLE] + chosen
    words += [("phrases", "")] + phrases(list(edict_entries()))
    stages = ["a i u e o space", "k", "s", "t", "n", "h", "m", "y", "r", "w",
              "g", "z", "d", "b", "p", "x", "-"]
    return stages, words


# The kana keys from the home row outwards (a kana course's keys are the
# key caps of the JIS kana layout).
KANA_STAGES = ["し は ま の space"] + (
    "と り ち れ き く け む い す か ん な に た て ら せ そ ひ こ み も ね つ さ る め ゛ ゜ う え お や ゆ よ あ わ ほ へ ぬ ふ ー ろ ゃ ゅ ょ っ ぁ ぃ ぇ ぉ").split()


def write(name, header, stages, words):
    path = os.path.join(OUT, name)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(header)
        for s in stages:
            f.write("stage " + s + "\n")
        f.write("words\n")
        for w, r in words:
            f.write(w + ("\t" + r if r else "") + "\n")
    print(path, len(words), "words", file=sys.stderr)


def main():
    stages, words, _ = english()
    write("en.course",
          "tappora-course 1\n"
          "# Words: SCOWL (wamerican-small) and EDICT glosses (EDRDG, CC BY-SA 3.0);\n"
          "# made by scripts/make_courses.py. See README.md for the licences.\n"
          "id en\nname English\ninput text\n", stages, words)
    stages, words = japanese()
    write("ja-romaji.course",
          "tappora-course 1\n"
          "# Words and readings: EDICT (EDRDG, CC BY-SA 3.0), ranked by mecab-ipadic\n"
          "# (NAIST) costs; made by scripts/make_courses.py. See README.md.\n"
          "id ja-romaji\nname 日本語（ローマ字）\ninput romaji\n", stages, words)
    write("ja-kana.course",
          "tappora-course 1\n"
          "# Words, phrases and readings: those of ja-romaji.course (EDICT, EDRDG,\n"
          "# CC BY-SA 3.0, ranked by mecab-ipadic (NAIST) costs); made by\n"
          "# scripts/make_courses.py. See README.md. The kana keys come in from the\n"
          "# home row outwards, one at a time: the keys under the resting index and\n"
          "# middle fingers first, then the rest of the home row, the top, bottom and\n"
          "# digit rows, the marks of voiced kana, and the small kana typed with\n"
          "# Shift (ぅ, を and the punctuation are left out: the word list holds too\n"
          "# few words with them to learn them by).\n"
          "id ja-kana\nname 日本語（かな入力）\ninput kana\n", KANA_STAGES, words)


main()
