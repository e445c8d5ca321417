# Blender's own feature detection and tracker on a benchmark's frames, for
# comparison with ours (outside CI):
#   blender -b [-t THREADS] --python tools/bench/blender_track.py -- <frames dir> <out json>
# The frames dir holds frame_0001.png ... and truth.json as the tracking
# benchmarks write them under QM_BENCH_FRAMES_DIR. Markers get our pattern
# width and search reach; positions are written in our pixel convention
# (pixel centres at whole numbers, y down, frame 0 = first file).
import json
import os
import sys
import time

import bpy


def args():
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    if len(argv) != 2:
        sys.exit("usage: blender -b --python blender_track.py -- <frames dir> <out json>")
    return argv


def clip_context(clip):
    """A clip editor in the startup window, for the clip operators."""
    window = bpy.context.window_manager.windows[0]
    area = max(window.screen.areas, key=lambda a: a.width * a.height)
    area.type = "CLIP_EDITOR"
    space = area.spaces.active
    space.clip = clip
    space.mode = "TRACKING"
    region = next(r for r in area.regions if r.type == "WINDOW")
    return dict(window=window, screen=window.screen, area=area, region=region, space_data=space)


def main():
    frames_dir, out_path = args()
    with open(os.path.join(frames_dir, "truth.json")) as f:
        truth = json.load(f)
    width, height, count = truth["width"], truth["height"], truth["frames"]
    clip = bpy.data.movieclips.load(os.path.abspath(os.path.join(frames_dir, "frame_0001.png")))
    clip.frame_start = 1
    scene = bpy.context.scene
    scene.frame_start, scene.frame_end = 1, count
    scene.frame_set(1)
    if tuple(clip.size) != (width, height) or clip.frame_duration < count:
        sys.exit("clip is %s x %d frames, truth says %d x %d x %d"
                 % (tuple(clip.size), clip.frame_duration, width, height, count))

    pattern = truth["pattern"]
    search = pattern + 2 * truth["search"]
    settings = clip.tracking.settings
    settings.default_pattern_size = pattern
    settings.default_search_size = search
    settings.default_motion_model = "Loc"
    settings.default_pattern_match = "KEYFRAME"
    # Features near the edge would have a search area outside the frame.
    margin = search // 2 + 1
    # Blender's spacing rule; the thresholds give a few hundred features.
    min_distance = int(os.environ.get("QM_BLENDER_MIN_DISTANCE", "24"))
    threshold = float(os.environ.get("QM_BLENDER_THRESHOLD", "0.005"))

    ctx = clip_context(clip)
    with bpy.context.temp_override(**ctx):
        t0 = time.perf_counter()
        bpy.ops.clip.detect_features(placement="FRAME", margin=margin, threshold=threshold,
                                     min_distance=min_distance)
        t1 = time.perf_counter()
        for track in clip.tracking.tracks:
            track.select = True
        bpy.ops.clip.track_markers(backwards=False, sequence=True)
        t2 = time.perf_counter()

    tracks = []
    for track in clip.tracking.tracks:
        frames, xs, ys = [], [], []
        for marker in track.markers:
            if marker.mute or not (1 <= marker.frame <= count):
                continue
            frames.append(marker.frame - 1)
            xs.append(marker.co[0] * width - 0.5)
            ys.append((1 - marker.co[1]) * height - 0.5)
        order = sorted(range(len(frames)), key=frames.__getitem__)
        tracks.append({"frames": [frames[i] for i in order], "x": [xs[i] for i in order],
                       "y": [ys[i] for i in order]})
    result = {"peer": "blender " + bpy.app.version_string,
              "frames": count, "detect_sec": t1 - t0, "track_sec": t2 - t1,
              "pattern": pattern, "search_size": search, "tracks": tracks}
    with open(out_path, "w") as f:
        json.dump(result, f)
    print("blender_track: %d tracks, detect %.3f s, track %.3f s -> %s"
          % (len(tracks), t1 - t0, t2 - t1, out_path))


main()
