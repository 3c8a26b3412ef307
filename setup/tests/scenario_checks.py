"""The record of a GUI scenario's checks on the Linux side, shared by the
scenario modules: prints one "ok" or "not ok" line per check and counts the
failures."""


class Checker:
    def __init__(self, scenario):
        self.scenario, self.failed = scenario, 0

    def __call__(self, ok, text):
        print("%s - %s: %s" % ("ok" if ok else "not ok", self.scenario, text))
        if not ok:
            self.failed += 1
        return ok

    def result(self):
        return self.failed == 0
