"""In a copy of the staged program whose interactive-segmentation model has
a valid network of another shape in place of its decoder (one input and one
output where the decoder takes eight): a tool script segmenting frame 1 gets
0 and no mask file is written (an all-black one once was), and the status
line says in one line which model and file have the wrong shape (it once
stayed empty, with only source places in the error log)."""

import os
import shutil
import subprocess
import tempfile

import steps
from qmacc import Failure
from scenarios.ml_segmentation_script import GENERATOR, failed_segmentation, mask_tool

SAID = "Error loading model: sam/dec_hiera_large_p0 : "
SHAPES = " takes 1 input and gives 1 output, not 8 inputs and 1 output"


def narrow_decoder(models):
    """The copy's decoder replaced by the generator's one-input network; its path."""
    with tempfile.TemporaryDirectory() as made:
        run = subprocess.run(["/usr/bin/python3", GENERATOR, "--wrongshape", made], capture_output=True, text=True,
                             timeout=120)
        if run.returncode != 0:
            raise Failure("the wrong-shape networks were not written: " + run.stderr[-500:])
        decoder = os.path.join(models, "sam", "dec_hiera_large_p0.pt")
        shutil.copyfile(os.path.join(made, "wrongshape", "narrow.pt"), decoder)
    return decoder


def run(s):
    mask = os.path.join(s.work, "out", "mask.0001.png")
    os.makedirs(os.path.dirname(mask))
    decoder, said = failed_segmentation(s, "Mask ML Shape", mask_tool("Shape", mask), narrow_decoder,
                                        "Batcher Message: shape mask 0 loaded 0", SAID,
                                        "the status line naming the decoder")
    if said != SAID + decoder + SHAPES:
        raise Failure("the status line says %r" % said)
    written = os.listdir(os.path.dirname(mask))
    if written:
        raise Failure("the failed frame wrote %r" % written)
    steps.quit_program(s, save="No")
