// Stand-in for the phase kinds until they are built: every kind's maker.
#pragma once

class Phase;
class QilScene;

// Makes no object: no kind exists yet.
Phase* MakeKindNotBuilt(QilScene* scene, int row);
