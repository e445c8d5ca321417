"""With a solved shot in the Quad layout (as in tracker_appearance), the
View menu's Show Object Paths, Time Burn-in and Timebar background items
change what the views and the time bar draw, each compared with the
picture before. A PNG sequence has no timecode, so its Timecode burn-in is
the frame number; the shot's files count from 1, so the force-matched
number is one more."""

from scenarios.tracker_appearance import run_choices

PATHS = ("View", "Show Object Paths")
BURN_IN = ("View", "Time Burn-in")
TIME_BAR = ("View", "Timebar background")
CHOICES = [PATHS + (item,) for item in ("Show no paths", "Show all paths")] + [
    BURN_IN + (item,) for item in ("Timestamp", "Force-Match Frame", "Frame Number", "In Nowhere", "In All")] + [
    TIME_BAR + (item,) for item in ("Show tracker count", "Show cache status")]


def run(s):
    run_choices(s, CHOICES)
