#pragma once
// The system's random numbers: one linear congruential generator of integers
// 0 to 32767 with one state per thread. The state advances as
// state * 214013 + 2531011 (mod 2^32) and a draw is bits 16..30 of the new
// state, so a seed repeats a run exactly (seed 1 gives 41, then 18467). The
// state of a thread starts as if seeded with 1.

class QTime;

// Sets the calling thread's state to the seed.
void kySrand(unsigned int seed);

// The next integer 0..32767 of the calling thread's generator.
int kyRand();

// The uniform value of every user: (r - 1) / 32767 in single precision, so it
// lies in [-1/32767, 32766/32767].
float uniformRandom();

// Seeds the generator from the time of day: (milliseconds of the day) mod
// 32767. Returns the seed used.
int seedRandomFromTime();
int seedRandomFromTime(const QTime& time);

// Mean + deviation * (sum of 12 uniform values - 6), in single precision.
float gaussianRandom(float mean, float deviation);
