#pragma once
// Picking a kernel by the instruction sets the processor runs, the same way
// under either compiler the project builds with.
//
// KY_TARGET_CLONES: function multiversioning. GCC builds one clone per
// target and picks one when the program is loaded. Clang 14 refuses the
// attribute on a function declared before (in a header), and a clone called
// from another file resolves to nothing there: under clang the function is
// built once, for the baseline. Under ThreadSanitizer neither: the loader
// calls the clones' resolver before the sanitizer's runtime is set up, and
// the instrumented resolver stops the program before main.
//
// kyCpuRunsX86_64v3/v4: whether the processor runs code built for the
// x86-64-v3 (AVX2, FMA, BMI1/2) or x86-64-v4 (and AVX-512 F, BW, CD, DQ, VL)
// level. Clang 14 knows neither level's name in __builtin_cpu_supports, so
// it asks for their features one by one.

#if defined(__clang__) || defined(__SANITIZE_THREAD__)
#define KY_TARGET_CLONES(...)
#else
#define KY_TARGET_CLONES(...) __attribute__((target_clones(__VA_ARGS__)))
#endif

inline bool kyCpuRunsX86_64v3()
{
    __builtin_cpu_init();
#if defined(__clang__)
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi")
           && __builtin_cpu_supports("bmi2");
#else
    return __builtin_cpu_supports("x86-64-v3");
#endif
}

inline bool kyCpuRunsX86_64v4()
{
    __builtin_cpu_init();
#if defined(__clang__)
    return kyCpuRunsX86_64v3() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
           && __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512dq")
           && __builtin_cpu_supports("avx512vl");
#else
    return __builtin_cpu_supports("x86-64-v4");
#endif
}
