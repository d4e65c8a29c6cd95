#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# The project's own code linked into tovalin-helper, the one program that runs as root: relinks
# it with a link map and counts the lines of every source whose object the linker pulled in.
#
# Usage: helper_lines.py BUILD_DIR [SOURCE_DIR]
import json
import os
import re
import subprocess
import sys
import tempfile

build = os.path.abspath(sys.argv[1])
source = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(build, ".."))
ninja = open(os.path.join(build, "build.ninja")).read()
link = re.search(r"^build bin/tovalin-helper: \S+ (\S+) \|.*?\n  FLAGS = (.*?)\n"
                 r"(?:  LINK_FLAGS = (.*?)\n)?  LINK_LIBRARIES = (.*?)\n", ninja, re.M | re.S)
main_object, flags, link_flags, libraries = link.groups()
flags += " " + (link_flags or "")
with tempfile.TemporaryDirectory() as scratch:
    link_map = os.path.join(scratch, "helper.map")
    subprocess.run(["c++"] + flags.split() + [main_object, "-o", os.path.join(scratch, "helper"),
                    "-Wl,-Map=" + link_map] + libraries.split(), cwd=build, check=True)
    text = open(link_map).read().split("Discarded input sections")[0]
members = sorted(set(re.findall(r"^(\S+\.a)\(([^)]+\.o)\)", text, re.M)))

sources = {}
for command in json.load(open(os.path.join(build, "compile_commands.json"))):
    sources[re.search(r" -o (\S+)", command["command"]).group(1)] = command["file"]
files = [sources[main_object]]
for archive, member in members:
    folder = os.path.dirname(archive) + "/CMakeFiles/"
    files += [f for o, f in sources.items() if o.startswith(folder) and o.endswith("/" + member)]

lines = code = 0
for file in sorted(files):
    text = open(file).read().splitlines()
    lines += len(text)
    code += sum(1 for t in text if t.strip() and not t.strip().startswith("//"))
    print(f"{len(text):6} {os.path.relpath(file, source)}")
print(f"{lines:6} lines in {len(files)} objects; {code} of them code (not blank, not comment)")
