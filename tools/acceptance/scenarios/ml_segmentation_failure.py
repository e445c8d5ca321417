"""In a copy of the staged program whose interactive-segmentation model has
its image encoder cut in half: a tool script segmenting frame 1 gets 0,
"ModelLoaded" answers 0 after the failed load (it once answered 1), and the
status line names the file that could not be loaded in one line, without
the chain of source places ("src/Plugin/Models/SAM/Context:67: ...") or
libtorch's backtrace that it once showed."""

import os

import steps
from qmacc import Failure
from scenarios.ml_segmentation_script import failed_segmentation, mask_tool

SAID = "Error loading model: sam/enc_hiera_large_p0 : "


def cut_encoder(models):
    """The encoder of the copy's configuration cut in half; its path."""
    encoder = os.path.join(models, "sam", "enc_hiera_large_p0.pt")
    with open(encoder, "rb") as f:
        whole = f.read()
    with open(encoder, "wb") as f:
        f.write(whole[:len(whole) // 2])
    return encoder


def run(s):
    encoder, said = failed_segmentation(s, "Mask ML Cut", mask_tool("Cut"), cut_encoder,
                                        "Batcher Message: cut mask 0 loaded 0", SAID,
                                        "the status line naming the encoder")
    if encoder not in said or "src/" in said or "frame #" in said or "\n" in said:
        raise Failure("the status line says %r" % said)
    steps.quit_program(s, save="No")
