#!/usr/bin/env python3
"""Writes program/index.hhk, the help file's index, from the pages' titles and their
<meta name="keywords" content="one; two"> lists. Run it after adding or editing a page."""
import html
import pathlib
import re

folder = pathlib.Path(__file__).resolve().parent / "program"
entries = {}
for page in sorted(folder.glob("*.html")):
    text = page.read_text(encoding="utf-8")
    words = [html.unescape(re.search(r"<title>([^<]+)</title>", text).group(1))]
    keywords = re.search(r'<meta name="keywords" content="([^"]*)"', text)
    if keywords:
        words += [w.strip() for w in html.unescape(keywords.group(1)).split(";") if w.strip()]
    for word in words:
        entries.setdefault(word, []).append(page.name)

lines = ['<!DOCTYPE HTML PUBLIC "-//IETF//DTD HTML//EN">', "<HTML><HEAD></HEAD><BODY>", "<UL>"]
for word in sorted(entries, key=str.lower):
    params = "".join('<param name="Local" value="%s">' % name for name in entries[word])
    lines.append('<LI> <OBJECT type="text/sitemap"><param name="Name" value="%s">%s</OBJECT>'
                 % (html.escape(word), params))
lines += ["</UL>", "</BODY></HTML>"]
(folder / "index.hhk").write_text("\n".join(lines) + "\n", encoding="utf-8")
