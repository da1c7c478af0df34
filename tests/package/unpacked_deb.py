"""What every package check shares: the .deb unpacked into a scratch folder for the class, and
lintian's verdict on it, with no error and no warning. Mixed into a unittest.TestCase whose `deb`
class method names the package."""
import os
import subprocess
import tempfile


class UnpackedDeb:
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory(prefix="brisquel-deb-")
        cls.root = cls.scratch.name
        subprocess.run(["dpkg-deb", "-x", cls.deb(), cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def path(self, relative):
        return os.path.join(self.root, relative)

    def test_lintian_prints_no_error_and_no_warning(self):
        out = subprocess.run(["lintian", "--allow-root", self.deb()], capture_output=True, text=True, timeout=120)
        report = out.stdout + out.stderr
        self.assertEqual([line for line in report.splitlines() if line.startswith(("E:", "W:"))], [], report)
