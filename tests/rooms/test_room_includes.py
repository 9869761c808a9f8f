#!/usr/bin/env python3
"""tools/room-includes on small trees: each case a few files of src/, the
exit code and the complaints it must give (no more, no fewer)."""

import os
import subprocess
import sys
import tempfile

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "room-includes")

CASES = [
    ("a header and the other module's source include each other",
     {"view/a.h": '#include "b.h"\n', "view/b.h": "", "view/b.cpp": '#include "b.h"\n#include "a.h"\n'},
     1, ["view: circle a -> b -> a"]),
    ("a ring of three, one include written from the room",
     {"worker/a.h": '#include "b.h"\n', "worker/b.h": '#include "worker/c.h"\n', "worker/c.h": "",
      "worker/c.cpp": '#include "c.h"\n#include "a.h"\n'},
     1, ["worker: circle a -> b -> c -> a"]),
    ("a module's own header, and a diamond, are no circle",
     {"view/a.h": '#include "b.h"\n#include "c.h"\n', "view/a.cpp": '#include "a.h"\n',
      "view/b.h": '#include "d.h"\n', "view/c.h": '#include "d.h"\n', "view/d.h": "", "view/d.cpp": '#include "d.h"\n'},
     0, []),
    ("the same names in two rooms are two modules",
     {"view/a.h": '#include "worker/a.h"\n', "worker/a.h": "", "worker/a.cpp": '#include "a.h"\n'},
     0, []),
    ("an include up the house is still refused beside a circle",
     {"engine/x.h": '#include "worker/y.h"\n', "worker/y.h": "", "viewdata/p.h": '#include "q.h"\n',
      "viewdata/q.h": '#include "p.h"\n'},
     1, ["src/engine/x.h:1: engine includes worker", "viewdata: circle p -> q -> p"]),
]


def run(files):
    with tempfile.TemporaryDirectory(prefix="room-includes-") as tmp:
        top = os.path.join(tmp, "src")
        for name, text in files.items():
            path = os.path.join(top, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run([sys.executable, TOOL, top], capture_output=True, text=True, check=False)
        return done.returncode, sorted(done.stderr.splitlines())


def main():
    failed = 0
    for what, files, rc, complaints in CASES:
        got_rc, got = run(files)
        if got_rc != rc or got != sorted(complaints):
            failed += 1
            print(f"FAIL {what}: exit {got_rc}, said {got}; wanted exit {rc}, {sorted(complaints)}")
    print(f"{len(CASES) - failed} of {len(CASES)} cases as wanted")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
