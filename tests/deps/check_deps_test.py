"""The set-up's package check, on this build's own cache and on small made-up ones."""

import os
import subprocess
import sys
import tempfile
import unittest

SOURCE, CACHE = sys.argv[1], sys.argv[2]
CHECK = os.path.join(SOURCE, "scripts", "check_deps.py")


def cache_entry(name):
    with open(CACHE, encoding="utf-8") as cache:
        for line in cache:
            if line.startswith(name + ":"):
                return line.rstrip("\n")
    raise AssertionError(f"{name} is not in {CACHE}")


class CheckDepsTest(unittest.TestCase):
    def run_check(self, cache, packages):
        return subprocess.run([sys.executable, CHECK, cache, *packages], capture_output=True,
                              text=True)

    def test_this_build_needs_only_what_the_set_up_installs(self):
        result = subprocess.run([os.path.join(SOURCE, "scripts", "check-deps"), CACHE],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("is installed by scripts/deps.sh", result.stdout)

    def test_made_up_caches(self):
        # The stray file lies outside the made-up build folder, which the check passes over.
        with tempfile.TemporaryDirectory() as folder, tempfile.TemporaryDirectory() as other:
            stray = os.path.join(other, "libstray.so")
            open(stray, "w").close()
            cases = [
                # (what the cache holds, the packages listed, the status, what stderr names)
                ([cache_entry("GTest_DIR")], ["libgtest-dev"], 0, None),
                ([cache_entry("GTest_DIR")], ["cmake"], 1, "libgtest-dev: GTest_DIR="),
                # A package pulled in by a listed one counts as installed by it.
                ([cache_entry("PKG_CONFIG_EXECUTABLE")], ["pkg-config"], 0, None),
                # A file that no package installed is one a fresh machine lacks.
                ([f"pkgcfg_lib_STRAY_stray:FILEPATH={stray}"], ["cmake"], 1, stray),
                # What CMake looks for without needing it is no dependency.
                ([f"OPENGL_glu_LIBRARY:FILEPATH={stray}"], ["cmake"], 0, None),
            ]
            for entries, packages, status, named in cases:
                with self.subTest(entries=entries, packages=packages):
                    cache = os.path.join(folder, "CMakeCache.txt")
                    with open(cache, "w", encoding="utf-8") as out:
                        out.write("\n".join(entries) + "\n")
                    result = self.run_check(cache, packages)
                    self.assertEqual(result.returncode, status, result.stderr)
                    if named:
                        self.assertIn(named, result.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
