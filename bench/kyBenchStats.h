#pragma once
// What the benchmarks print their figures with: the machine's load average
// beside each figure (a shared machine shows in it), min / median / max of
// repeated ratios, and the exponent of a power law fitted to a size series;
// and the reading of the size series and repeat count they are given.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// "load 1.23 2.34 3.45" from /proc/loadavg (1, 5 and 15 minutes); "load ?"
// when it cannot be read.
inline std::string benchLoadAverage()
{
    double a = 0, b = 0, c = 0;
    FILE* f = std::fopen("/proc/loadavg", "r");
    const bool ok = f && std::fscanf(f, "%lf %lf %lf", &a, &b, &c) == 3;
    if (f)
        std::fclose(f);
    if (!ok)
        return "load ?";
    char text[64];
    std::snprintf(text, sizeof text, "load %.2f %.2f %.2f", a, b, c);
    return text;
}

struct kyBenchSpread {
    double min = 0, median = 0, max = 0;
};

inline kyBenchSpread benchSpread(std::vector<double> v)
{
    kyBenchSpread s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.min = v.front();
    s.max = v.back();
    const size_t n = v.size();
    s.median = n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    return s;
}

// "min a, median b, max c" with the given printf format for each value.
inline std::string benchSpreadText(const std::vector<double>& v, const char* format = "%.3f")
{
    const kyBenchSpread s = benchSpread(v);
    char a[32], b[32], c[32];
    std::snprintf(a, sizeof a, format, s.min);
    std::snprintf(b, sizeof b, format, s.median);
    std::snprintf(c, sizeof c, format, s.max);
    return std::string("min ") + a + ", median " + b + ", max " + c;
}

// The exponent k of y = c x^k fitted by least squares on log y over log x;
// 0 with fewer than two sizes.
inline double benchFittedExponent(const std::vector<double>& x, const std::vector<double>& y)
{
    const size_t n = std::min(x.size(), y.size());
    if (n < 2)
        return 0.0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < n; ++i) {
        const double lx = std::log(x[i]), ly = std::log(y[i]);
        sx += lx;
        sy += ly;
        sxx += lx * lx;
        sxy += lx * ly;
    }
    const double d = double(n) * sxx - sx * sx;
    return d > 0 ? (double(n) * sxy - sx * sy) / d : 0.0;
}

// Takes "--sizes a,b,c" (sizes of 0 or less dropped) or "--repeat R" at
// argv[i] with its value at argv[i + 1]; true, with i on the value, when
// argv[i] was one of them.
inline bool readSizesOrRepeat(int& i, char** argv, std::vector<int>& sizes, int& repeat)
{
    if (std::strcmp(argv[i], "--sizes") == 0) {
        sizes.clear();
        for (const char* s = argv[++i]; *s;) {
            char* end = nullptr;
            const long v = std::strtol(s, &end, 10);
            if (v > 0 && v <= 1000000000L)
                sizes.push_back(static_cast<int>(v));
            if (end == s) {
                // Not a number: up to the next comma.
                while (*end && *end != ',')
                    ++end;
            }
            s = *end == ',' ? end + 1 : end;
        }
        return true;
    }
    if (std::strcmp(argv[i], "--repeat") == 0) {
        repeat = std::max(1, std::atoi(argv[++i]));
        return true;
    }
    return false;
}
