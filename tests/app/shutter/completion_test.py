"""brisquel-shutter's bash completion, the real script in bash: the options as the program's --help
has them, every form a value can be written in, file names for --log, and each device once.

Usage: completion_test.py COMPLETION BRISQUEL_SHUTTER

The machine's devices are its own, so the device cases hold for whatever it has: no name twice,
every name there, COMn only for a ttyS port. compopt works only while readline completes, so a
function of that name stands in for it and records what the script asked for.
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

COMPLETION, PROGRAM = (sys.argv.pop(1), sys.argv.pop(1)) if len(sys.argv) > 2 else (None, None)

DRIVER = r'''
source "$1"; shift
compopt() { printf '%s\n' "$*" >>"$COMPOPT_LOG"; }
COMP_WORDS=(brisquel-shutter "$@"); COMP_CWORD=$#
_brisquel_shutter
printf '%s\0' "${COMPREPLY[@]}"
'''


def complete(*words, scratch):
    """COMPREPLY for the command line brisquel-shutter WORDS..., the last word under the cursor,
    and what the script asked of compopt."""
    compopt_log = os.path.join(scratch, "compopt")
    if os.path.exists(compopt_log):
        os.unlink(compopt_log)
    result = subprocess.run(["bash", "--norc", "--noprofile", "-c", DRIVER, "-", COMPLETION, *words],
                            capture_output=True, text=True, timeout=30, env={**os.environ, "COMPOPT_LOG": compopt_log})
    assert result.returncode == 0 and result.stderr == "", (words, result.returncode, result.stderr)
    reply = [word for word in result.stdout.split("\0") if word]
    asked = []
    if os.path.exists(compopt_log):
        with open(compopt_log) as log:
            asked = log.read().splitlines()
    return reply, asked


def takes(*arguments):
    """Whether the program reads the command line (its plan, opening nothing)."""
    result = subprocess.run([PROGRAM, "--dry-run", *arguments, "/dev/ttyUSB0"], capture_output=True, text=True,
                            timeout=30)
    return result.returncode == 0


class Completion(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory(prefix="shutter-completion-")
        self.addCleanup(scratch.cleanup)
        self.scratch = scratch.name

    def complete(self, *words):
        return complete(*words, scratch=self.scratch)


class Options(Completion):
    def test_every_option_of_the_help_long_and_short(self):
        usage = subprocess.run([PROGRAM, "--help"], capture_output=True, text=True, timeout=30).stdout
        pairs = re.findall(r"^  -(\w), --([a-z-]+)", usage, re.M)
        self.assertGreaterEqual(len(pairs), 10, usage)
        longs = sorted("--" + name for _, name in pairs)
        shorts = sorted("-" + letter for letter, _ in pairs)
        for cur, wanted in (("-", sorted(longs + shorts)), ("--", longs), ("--mi", ["--mirror-lockup"]),
                            ("-q", ["-q"])):
            with self.subTest(cur=cur):
                self.assertEqual(sorted(self.complete(cur)[0]), wanted)

    def test_after_the_end_of_options_only_devices(self):
        reply, _ = self.complete("--hold", "1s", "--", "-")
        self.assertEqual(reply, [])


class Values(Completion):
    # (words, the prefix each reply keeps, the option named): every way the program reads a value,
    # and the words bash makes of "--hold=" (its COMP_WORDBREAKS splits at "=") and without that split.
    FORMS = [
        (("--hold", ""), "", "--hold"),
        (("-t", ""), "", "--hold"),
        (("-qt", ""), "", "--hold"),
        (("--hold=",), "--hold=", "--hold"),
        (("--hold", "="), "", "--hold"),
        (("--hold", "=", ""), "", "--hold"),
        (("-t1",), "-t", "--hold"),
        (("-qt1",), "-qt", "--hold"),
        (("--gap", ""), "", "--gap"),
        (("--delay=",), "--delay=", "--delay"),
        (("-m", ""), "", "--mirror-lockup"),
    ]

    def test_each_form_offers_values_the_program_takes(self):
        for words, prefix, option in self.FORMS:
            with self.subTest(words=words):
                reply, _ = self.complete(*words)
                self.assertTrue(reply, "nothing offered")
                for word in reply:
                    self.assertTrue(word.startswith(prefix), word)
                    self.assertTrue(takes(option, word[len(prefix):]), f"{option} refuses {word!r}")

    def test_zero_is_offered_where_it_means_none(self):
        for option, zero in (("--hold", False), ("--gap", True), ("--delay", True), ("--mirror-lockup", True)):
            with self.subTest(option=option):
                self.assertEqual("0" in self.complete(option, "")[0], zero)

    def test_a_count_offers_nothing(self):
        for words in (("--count", ""), ("-c", ""), ("--count=",), ("--count", "=", "")):
            with self.subTest(words=words):
                self.assertEqual(self.complete(*words)[0], [])


class LogFile(Completion):
    def test_log_completes_file_names_as_file_names(self):
        folder = os.path.join(self.scratch, "logs")
        os.makedirs(os.path.join(folder, "sub"))
        for name in ("night one.log", "night.log"):
            open(os.path.join(folder, name), "w").close()
        names = {"night one.log", "night.log", "sub"}
        for words, prefix in ((("--log", folder + "/"), ""), (("-l", folder + "/"), ""),
                              (("--log", "=", folder + "/"), ""), (("--log=" + folder + "/",), "--log=")):
            with self.subTest(words=words):
                reply, asked = self.complete(*words)
                self.assertEqual(sorted(reply), sorted(prefix + os.path.join(folder, name) for name in names))
                self.assertIn("-o filenames", asked, "readline is not told these are files (no quoting, no slash)")
        reply, asked = self.complete("--log", os.path.join(folder, "night "))
        self.assertEqual(reply, [os.path.join(folder, "night one.log")])
        self.assertEqual(self.complete("--hold", "")[1], [], "durations completed as file names")


class Devices(Completion):
    def test_each_device_once_and_every_one_there(self):
        for cur in ("", "/dev/", "/dev/tty", "/dev/serial/by-id/", "COM", "com"):
            with self.subTest(cur=cur):
                reply, _ = self.complete(cur)
                self.assertEqual(len(reply), len(set(reply)), f"a name listed twice: {reply}")
                for device in reply:
                    com = re.fullmatch(r"COM([1-9][0-9]*)", device)
                    if com:
                        self.assertTrue(os.path.exists(f"/dev/ttyS{int(com.group(1)) - 1}"), device)
                        self.assertTrue(device.startswith(cur.upper()), device)
                    else:
                        self.assertTrue(os.path.exists(device), device)
                        self.assertTrue(device.startswith(cur), device)
                self.assertFalse([device for device in reply if device.startswith("-")], reply)

    def test_a_link_and_its_tty_are_both_offered_once(self):
        reply, _ = self.complete("")
        for link in (os.path.join("/dev/serial/by-id", name) for name in sorted(os.listdir("/dev/serial/by-id"))) \
                if os.path.isdir("/dev/serial/by-id") else ():
            with self.subTest(link=link):
                self.assertEqual(reply.count(link), 1)
                self.assertEqual(reply.count(os.path.realpath(link)), 1)


if __name__ == "__main__":
    if not COMPLETION:
        sys.exit(__doc__)
    unittest.main(verbosity=2)
