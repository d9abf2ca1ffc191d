#!/usr/bin/env python3
"""The layering check on small trees: what it must refuse and what it must let pass.

Usage: tst_check_layering.py PATH/TO/check-layering
"""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = None

ORDER = """\
# Libraries in dependency order: each may use only those above it.
set(LUMORA_LIBS
    data
    src/platform
    src/exam_db   # a comment inside the list
    src/session
    src/questions/common
    src/questions/objective
    tools/lumora-paper
    tools/lumora-collect)
"""

# One header per library, so that includes of each can resolve.
BASE = {
    "CMakeLists.txt": ORDER,
    "src/platform/dialogs.h": "#pragma once\n",
    "src/exam_db/database.h": '#pragma once\n#include "platform/dialogs.h"\n',
    "src/session/exam_session.h": "#pragma once\n#include <QString>\n",
    "src/questions/common/sub_window.h": "#pragma once\n",
    "src/questions/objective/form.h": '#pragma once\n#include "questions/common/sub_window.h"\n',
    "tools/lumora-paper/schema.h": '#pragma once\n#include "exam_db/database.h"\n',
    "tools/lumora-collect/marking.h": '#pragma once\n#include "lumora-paper/schema.h"\n',
    "tests/support/fakes.h": "#pragma once\n",
}


def run(files, order=None):
    """Runs the checker on BASE plus `files`; (exit status, printed lines)."""
    with tempfile.TemporaryDirectory() as top:
        tree = dict(BASE)
        if order is not None:
            tree["CMakeLists.txt"] = order
        tree.update(files)
        for rel, text in tree.items():
            path = os.path.join(top, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        p = subprocess.run([sys.executable, CHECKER, "--root", top],
                           capture_output=True, text=True, timeout=60)
        return p.returncode, p.stdout.splitlines()


class CheckLayering(unittest.TestCase):
    def assertRefused(self, files, where, rule, order=None):
        status, lines = run(files, order)
        self.assertEqual(status, 1, lines)
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith(where + ": "), lines)
        self.assertIn(rule, lines[0])

    def assertAllowed(self, files, order=None):
        status, lines = run(files, order)
        self.assertEqual((status, lines[:-1]), (0, []), lines)

    def test_the_fixture_itself_is_in_order(self):
        self.assertAllowed({})

    def test_includes_down_the_order_pass(self):
        self.assertAllowed({
            "src/session/exam_session.cpp":
                '#include "session/exam_session.h"\n#include "exam_db/database.h"\n'
                '#include <platform/dialogs.h>\n#include <QWidget>\n#include "ui_x.h"\n',
            "src/questions/objective/form.cpp":
                '#include "form.h"\n#include "session/exam_session.h"\n',
            "tools/lumora-collect/main.cpp":
                '#include "session/exam_session.h"\n#include "lumora-collect/marking.h"\n',
        })

    def test_include_up_the_order_refused(self):
        self.assertRefused(
            {"src/platform/dialogs.cpp":
                 '#include "platform/dialogs.h"\n\n#include "session/exam_session.h"\n'},
            'src/platform/dialogs.cpp:3: #include "session/exam_session.h"',
            "src/platform may include only itself and the libraries above it in LUMORA_LIBS; "
            "src/session comes after it")

    def test_angle_brackets_and_spaces_after_hash_refused_too(self):
        self.assertRefused(
            {"src/exam_db/database.cpp": "#  include <questions/common/sub_window.h>\n"},
            "src/exam_db/database.cpp:1: #include <questions/common/sub_window.h>",
            "src/questions/common comes after it")

    def test_path_relative_to_the_file_refused(self):
        self.assertRefused(
            {"tools/lumora-paper/main.cpp": '#include "../lumora-collect/marking.h"\n'},
            'tools/lumora-paper/main.cpp:1: #include "../lumora-collect/marking.h"',
            "tools/lumora-collect comes after it")

    def test_sibling_later_in_the_order_refused(self):
        self.assertRefused(
            {"src/questions/common/sub_window.cpp": '#include "questions/objective/form.h"\n'},
            'src/questions/common/sub_window.cpp:1: #include "questions/objective/form.h"',
            "src/questions/common may include only itself")

    def test_src_including_tools_refused(self):
        self.assertRefused(
            {"src/questions/objective/form.cpp": '#include "lumora-paper/schema.h"\n'},
            'src/questions/objective/form.cpp:1: #include "lumora-paper/schema.h"',
            "nothing in src/ includes tools/")

    def test_earlier_tool_including_later_tool_refused(self):
        self.assertRefused(
            {"tools/lumora-paper/main.cpp": '#include "lumora-collect/marking.h"\n'},
            'tools/lumora-paper/main.cpp:1: #include "lumora-collect/marking.h"',
            "tools/lumora-paper may include only itself")

    def test_tests_never_included(self):
        self.assertRefused(
            {"src/session/exam_session.cpp": '#include "support/fakes.h"\n'},
            'src/session/exam_session.cpp:1: #include "support/fakes.h"',
            "the libraries never include the tests")

    def test_file_outside_every_library_refused(self):
        self.assertRefused({"src/controllers/login.cpp": "int x;\n"},
                           "src/controllers/login.cpp:1",
                           "belongs to no library of LUMORA_LIBS")

    def test_commented_out_include_ignored(self):
        self.assertAllowed({
            "src/platform/dialogs.cpp":
                '// #include "session/exam_session.h"\n'
                '/* old:\n#include "session/exam_session.h"\n*/\n'
                'const char* s = "/*";\n#include "platform/dialogs.h"\n',
        })

    def test_order_read_from_cmake(self):
        # The same include, allowed or refused as the list in CMakeLists.txt says.
        files = {"src/exam_db/database.cpp": '#include "session/exam_session.h"\n'}
        self.assertRefused(files, 'src/exam_db/database.cpp:1: #include "session/exam_session.h"',
                           "src/exam_db may include only itself")
        self.assertAllowed(files, order=ORDER.replace("src/exam_db   # a comment inside the list\n"
                                                      "    src/session\n",
                                                      "src/session\n    src/exam_db\n"))

    def test_every_offence_reported(self):
        status, lines = run({
            "src/platform/a.cpp": '#include "exam_db/database.h"\n#include "session/exam_session.h"\n',
            "src/platform/b.cpp": '#include "lumora-paper/schema.h"\n',
        })
        self.assertEqual(status, 1)
        self.assertEqual([l.split(": ")[0] for l in lines],
                         ["src/platform/a.cpp:1", "src/platform/a.cpp:2", "src/platform/b.cpp:1"])

    def test_no_order_is_an_error(self):
        status, _ = run({}, order="project(X)\n")
        self.assertEqual(status, 2)


if __name__ == "__main__":
    CHECKER = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
