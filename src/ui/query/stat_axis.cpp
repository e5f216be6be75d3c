#include "ui/query/stat_axis.h"

#include <cmath>
#include <initializer_list>
#include <limits>

WholeNumberAxis WholeNumberTicks(double largest, int maxIntervals) {
    if (!(largest > 0)) return {};
    if (maxIntervals < 1) maxIntervals = 1;
    const double limit = std::numeric_limits<int>::max();
    for (double power = 1; power <= limit; power *= 10) {
        for (int factor : {1, 2, 5}) {
            const double step = factor * power;
            const double intervals = std::ceil(largest / step);
            if (intervals <= maxIntervals && intervals * step <= limit)
                return {static_cast<int>(intervals * step), static_cast<int>(step)};
        }
    }
    return {static_cast<int>(limit), static_cast<int>(limit)};
}
