"""A strict RTF reader: the document must be one balanced group that opens with \\rtf1, every
control word well formed, every \\uN followed by its fallback, no stray bytes outside ASCII.
Prints the plain text (one paragraph a line, a line of a form feed at each page break) or exits
1 with the reason."""
import re
import sys

data = open(sys.argv[1], "rb").read()
if any(b > 127 for b in data):
    sys.exit("non-ASCII byte in RTF")
text = data.decode("ascii")
if not text.startswith("{\\rtf1"):
    sys.exit("does not start with {\\rtf1")
token = re.compile(r"\\([a-z]{1,32})(-?\d{1,10})? ?|\\([\\{}~_\-*'])|([{}])|([\r\n])|([^\\{}\r\n]+)")
depth = 0
closed = False
out, para = [], []
skip_depth = None
pos = 0
uc_skip = 0
while pos < len(text):
    m = token.match(text, pos)
    if not m:
        sys.exit("bad control sequence at %d: %r" % (pos, text[pos:pos + 20]))
    pos = m.end()
    word, arg, sym, brace, nl, run = m.groups()
    if closed:
        if nl:
            continue
        sys.exit("text after the document's closing brace")
    if brace == "{":
        depth += 1
        continue
    if brace == "}":
        depth -= 1
        if depth < 0:
            sys.exit("unbalanced }")
        if skip_depth is not None and depth < skip_depth:
            skip_depth = None
        if depth == 0:
            closed = True
        continue
    if nl:
        continue
    if depth == 0:
        sys.exit("content outside the document group")
    hidden = skip_depth is not None
    if word:
        if word in ("fonttbl", "info", "colortbl", "stylesheet") and skip_depth is None:
            skip_depth = depth
        elif word == "u":
            if arg is None:
                sys.exit("\\u without a number")
            code = int(arg)
            if code < 0:
                code += 65536
            if not hidden:
                para.append(chr(code))
            uc_skip = 1
        elif word in ("par", "page"):
            if not hidden and para:
                out.append("".join(para))
            para = []
            if word == "page" and not hidden:
                out.append("\f")
        elif word == "line" and not hidden:
            para.append("\n")
        elif word == "tab" and not hidden:
            para.append("\t")
        continue
    if sym:
        if sym == "'":
            sys.exit("\\' escapes are not expected")
        if sym == "*" and skip_depth is None:
            skip_depth = depth
        if sym in "\\{}" and not hidden:
            para.append(sym)
        continue
    if run:
        if uc_skip:
            if run[0] != "?":
                sys.exit("\\u fallback missing")
            run = run[1:]
            uc_skip = 0
        if not hidden:
            para.append(run)
if depth != 0 or not closed:
    sys.exit("unbalanced groups at the end")
sys.stdout.write("\n".join(out) + "\n")
