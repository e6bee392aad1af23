// The deliverables are linked from their static cores; this unit is empty.
