# The calendar as Python's datetime and dateutil give it, for the assistant's
# date tests. One answer line per input line:
#   T ticks                      -> y m d weekday(Sunday 0) h mi s ms
#   A y m d h mi count unit      -> y m d h mi after adding count units
#   L tz seconds                 -> y m d weekday h mi offset-minutes of local time
import sys
from datetime import datetime, timedelta, timezone
from dateutil import tz
from dateutil.relativedelta import relativedelta

EPOCH = datetime(1601, 1, 1)
UNITS = {"d": "days", "h": "hours", "mi": "minutes", "mo": "months", "w": "weeks", "y": "years"}


def unit_of(word):
    if word.startswith("mi") or word.startswith("mo"):
        return UNITS[word[:2]]
    return UNITS.get(word[:1])


for line in sys.stdin:
    f = line.split()
    if f[0] == "T":
        t = EPOCH + timedelta(microseconds=int(f[1]) // 10)
        ms = (int(f[1]) // 10000) % 1000
        print(t.year, t.month, t.day, (t.weekday() + 1) % 7, t.hour, t.minute, t.second, ms)
    elif f[0] == "A":
        y, m, d, h, mi, count = map(int, f[1:7])
        t = datetime(y, m, d, h, mi) + relativedelta(**{unit_of(f[7]): count})
        print(t.year, t.month, t.day, t.hour, t.minute)
    elif f[0] == "L":
        zone = tz.tzstr(f[1])
        t = datetime.fromtimestamp(int(f[2]), timezone.utc).astimezone(zone)
        offset = int(t.utcoffset().total_seconds() // 60)
        print(t.year, t.month, t.day, (t.weekday() + 1) % 7, t.hour, t.minute, offset)
