"""The shipped vocabulary as a new user meets it: with the assistant
started from Window > Parlune (empty user folder) over a scene with one
tracker, one sentence of each family is typed into the chat window, and
its answer (from the conversation the assistant copies to a file) or its
effect (the room bar) is checked. The answers fill the chat window past
its height, and it keeps showing the newest: its top line moves on with
each answer."""

import os
import re

import steps
from qmacc import Failure
from scenarios.parlune_chat import CHAT

TRACKERS_TAB = 3  # the factory rooms' fourth tab

# Each sentence, and a pattern its answer must match (None: any answer but
# "Sorry, I don't understand.").
FAMILIES = [
    ("define greet me as say 42", r"rule\d+"),                  # teaching a rule by talking
    ("greet me", r"42"),                                        # ... and using it
    ("to double a number", r'recording procedure for "double a number"'),  # recording a procedure
    ("say the number times 2", r"added"),                       # ... its step, naming the parameter
    ("finish", r"finished recording procedure"),
    ("double 21", r"42"),                                       # ... run with an argument
    ("list rules about greet", r"greet me .*say 42"),           # listing rules
    ("print rule 1", r"a sentence"),                            # printing a rule
    ("repair the broken rules", r"ok\."),                       # repairing rules
    # Far enough out that it never rings while the run types (on a loaded
    # machine the sentences take past five minutes).
    ("remind me in 50 minutes to stretch my legs", r"timer1"),  # reminders
    ("list the timers", r"timer1"),                             # timers
    ("what time is it", r"\d{1,2}(:\d\d)? [ap]m"),             # dates and times
    ("show the last command", r"what time is it"),              # command history
    ("go to frame 2", r"ok\."),                                 # frames
    ("what is the current frame", r"frame 2"),
    ("go to frame 5000", r"^the shot ends at frame \d+; went there$"),  # past the shot's end
    ("go to frame 2", r"ok\."),
    ("play", r"ok\."),                                          # playback
    ("stop playing", r"ok\."),
    ("speech off", r"ok\."),                                    # speech
    ("about", r"parlune version .*Quillmere version"),          # about
    ("launch", r"^quillmere is open: Quit Quillmere in its Quillmere menu"),  # launch (it is)
    ("how many trackers are there", r"^1 on \w+"),             # counts, on the active camera
    ("what is the number of all trackers in the scene", r"1"),
    ("list all trackers in the scene", r"Tracker1"),            # listings
    ("what is the average error of all trackers in the scene", r"^-?\d"),  # averages
    ("list the 1 trackers sorted by largest error", r"Tracker1"),  # ordering adjectives
    ("list the 1 trackers with the largest error", r"Tracker1"),
    ("say the tracker with the smallest error", r"Tracker1"),
    ("call a good tracker when the value of the tracker's error is less than 1000", r"rule\d+"),  # adjectives
    ("list the good trackers", r"Tracker1"),
    ("how many good trackers are there", r"1"),
    ("call a tracker fine when the value of the tracker's error is less than 1000", r"rule\d+"),
    ("list the fine trackers", r"Tracker1"),
    ("list the 1 largest trackers by error", r"Tracker1"),
    ("switch to the trackers room", r"ok\."),                   # rooms
    ("what room is this", r"the trackers room"),
    ("what view is this", r"the camera view"),                  # views
    ("what is the measure of the main window in size", r"^the point \d+, \d+$"),  # points
    ("switch to the room of panel 987", r"^There is no panel of that number\.$"),  # no such panel
    ("open the tracker panel", r"ok\."),                        # panels
    ("what panel is this", r"the tracker panel"),
    ("what can I ask?", r"^Ask me, for example: "),             # help
    ("trace on", r"ok\."),                                       # the console's trace
    ("trace off", r"ok\."),
    ("remind me tomorrow at 7:30 am to run", r"timer2"),        # times of day
    ("remind me every day at 9 am to stretch", r"timer3"),      # repetitions
    ("describe timer 3", r"timer3 at 9 am (tomorrow )?repeating every day"),
    ("wait a half second", r"ok\."),                             # short waits
    ("describe red 255 green 128 blue 0", r"red 255 green 128 blue 0"),  # colours
    ("say 7, 3 times", r"^7 7 7$"),                             # statements
    ("if 1 is less than 2, say 5", r"^5$"),
    ("at frame 3, say the current frame", r"frame 3"),          # at a frame
    ("on frames 1 to 3, say the current frame", r"frame 1 frame 2 frame 3"),
    ("what is the current folder", r"^folder `/"),              # folders
    ("list the recent scenes", None),                           # recent scenes
    ("to square a number", r"recording procedure"),             # a procedure returning a value
    ("return the number times the number", r"added"),
    ("finish", r"that produces a number"),
    ("what is square 9", r"^81$"),
    ("what is square 2 plus 1", r"interpretation 1: what is \(\[square 2\] plus 1\).*several different ways"),  # choosing an interpretation
    ("interpretation 2", r"^9$"),
    ("list rules for greet me", r"greet me .*say 42"),          # rule lookups
    ("say turn by 90 degrees about z moved by vector 1 2 3", r"the transform: .*\[1, 2, 3\] \(position\)"),  # transforms
    ("what is the error of Tracker1", r"^-?\d"),                # the error of a tracker
    ("call a tracker tidy when the error of it is less than 1000", r"rule\d+"),  # "it"
    ("list the tidy trackers", r"Tracker1"),
    ("list them", r"Tracker1"),                                 # "them"
    ("for each of the tidy trackers, say the error of the tracker", r"^-?\d"),
    ("what is the error of the tidy tracker", r"^-?\d"),       # one object by an adjective
    ("call a tracker calm when its error is less than 1000", r"rule\d+"),  # "its ATTRIBUTE"
    ("how many calm trackers are there", r"^1$"),
    ("list the unsolved trackers", r"Tracker1"),                # a tracker's solve state
    ("call trackers golden if they are unsolved and valid", r"rule\d+"),  # an adjective as a join
    ("list the trackers with error less than 1000", r"Tracker1"),  # an attribute compared
    ("list the not solved or valid trackers", r"Tracker1"),    # adjectives negated and joined by "or"
    ("how many golden trackers are there", r"^\d+$"),
    ("what is 1 plus 2", r"^3$"),                                # earlier results
    ("what is the last result plus 1", r"^4$"),
    ("what is the error of Tracker1 at frame 1", r"^-?\d"),     # a value at a frame
    ("for number values, call 1000 the limit", r"rule\d+"),    # a value named in words
    ("call a tracker roomy when its error is less than limit", r"rule\d+"),
    ("how many roomy trackers are there", r"^1$"),
    ("list Tracker1 and Tracker1", r"Tracker1"),                # trackers named together
    ("stop using the cloud", r"ok\."),                          # the cloud preference
    ("what is the length of `Hello`", r"^5$"),                  # text
    ("if `Hello` starts with `he`, say 3", r"^3$"),
    ("say vector 1 2 3 plus vector 1 1 1", r"^the vector 2, 3, 4$"),  # vectors computed with
    ("what is the base of the file `/a/b/c.txt`", r"^c$"),       # names of files taken apart
    ("say 2 is 2", r"^yes$"),                                   # a condition said
    ("what is the red of red 255 green 128 blue 0", r"^255$"),  # a colour's part
    ("say march 25", r"on March 25th"),                         # a month and day
    ("define category shot", r"rule\d+ rule\d+"),                # categories and their items
    ("define a shot named opening", r"rule\d+"),
    ("i am working on opening", r"ok\."),                      # ... the current item
    ("describe my shot", r"^opening$"),
    ("is Tracker1 solved?", r"^no$"),                           # adjective questions
    ("say Tracker1 is not solved", r"^yes$"),
    ("say Tracker1 is a tracker", r"^yes$"),                    # classes of objects
    ("list all the trackers", r"Tracker1"),
    ("warn `the lens is not set`", r"^the lens is not set$"),  # warnings, errors and names of your own
    ("what is shot 12 take 3 as one word", r"^Shot12take3$"),
    ("new rules apply in this shot", r"ok\."),                  # rules in a context
    ("define cue me as say 11", r"rule\d+"),
    ("new rules apply always", r"ok\."),
    ("describe the context of rule about cue", r"^working on opening$"),
    ("say a rule applies for me and not on windows", r"^yes$"),
    ("describe window opened", r"^window opened$"),             # events: a type's words
    ("when quillmere crashes, say 1", r"^rule\d+$"),           # ... a rule for an event
    ("at startup, echo welcome back", r"^rule\d+$"),           # ... and for the assistant's start
    ("for all trackers, say the tracker", r"Tracker1"),         # statements over objects
    ("say trying to say 1 succeeds", r"^1 yes$"),               # ... and tried
    ("immediately say 5", r"^5$"),                              # at once while recording
    ("say the tracker named tracker1", r"Tracker1"),            # a tracker by its name
    ("list the trackers starting with track", r"Tracker1"),     # trackers by how their names start
    ("list the trackers ending with 1", r"Tracker1"),           # ... how they end, digits typed bare
    ("list all commands", r"command \d+ \(list the trackers ending with 1\)$"),  # commands with their words
    ("new rules apply for me", r"ok\."),                       # a person's context says whose
    ("define wink me as echo hi", r"^rule\d+$"),
    ("new rules apply always", r"ok\."),
    ("describe the context of rule about wink", r"^person \d+ \(you\)$"),
    ("list the first 2 trackers", r"Tracker1"),                 # trackers by place
    ("say the first unsolved tracker", r"Tracker1"),            # ... among those an adjective leaves
    ("say the tracker with error less than 1000", r"Tracker1"),  # an adjective phrase after the noun
    ("list the unsolved trackers with error less than 1000", r"Tracker1"),
    ("let \"the clip length\" be a number worth 240", r"^rule\d+$"),  # a value taught by talking
    ("what is the clip length plus 1", r"^241$"),
    ("answer \"thank you\" with \"you are welcome\"", r"^rule\d+$"),  # a canned reply
    ("thank you", r"^you are welcome$"),
    ("precedence of rule 9", r"^arithmetic 10$"),             # a rule's precedence
    ("list rules meaning \"say 42\"", r"greet me"),          # rules by what they mean
    ("could you please say 5", r"^5$"),                       # polite forms
    ("did you launch quillmere", r"^no$"),                    # started from the main program
    ("to inspect a tracker", r"recording procedure"),          # verbs named in words
    ("say the error of the tracker", r"added"),
    ("finish", r"finished recording procedure"),
    ("define a verb inspect", r"rule\d+"),
    ("inspect Tracker1 and Tracker1", r"^-?\d\S* -?\d"),        # ... once for each tracker
    ("say that tracker", r"Tracker1"),                          # trackers referred back to
    ("list the trackers", r"Tracker1"),
    ("what is square 2 plus 1", r"several different ways"),     # a reading picked by its place
    ("2nd interpretation", r"^9$"),
    ("on frames 1 and 3, say the current frame", r"^frame 1 frame 3$"),  # frames by number
    ("list the trackers at frame 2", r"Tracker1"),              # trackers at a frame
    ("in 2 hours, say 42", r"^timer\d+$"),                      # a sentence on a timer
    ("what is `shot_` and `0012` as one name", r"^shot_0012$"),  # texts as one name
    ("say Tracker1's solve state", r"^(un)?solved"),             # an attribute by a possessive
    ("describe a tracker", r"weight   \(a number\)"),             # a class's attributes
    ("set the weight of all trackers to 0.5", r"ok\."),         # an attribute written
    ("what is Tracker1's weight", r"^0\.5$"),
    ("what is Tracker1's average weight over frames 1 to 2", r"^\d+(\.\d+)?$"),  # over frames (a weight is keyed)
    ("give a tracker a heavy flag holding a number in bit 0 of weight", r"^rule\d+ rule\d+ rule\d+$"),  # flags
    ("set Tracker1's heavy to 1", r"ok\."),                     # ... a bit of the weight written
    ("what is Tracker1's weight", r"^1$"),
    ("make all trackers hidden", r"ok\."),                      # the attribute chosen by the value
    ("say Tracker1's visibility", r"^hidden$"),
    ("what is the square root of 16 plus 9", r"^13$"),          # the calculator's functions
    ("what is the log base 2 of 8", r"^3$"),
    ("list Tracker1, Tracker1", r"Tracker1"),                   # trackers listed with commas
    ("define the object type a locator with plural some locators", r"(rule\d+ ){9}rule\d+"),  # kinds defined
    ("for number values, call 3 the star", r"rule\d+"),          # a name given to two values
    ("for number values, call 4 the star", r"rule\d+"),
    ("say star", r"^star$"),
    ("set activation delay 3", r"ok\."),                        # the activation word's wait
    ("what is the activation delay", r"^3$"),
    ("give a tracker the hold weight attribute, a number, as `weight`", r"rule\d+"),  # attributes named
    ("what is the tamsel string for Tracker1's hold weight", r"^weight$"),
    ("halt", None),                                             # halt
]


