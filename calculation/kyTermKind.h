#pragma once
// Kind codes of the fixture terms (a rivet, fastener, clamp, probe, drill,
// the hole itself, a black-fix fastener), the same in memory and in the
// binary records. The calculation reads a fixture's load by its kind.

enum kyTermKind {
    kyTERM_RIVET = 0,
    kyTERM_FASTENER = 1,
    kyTERM_CLAMP = 2,
    kyTERM_PROBE = 3,
    kyTERM_DRILL = 4,
    kyTERM_HOLE = 5,
    kyTERM_BLACKFIX = 6
};
