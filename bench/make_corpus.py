#!/usr/bin/env python3
"""Builds a Japanese running-text corpus from Debian's Japanese manual pages (manpages-ja).

Roff requests, comments and escapes are stripped; what is left is the pages' prose, lines
joined by CR LF as in the window's text box. The text is repeated until it holds the asked
number of characters (UTF-16 code units) and written as UTF-8 or code page 932.
"""
import argparse
import gzip
import pathlib
import re
import sys

MAN_ROOT = pathlib.Path("/usr/share/man/ja")
JAPANESE = re.compile("[\u3041-\u30ff\u4e00-\u9fff]")
ESCAPES = re.compile(r"\\(f[BIRP1-4]|f\(..|s[-+]?\d|\(..|\*\(..|\*.|[-e&|^0~ ])")


def page_lines(path):
    opener = gzip.open if path.suffix == ".gz" else open
    with opener(path, "rt", encoding="utf-8", errors="ignore") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith((".", "'")):
                # Keep the text of font requests (.B word, .I word), drop the others.
                m = re.match(r"^\.(B|I|BI|BR|IR|RB|RI|IB|SH|SS)\s+(.*)$", line)
                if not m:
                    continue
                line = m.group(2).replace('"', "")
            line = ESCAPES.sub(lambda m: "-" if m.group(1) == "-" else "", line)
            line = line.replace("\\", "")
            # Running Japanese text only: skip lines of option names and code.
            if JAPANESE.search(line):
                yield line


def cp932_safe(text):
    return text.encode("cp932", errors="ignore").decode("cp932")


def build(chars):
    pages = sorted(MAN_ROOT.glob("man*/*"))
    if not pages:
        sys.exit("no Japanese manual pages under /usr/share/man/ja: install manpages-ja")
    # Keep it to characters every output encoding carries, so all tools see the same text.
    base = cp932_safe("\r\n".join(l for p in pages for l in page_lines(p)) + "\r\n")
    units = len(base.encode("utf-16-le")) // 2
    repeat = -(-chars // units)
    text = base * repeat
    # Cut at the exact length in code units; the text holds no surrogates after cp932_safe.
    return text[:chars]


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--chars", type=int, default=100_000_000, help="characters (UTF-16 code units)")
    ap.add_argument("--encoding", choices=["utf-8", "cp932"], default="utf-8")
    ap.add_argument("--out", required=True)
    ap.add_argument("--stats", action="store_true", help="print the share of kana")
    a = ap.parse_args()
    text = build(a.chars)
    pathlib.Path(a.out).parent.mkdir(parents=True, exist_ok=True)
    with open(a.out, "wb") as f:
        f.write(text.encode(a.encoding))
    if a.stats:
        sample = text[: min(len(text), 5_000_000)]
        kana = sum(1 for c in sample if "\u3041" <= c <= "\u30ff")
        print(f"{a.out}: {len(text)} characters, {kana / max(1, len(sample)):.0%} kana")


if __name__ == "__main__":
    main()
