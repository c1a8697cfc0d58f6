#!/usr/bin/env python3
"""Turns one language's Markdown guide into a self-contained HTML file.

    build_manual.py --cmark CMARK --lang en --title TITLE --version V SOURCE.md OUTPUT.html

The Markdown goes through cmark (raw HTML allowed, for tables); every local
image is embedded as a data URI, so the one file is the whole guide; a table
of contents is made from the second-level headings.
"""
import argparse
import base64
import html
import os
import re
import subprocess
import sys

parser = argparse.ArgumentParser()
parser.add_argument("--cmark", required=True)
parser.add_argument("--lang", required=True)
parser.add_argument("--title", required=True)
parser.add_argument("--version", required=True)
parser.add_argument("source")
parser.add_argument("output")
args = parser.parse_args()

here = os.path.dirname(os.path.abspath(args.source))
with open(args.source, encoding="utf-8") as f:
    markdown = f.read().replace("@VERSION@", args.version)

body = subprocess.run([args.cmark, "--unsafe", "--smart"], input=markdown.encode("utf-8"),
                      stdout=subprocess.PIPE, check=True).stdout.decode("utf-8")


def embed(match):
    src = html.unescape(match.group(2))
    if re.match(r"^[a-z]+:", src):
        return match.group(0)
    path = os.path.join(here, src)
    if not os.path.isfile(path):
        # Pictures are made by scripts/screenshots --manual; the guide is
        # built without one that is not there yet.
        print("build_manual: %s is missing" % path, file=sys.stderr)
        return match.group(0)
    with open(path, "rb") as f:
        data = base64.b64encode(f.read()).decode("ascii")
    return '%sdata:image/png;base64,%s"' % (match.group(1), data)


body = re.sub(r'(<img src=")([^"]+)"', embed, body)

# A line break of the source between two Chinese characters is no space.
cjk = "\u2018-\u201f\u3000-\u303f\u4e00-\u9fff\uff00-\uffef"
body = re.sub("(?<=[%s])\n(?=[%s])" % (cjk, cjk), "", body)

# Anchors for the second-level headings, and the contents list.
contents = []


def anchor(match):
    text = match.group(1)
    ident = "s%d" % (len(contents) + 1)
    contents.append('<li><a href="#%s">%s</a></li>' % (ident, text))
    return '<h2 id="%s">%s</h2>' % (ident, text)


body = re.sub(r"<h2>(.*?)</h2>", anchor, body)
toc_title = {"en": "Contents", "zh": "目录"}[args.lang]
toc = '<nav class="toc"><h2>%s</h2><ol>%s</ol></nav>' % (toc_title, "".join(contents))
body = body.replace("<!-- contents -->", toc, 1)

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "manual.css"), encoding="utf-8") as f:
    css = f.read()
page = """<!DOCTYPE html>
<html lang="{lang}">
<head>
<meta charset="utf-8">
<title>{title}</title>
<style>
{css}</style>
</head>
<body>
{body}</body>
</html>
""".format(lang="zh-CN" if args.lang == "zh" else "en", title=html.escape(args.title), css=css, body=body)

tmp = args.output + ".tmp"
os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
with open(tmp, "w", encoding="utf-8") as f:
    f.write(page)
os.replace(tmp, args.output)
