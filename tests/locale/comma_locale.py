"""A locale whose decimal point is a comma (de_DE.UTF-8), built with localedef into a
temporary folder and found through LOCPATH, so that no locale need be installed on the
machine. A program run with `environment()` that sets its locale from the environment (as
Qt's QCoreApplication does) spells numbers "1,5" through the C library."""
import os
import shutil
import subprocess
import sys


class CommaLocale:
    NAME = "de_DE.UTF-8"

    def __init__(self, folder):
        """Builds the locale in `folder`; `why_not` says why it could not be, else None."""
        self.folder = folder
        self.why_not = None
        localedef = shutil.which("localedef")
        if localedef is None:
            self.why_not = "localedef (Debian package libc-bin) is not installed"
            return
        r = subprocess.run([localedef, "-i", "de_DE", "-f", "UTF-8",
                            os.path.join(folder, self.NAME)], capture_output=True)
        # localedef exits 1 on warnings it still writes the locale through.
        if not os.path.isfile(os.path.join(folder, self.NAME, "LC_NUMERIC")):
            self.why_not = ("localedef could not build de_DE.UTF-8 (the locale sources are in "
                            "the Debian package locales): " + r.stderr.decode(errors="replace"))
            return
        # The C library itself must take it: the point of every test is a comma here.
        probe = subprocess.run(
            [sys.executable, "-c", "import locale; locale.setlocale(locale.LC_ALL, ''); "
             "print(locale.localeconv()['decimal_point'], end='')"],
            env=self.environment(os.environ), capture_output=True)
        if probe.stdout != b",":
            self.why_not = f"the built locale gives the decimal point {probe.stdout!r}"

    def environment(self, base):
        """`base` with the comma locale for every category (LANGUAGE left out, so that the
        window's language rule is not what is tested)."""
        env = dict(base, LOCPATH=self.folder, LC_ALL=self.NAME, LANG=self.NAME)
        env.pop("LANGUAGE", None)
        return env


def c_environment(base):
    """`base` in the C locale, whatever the caller's."""
    env = dict(base, LC_ALL="C.UTF-8", LANG="C.UTF-8")
    for key in ("LOCPATH", "LANGUAGE"):
        env.pop(key, None)
    return env
