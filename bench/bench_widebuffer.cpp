// Times appending 10^5, 10^6 and 10^7 small pieces to a text buffer and
// prints the cost per append for each size. A flat cost per append means
// building a document is linear in its size.
#include "base/WideBuffer.h"

#include <chrono>
#include <cstdio>

int main()
{
    using Clock = std::chrono::steady_clock;
    const char16_t piece[] = u"<K_19>12.34</K_19>";
    const int32_t pieceLen = static_cast<int32_t>(sizeof(piece) / sizeof(char16_t) - 1);
    std::printf("%12s %14s %16s\n", "appends", "seconds", "ns per append");
    for (long n : {100000L, 1000000L, 10000000L}) {
        kmjpk::WideBuffer text(2);
        const auto start = Clock::now();
        for (long i = 0; i < n; ++i)
            if (!text.Append(piece, pieceLen))
                return 1;
        const double s = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("%12ld %14.3f %16.1f\n", n, s, s * 1e9 / static_cast<double>(n));
    }
    return 0;
}
