#pragma once
// The result codes of the arrangement entry points, one meaning each
// whichever entry point returns it (kyArrangeByNumber,
// kyArrangeByNumberInstalled, kyArrangeByGap, kyArrangeByProbability and the
// geodesic positionings). kyArrangeEngine::showArrangeLog shows each code's
// message; the codes not listed as failures install the run's holes.
//
//  1 complete (by number, the geodesic positionings, the rearrangement of
//    installed fasteners, by probability: the required level reached)
//  2 fewer empty candidate holes than new fasteners
//  3 complete by gap
//  4 the current gap is already within the required gap
//  5 the required gap cannot be reached: no arrangement the run evaluated
//    reaches it (by probability: the level, every candidate fastened)
//  6 stopped by the user
//  7 the greedy addition of the installed-fastener variants complete
//  8, 9, 10, 11 the same as 4, 2, 5, 6, from that addition
// 12 the method works only for two parts
// 13 no quadrangle on the part
// 14 an input cancelled, or no current stage (nothing shown)
// 15 a hole without a known default fastener
// 16 the gap cloud cannot be read
// 17 a calculation of the run failed
// 18 the required gap was not reached by the rearrangement of installed
//    fasteners: nothing installed
// 19 a pattern file of the two-pattern positioning not written (its writer
//    names it)
// 20 by probability: the level is not reached and no hole is open above
//    the required gap to point to a next position: nothing installed

struct kyArrangeCode {
    enum : int {
        Complete = 1,
        TooFewPositions = 2,
        GapComplete = 3,
        AlreadyWithin = 4,
        Unreachable = 5,
        Stopped = 6,
        AdditionComplete = 7,
        Cancelled = 14,
        UnknownDefaultFastener = 15,
        CloudUnreadable = 16,
        CalculationFailed = 17,
        GapNotReached = 18,
        PatternNotWritten = 19,
        NoOpenHole = 20,
    };
};
