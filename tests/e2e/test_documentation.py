"""What a sysop reads agrees with what the door takes: every setting the README names is in
`quotar --help` and in the manual page, and both say that a node's configuration file may carry
the line settings as NAME=VALUE lines."""

import os
import re
import subprocess
import unittest

import harness

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
FILE_SETTINGS = ("DOOR_COMn", "DOOR_COMn_TELNET", "DOOR_CHARSET")


def settings_named(text):
    # DOOR_COM1 ... DOOR_COM4 and DOOR_COMn are one setting of each kind; -DDOOR_... are build options.
    names = re.findall(r"(?<![-\w])DOOR_[A-Zn0-9_]*[A-Z0-9]", text)
    return {re.sub(r"^DOOR_COM[1-4n]", "DOOR_COMn", name) for name in names}


def read(path):
    with open(os.path.join(SOURCE, path), encoding="utf-8") as f:
        return f.read()


class Documentation(unittest.TestCase):
    def setUp(self):
        done = subprocess.run([harness.BINARY, "--help"], capture_output=True, text=True, timeout=30)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.help = done.stdout
        self.manual = read("doc/quotar.1").replace("\\-", "-").replace("\\fR", "").replace("\\fB", "")

    def test_help_and_manual_name_every_setting_of_the_readme(self):
        wanted = settings_named(read("README.md"))
        self.assertTrue(set(FILE_SETTINGS) <= wanted, wanted)
        for where, text in (("--help", self.help), ("quotar.1", self.manual)):
            with self.subTest(where=where):
                self.assertEqual(wanted - settings_named(text), set())

    def test_help_and_manual_say_the_configuration_file_takes_the_line_settings(self):
        help_settings = self.help[self.help.index("Settings"):]
        self.assertIn("NAME=VALUE", help_settings.split("\n\n")[0])
        section = self.manual[self.manual.index(".SH CONFIGURATION FILE"):self.manual.index(".SH ENVIRONMENT")]
        self.assertRegex(section, r"NAME\s*=\s*VALUE")
        self.assertEqual(settings_named(section) & set(FILE_SETTINGS), set(FILE_SETTINGS))


if __name__ == "__main__":
    harness.run_tests()
