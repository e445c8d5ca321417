// Stand-ins for the graph editor: see the header.
#include "graph/graph_standin.h"

#include "ui/ui_standin.h"

void RegisterGredit() { RegisterStandInClass("Gredit"); }
