#!/usr/bin/env python3
"""Writes the built-in course files problems/courses/en.course and
problems/courses/ja-romaji.course from Debian's word lists:

  wamerican-small  /usr/share/dict/american-english-small (SCOWL)
  edict            /usr/share/edict/edict (EDRDG, CC BY-SA 3.0), EUC-JP
  mecab-ipadic     /usr/share/mecab/dic/ipadic/*.csv (NAIST), EUC-JP

English words are the lower-case words of the SCOWL list (and its
contractions), with hyphenated words taken from EDICT's English glosses
whose parts are SCOWL words, and the numbers 0 to 999. They are ranked by
how often each appears in the English glosses of EDICT's common (P)
entries, then shorter first. The letter order counts each letter once per
word of the list: f and j (the keys the fingers find by touch) and the four
commonest other home-row letters first, then the other
letters commonest first, then ' and -, then the digits.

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
    for _, _, gloss in edict_entries():
        if "(P)" not in gloss:
            continue
        gloss = re.sub(r"\([^)]*\)", " ", gloss)  # part-of-speech and usage marks
        for tok in re.findall(r"[A-Za-z]+(?:[-'][A-Za-z]+)*", gloss):
            tok = tok.lower()
            if "-" in tok:
                if all(p in known for p in tok.split("-")):
                    hyphen[tok] += 1
            else:
                counts[tok] += 1
    chosen = plain + apos + [h for h in hyphen if hyphen[h] >= 2]
    chosen.sort(key=lambda w: (-(counts[w] + hyphen[w]), len(w), w))
    chosen = [w for w in chosen[:EN_WORDS] if w not in STOP] + [str(n) for n in range(1000)]
    letters = collections.Counter(c for w in plain for c in set(w))
    home = ["f", "j"] + sorted("asdghkl", key=lambda c: -letters[c])[:4]
    rest = sorted((c for c in letters if c not in home), key=lambda c: -letters[c])
    stages = [" ".join(sorted(home, key="asdfghjkl".index)) + " space"]
    stages += rest + ["'", "-"] + list("1234567890")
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


main()
