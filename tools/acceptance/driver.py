"""Runs one scenario of the acceptance run:

    driver.py PROGRAM OUTDIR SCENARIO

The output folder keeps the screenshots, the program's output and error log
when the scenario fails, and is removed when it passes."""

import importlib
import os
import sys
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qmacc  # noqa: E402


def main():
    program, outdir, name = sys.argv[1:4]
    scenario = importlib.import_module("scenarios." + name)
    s = qmacc.Session(os.path.abspath(program), os.path.abspath(outdir))
    ok = False
    try:
        try:
            scenario.run(s)
            s.check_alive()
            ok = True
        except qmacc.Failure as e:
            why = "FAILED: %s: %s" % (name, e)
        except Exception:
            why = "FAILED: %s: driver error\n%s" % (name, traceback.format_exc())
        if not ok:
            print(why)
            with open(os.path.join(s.outdir, "failure.txt"), "w") as f:
                f.write(why + "\n")
            try:
                s.screenshot("failure")
            except Exception:
                pass
            print("kept in %s" % outdir)
    finally:
        # Also when the run is interrupted (Ctrl-C) or exits early.
        s.close(keep=not ok or bool(os.environ.get("QMACC_KEEP")))
    if ok:
        print("ok: %s" % name)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
