"""New with a movie made by ffmpeg at test time: the main window names the
movie, and the camera view shows its first frame."""

import os

import shots
import steps


def run(s):
    movie = shots.make_movie(os.path.join(s.files, "movie"))
    steps.first_start(s)
    steps.new_scene_with_shot(s, movie)
    box = steps.camera_view_shows(s, os.path.join(s.files, "movie", "frames", "shot_0001.png"))
    steps.check_feature(s, box, 0)
    steps.quit_program(s, save="No")