def say(s, chat, sentence):
    steps.type_into_chat(s, chat, sentence, select_all=True)
    s.key("Return")
    s.settle(1.0)


# Said while a sentence's request waits behind a window of the program: on
# a loaded machine the auto-save question, a minute after the scene's first
# change, can come while a sentence is answered (the next sentence's typing
# answers it No); the sentence's own answer follows.
WAITING = "Waiting for the dialog in Quillmere to close."


def answers(path):
    """The lines of the copied conversation after each typed command, by
    the command's number, without their "Parlune[n]: " lead and without the
    note of a request waiting behind a window."""
    found, number = {}, 0
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            typed = re.match(r"You \[Command (\d+)\]: ", line)
            if typed:
                number = int(typed.group(1))
                continue
            line = re.sub(r"^Parlune\[\d+\]: ?", "", line)
            if line != WAITING:
                found.setdefault(number, []).append(line)
    return found


def top_line(s, chat):
    """The pixels of the output list's first line."""
    x, y, width, _ = s.client_geometry(chat)
    image = s.grab()
    return [image.pixel(px, py) for py in range(y + 16, y + 30) for px in range(x + 16, x + width - 30, 3)]


def run(s):
    steps.scene_with_clicked_tracker(s)

    s.menu("Window", "Parlune")
    chat = s.wait_window(CHAT, seconds=30)
    s.settle(3.0)
    for sentence, _ in FAMILIES:
        say(s, chat, sentence)
    s.screenshot("families-typed")
    if steps.room_bar(s)[2] != TRACKERS_TAB:
        raise Failure("the Trackers room is not current after the sentence (see %s)" % s.screenshot("room"))

    # Full past its height, the list still shows the newest answer: its top
    # line moves on when one more comes.
    before = top_line(s, chat)
    say(s, chat, "say 7")
    steps.wait_until(s, lambda: top_line(s, chat) != before, 20, "the chat window scrolling to the newest answer")
    s.screenshot("chat-scrolled")

    copy = os.path.join(s.files, "conversation.txt")
    say(s, chat, "copy conversation `%s`" % copy)
    steps.wait_until(s, lambda: os.path.exists(copy) and "say 7" in open(copy, errors="replace").read(), 20,
                     "the copied conversation")
    found = answers(copy)
    for number, (sentence, pattern) in enumerate(FAMILIES, start=1):
        said = " | ".join(found.get(number, []))
        if said.startswith("Sorry") or (pattern and not re.search(pattern, said)):
            raise Failure("%r was answered %r (see %s)" % (sentence, said, copy))
    steps.quit_program(s, save="No")
    s.wait_no_window(CHAT, seconds=30)
